// SAS drives and SATA drives behind SAS controllers (family -5). A drive is
// told by its component id: a vendor VPD page on SAS, a vendor ATA log on
// SATA, a fixed id for a few models, "00000" when neither names it.
#ifndef KESTRUN_SAS_HARD_DRIVE_FWK_DEVICE_H
#define KESTRUN_SAS_HARD_DRIVE_FWK_DEVICE_H

#include "kestrun/Common/FWKHardDriveDevice.h"
#include "kestrun/Common/StoreLibRecords.h"
#include "kestrun/Common/StoreLibCommands.h"

#include <memory>
#include <string>
#include <vector>

// One controller whose patrol read the family changed; opcode is the mode it
// had before it was disabled (0 for a stopped one).
struct CTRL_STRUCT {
    U32 ctrlId;
    U8 opcode;
};
typedef CTRL_STRUCT ctrl_Struct;

class ImageFile;

class SASHardDriveFWKDevice : public FWKHardDriveDevice {
public:
    static const int DISK_TYPE_SAS = 2;

    SASHardDriveFWKDevice(U32 ctrlId, U16 deviceId, int diskType, FWKStoreLibTalker* talker);
    // The family template object of an update run.
    explicit SASHardDriveFWKDevice(FWKStoreLibTalker* talker);
    SASHardDriveFWKDevice();
    ~SASHardDriveFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;
    int checkFamilySystemDep() override;
    void setDeviceID(const std::string& id) override;
    int getMultipleDeviceDelay() override;
    int preUpdateActions() override;
    int postUpdateActions() override;

    bool setNameAndVersion();
    bool isPageSupported(int page);
    void setSASDriveID();
    void setSATADriveID();
    // roomBefore: bytes of the caller's buffer before `buffer`; with 64 or
    // more the records are formed in place (no copy of the payload).
    int writeBuffer(unsigned char* buffer, long bufferSize, size_t roomBefore = 0);

    int CheckDrivePreReqs();
    int stop_PR();
    int Disable_PR_If_enabled();
    int enable_PR_If_we_disabled();
    int start_PR();

    int getDiskType() const { return m_DiskType; }

protected:
    // The first "*.fwh" image with data; null with status 9 otherwise.
    ImageFile* driveImage(ImageFiles* imageFiles);
    U32 sendTransfer(U8* record, U32 recordSize);
    // Logs and keeps a non-zero SCSI status of a transfer the library took.
    bool scsiStatusFailed(const SL_SCSI_PASSTHRU_T* pt);
    U32 driveCommand(StoreLibCommand command, U16 deviceId, void* data, U32 size);
    U32 libCommand(StoreLibCommand command, U32 ctrlId, void* ref, void* data, U32 size);
    int preReqFailed(unsigned status);
    // The RAID library's controllers; an empty list when it has none.
    int raidControllers(SL_CTRL_LIST_T& list);

    FWKStoreLibTalker* m_FWKStoreLibTalker;
    int m_DiskType;
    std::unique_ptr<std::vector<std::unique_ptr<CTRL_STRUCT>>> m_PR_stopped;
    std::unique_ptr<std::vector<std::unique_ptr<CTRL_STRUCT>>> m_PR_disabled;
};

#endif
