// The abstract base of every enclosure: up to ten firmware-bearing modules
// (SIMs) with their versions, statuses and names, and the enclosure's
// identity (serial number and TPI) that enumeration uses to drop an
// enclosure seen twice.
#ifndef KESTRUN_FWK_ENCLOSURE_DEVICE_H
#define KESTRUN_FWK_ENCLOSURE_DEVICE_H

#include "FWKDevice.h"

#include <string>

class FWKEnclosureDevice : public FWKDevice {
public:
    static const int MAX_SIMS = 10;
    static const unsigned SIM_ABSENT = 7;

    FWKEnclosureDevice(U32 ctrlId, U16 deviceId, int numberOfSims, FWKStoreLibTalker* talker);
    // The family template object: no SIMs.
    FWKEnclosureDevice();
    ~FWKEnclosureDevice() override;

    // True when the image version is newer than that of any present SIM.
    bool isOutOfDate() override;
    // The -useid override does not apply to enclosures.
    void setDeviceID(const std::string& deviceID) override;

    bool hasBlankSerialNumber();

    const std::string& getstrIDriveId() const { return m_strIDriveId; }
    // SIM getters take an index below getnumberOfSims(); an index outside
    // the ten slots reads as an absent SIM with empty texts.
    const std::string& getFw_Sim_Initial(int index) const;
    unsigned getUpdateStatus_Sim(int index) const;
    const std::string& getSIM_Names(int index) const;
    int getnumberOfSims() const { return m_numberOfSims; }
    // The loop bound over the SIM slots: the SIM count, at most ten.
    int simSlotCount() const;
    const std::string& getSerialNumber() const { return m_SerialNumber; }
    int getSerialNumberSize() const { return m_SerialNumbersize; }
    U64 getTPI() const { return static_cast<U64>(m_TPI); }

    void setSerialNumber();
    void setTPI();

protected:
    static const int INQUIRY_LENGTH = 48;
    // The parts of setSerialNumber and setTPI that interpret an answer.
    void takeSerialNumber(const U8* inquiry);
    void takeTPI(const U8* page83);

    std::string m_strIDriveId;
    std::string m_Fw_Sim_Initial[MAX_SIMS];
    U32 m_UpdateStatus_Sim[MAX_SIMS];
    std::string m_SIM_Names[MAX_SIMS];
    int m_numberOfSims;
    std::string m_SerialNumber;
    int m_SerialNumbersize;
    int64_t m_TPI;
};

#endif
