#ifndef QBSETUP_SMBIOS_TESTS_SIMCMOS_H
#define QBSETUP_SMBIOS_TESTS_SIMCMOS_H

#include <cstdint>
#include <string>
#include <vector>

#include "qbsetup/smbios/IoPorts.h"

// A CMOS behind two index/data port pairs (0x70/0x71 and 0x72/0x73), kept
// in the layout of a CMOS map file (index port * 256 + offset) so the port
// accessor and the file accessor can be checked against one another. Every
// port operation is traced; the privilege can be refused.
class SimCmos : public cmos::IIoPorts
{
public:
    static const uint16_t lowIndex = 0x70;
    static const uint16_t highIndex = 0x72;

    SimCmos();

    bool raisePrivilege() override;
    void outByte(uint8_t value, uint16_t port) override;
    uint8_t inByte(uint16_t port) override;

    uint8_t &at(uint16_t indexPort, uint32_t offset) { return image.at(indexPort * 256u + offset); }
    const std::vector<uint8_t> &mapImage() const { return image; }
    void loadMapImage(const std::vector<uint8_t> &bytes);

    bool permitted = true;
    // "iopl", "out <port> <value>", "in <port> <value>", hexadecimal.
    std::vector<std::string> trace;
    bool tracing = true;
    unsigned dataWrites = 0;
    unsigned dataReads = 0;

private:
    std::vector<uint8_t> image;
    uint8_t selected[2] = {0, 0};
};

// The ports bound whenever no simulated CMOS is: every access is refused
// and counted, so a test that forgot its simulation fails instead of
// reaching the machine's CMOS. Bound before the first test runs.
class RefusingPorts : public cmos::IIoPorts
{
public:
    bool raisePrivilege() override
    {
        ++attempts;
        return false;
    }
    void outByte(uint8_t, uint16_t) override { ++attempts; }
    uint8_t inByte(uint16_t) override
    {
        ++attempts;
        return 0xFF;
    }
    unsigned attempts = 0;
};
RefusingPorts &refusingPorts();

// Binds a port seam for the life of the object, the refusing ports after.
class BoundPorts
{
public:
    explicit BoundPorts(cmos::IIoPorts &ports) { cmos::bindIoPorts(&ports); }
    ~BoundPorts() { cmos::bindIoPorts(&refusingPorts()); }
};

#endif
