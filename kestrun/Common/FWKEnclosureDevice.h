// The abstract base of every enclosure: up to ten firmware-bearing modules
// (SIMs) with their versions, statuses and names, and the enclosure's
// identity (serial number and TPI) that enumeration uses to drop an
// enclosure seen twice.
#ifndef KESTRUN_FWK_ENCLOSURE_DEVICE_H
#define KESTRUN_FWK_ENCLOSURE_DEVICE_H

#include "kestrun/Common/FWKDevice.h"

class ImageFile;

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
    FWKEnclosureDevice* enclosure() override { return this; }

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

    // ---- firmware transfer ----
    // Result codes of the transfer operations; a sense code or a failing
    // pass-through's own code may come back as well.
    static const U32 DL_BAD_CRC = 0x1000001;
    static const U32 DL_BAD_SIZE = 0x1000002;
    static const U32 DL_BACKPLANE_DIFFERS = 0x1000004;
    static const U32 DL_DRIVE_BAY_DIFFERS = 0x1000008;
    static const U32 DL_BOTH_DIFFER = 0x100000C;
    static const U32 DL_PAGE4_BAD_SIZE = 0x2000002;
    static const U32 DL_BACKPLANE_BAD_SIZE = 0x2000003;
    static const U32 DL_ENTER_REFUSED = 0x3000011;
    static const U32 DL_EXIT_REFUSED = 0x3000012;
    // tarnokePresent: a drive bay answers.
    static const U32 DRIVE_BAY_PRESENT = 0xFFFFFFFF;
    // The enclosure image header (firmwareHeader) in front of the payload.
    static const long FIRMWARE_HEADER_SIZE = 28;

    // Checks the image and transfers it by the path `downloadSet` selects:
    // 0 and any unknown set page-4 type 0x01, 1 page-4 type 0x32, 5 backplane
    // type 0x04 (drive bay), 6 backplane type 0x01 followed by the version
    // check of both backplane modules.
    U32 downLoadFirmwareFile(U32 ctrlId, U16 deviceId, ImageFile* image, U32 downloadSet);
    // The whole image, header included, in 256-byte String Out pieces.
    U32 downLoadFirmware(U32 ctrlId, U16 deviceId, const unsigned char* image, long size, U8 type);
    // The payload in 64-byte sector pieces inside the backplane's download mode.
    U32 downLoadBPFirmware(U32 ctrlId, U16 deviceId, const unsigned char* image, long size, U8 type);
    U32 validateBpTkVersion(const unsigned char* image, U32 ctrlId, U16 deviceId);
    // Reads the backplane's page 4 into two 4-character version texts;
    // DRIVE_BAY_PRESENT when the drive-bay group is set.
    U32 tarnokePresent(U32 ctrlId, U16 deviceId, char* backplaneVersion, char* driveBayVersion);
    // Option 1 also waits until the enclosure answers TEST UNIT READY.
    U32 sendMireltaScsiReset(U32 ctrlId, U16 deviceId, U32 option);
    U32 verifyCRC(const unsigned char* image, long size);
    static U32 crc32(const unsigned char* bytes, U32 count, U32 previous, U8 init, U8 last);
    U32 clearPendingUnitAttention(U32 ctrlId, U16 deviceId);
    U32 doTestUnitReady(U32 ctrlId, U16 deviceId);
    U32 doRequestSense(U32 ctrlId, U16 deviceId);
    U32 enterFirmwareTranferMode(U32 ctrlId, U16 deviceId, U8 module);
    U32 exitFirmwareTranferMode(U32 ctrlId, U16 deviceId, U8 module);
    // Busy waits on the process's consumed processor time.
    void delay(unsigned long ms);
    U32 timeInMsec();

protected:
    // One SCSI command of the transfer operations; the data area starts
    // zero-filled.
    struct scsi_config_struct {
        U8 cdb_length;
        U8 cdb[12];
        U32 input_length;
        U32 output_length;
        U8 output_data[268];
        U8 dataDirection;
    };
    U32 sendScsi(U32 ctrlId, U16 deviceId, scsi_config_struct& command);
    // SEND DIAGNOSTIC with `length` in the CDB and `transfer` page bytes.
    U32 sendStringOut(U32 ctrlId, U16 deviceId, const U8* page, U32 length, U32 transfer);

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
    // Loads the family's images between the family's two log lines (the
    // second followed by the result); returns the load result.
    int loadFamilyImages(ImageFiles* imageFiles, const std::string& pattern, const std::string& beginLine,
                         const std::string& resultLine);
    // The first image matching `pattern`, or null with status 9 after the
    // family's log line for a missing or an empty image.
    ImageFile* familyImage(ImageFiles* imageFiles, const std::string& pattern, const std::string& missingLine,
                           const std::string& emptyLine);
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
