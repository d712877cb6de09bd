// The systems-management driver's files in a directory, with a small
// simulated BIOS that answers each request at its trigger.
#ifndef SIM_QBHOST_SIMSMIDRIVER_H
#define SIM_QBHOST_SIMSMIDRIVER_H

#include "qbsetup/platform/RealPlatform.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qbsim {

// One request as the simulated driver found it in its files, decoded with
// the driver's own offsets.
struct SimSmiRequest
{
    std::string requestFile;    // content of smi_request when triggered
    std::string sizeFile;       // content of smi_data_buf_size
    uint32_t magic = 0, secondMagic = 0;
    uint16_t commandAddress = 0;
    uint8_t commandCode = 0;
    uint16_t cls = 0, select = 0;
    uint32_t args[4] = {0, 0, 0, 0};
    std::vector<uint8_t> data;  // bytes after the calling-interface buffer
    std::vector<uint8_t> raw;   // the whole request
};

// A small BIOS behind the calling interface, driven by tables:
//  class 0/1 select 0   location store (read: result 1 and 2; write: argument 1)
//  class 11 select 0-3  asset tag and service tag store (12 bytes each)
//  class 9/10           password classes: probe, verify, properties, in-buffer verify
//  class 4 select 0-3   fixed answers and a stored value
//  class 20 select 0/1  a text in the data buffer
// Writes need the key when a setup password is set; forced statuses answer a
// class and select with that status and nothing else.
class SimBios
{
public:
    std::map<uint16_t, uint32_t> locations;
    std::vector<uint8_t> assetTag = std::vector<uint8_t>(12, 0);
    std::vector<uint8_t> serviceTag = std::vector<uint8_t>(12, 0);
    std::string setupPassword;          // empty: none set
    uint16_t passwordClass = 10;        // the class that holds it (9 or 10)
    bool probeRefused = false;          // select 0 of both classes refused: in-buffer path
    uint8_t propertiesLength = 16;      // buffer length the properties report
    uint8_t propertiesFlags = 0;        // bit 0: encoded
    uint32_t key = 0x5EED0042;
    uint32_t classFour[4] = {0x00002211, 0x00BB00AA, 0x000C0FFE, 0};
    std::string class20Text = "fleet label";
    std::map<std::pair<uint16_t, uint16_t>, int32_t> forcedStatus;

    // Serves one request in place: results into res, the data buffer may be
    // changed. physicalBase is where the driver's buffer lies.
    void serve(const SimSmiRequest &request, uint32_t res[4], std::vector<uint8_t> &data, uint32_t physicalBase);

private:
    bool keyAccepted(uint32_t sentKey) const { return setupPassword.empty() || sentKey == key; }
    void servePassword(const SimSmiRequest &request, uint32_t res[4], const std::vector<uint8_t> &data,
                       uint32_t physicalBase);
};

// The simulated driver: at every trigger it reads the request from its
// files, lets the BIOS answer and writes the answer back. Makes the data
// file and the buffer address file on construction.
class SimSmiDriver : public qbplatform::DirectorySmiDriver
{
public:
    explicit SimSmiDriver(const std::string &directory);

    void triggered() override;

    void setPhysicalAddressText(const std::string &text);

    SimBios bios;
    std::vector<SimSmiRequest> requests;
    uint32_t physicalBase = 0x1F400000;
    // Faults: cut the answer to this many bytes (-1: whole); leave the
    // request unanswered.
    long answerLength = -1;
    bool silent = false;
};

// Twelve tag bytes holding the text, zero-padded.
std::vector<uint8_t> tagBytes(const std::string &text);

}  // namespace qbsim

#endif
