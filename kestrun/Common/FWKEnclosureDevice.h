// The abstract base of every enclosure: up to ten firmware-bearing modules
// (SIMs) with their versions, statuses and names, and the enclosure's
// identity (serial number and TPI) that enumeration uses to drop an
// enclosure seen twice.
#ifndef KESTRUN_FWK_ENCLOSURE_DEVICE_H
#define KESTRUN_FWK_ENCLOSURE_DEVICE_H

#include "FWKDevice.h"

#include <cstddef>
#include <memory>
#include <string>

class FWKEnclosureDevice : public FWKDevice {
public:
    static const int MAX_SIMS = 10;
    static const unsigned SIM_ABSENT = 7;
    static const unsigned SIM_NOT_UPDATED = 15;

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
    static const U8 STRING_IN_PAGE = 4;
    static const int MAX_PAGE_ATTEMPTS = 3;
    // The talker's code for a pass-through it could not carry out.
    static const U32 PASS_THROUGH_FAILED = 3;

    // Releases a page buffer the talker handed out.
    struct PageDeleter {
        void operator()(unsigned char* page) const { delete[] page; }
    };
    typedef std::unique_ptr<unsigned char, PageDeleter> PageBuffer;

    // Reads the String In page (page 4) up to `attempts` (at most three) times, back to back,
    // logging the second and third try. Returns the last read's result; on 0
    // `page` holds at least `minimumLength` bytes. A good answer shorter than
    // that counts as a failed read, with the pass-through failure code.
    int readStringInPage(int attempts, size_t minimumLength, PageBuffer& page);
    // Sets each SIM's status from its version text, with the scan log lines
    // under `logPrefix`: absent (7) when the version is empty or, unless
    // `onlyEmptyIsAbsent`, "NONE" or "0.00"; present and not updated (15)
    // otherwise.
    void markSimsByVersion(const std::string& logPrefix, bool onlyEmptyIsAbsent);
    // A failed dependency check: the device and every present SIM take
    // `status`.
    void failPresentSims(unsigned status);
    // The four version characters at `offset` of a page, trimmed.
    std::string versionAt(const unsigned char* page, size_t offset);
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
