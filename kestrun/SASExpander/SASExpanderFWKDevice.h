// The SAS expanders of the internal backplanes (family -9). The kind, told
// from the INQUIRY text, decides the component id, the image names, the
// buffer ids and the transfer size of a download.
#ifndef KESTRUN_SAS_EXPANDER_FWK_DEVICE_H
#define KESTRUN_SAS_EXPANDER_FWK_DEVICE_H

#include "kestrun/Common/ComponentDevice.h"
#include "kestrun/Common/FWKDevice.h"

#include <cstddef>
#include <string>

class SASExpanderFWKDevice : public FWKDevice, public ComponentDevice {
public:
    enum ExpanderType {
        SAS_EXPANDER_3GB = 0,
        SAS_EXPANDER_6GB_W546 = 1,
        SAS_EXPANDER_6GB_U346 = 2,
        SAS_EXPANDER_6GB_U746 = 3,
        SAS_EXPANDER_UNKNOWN = 4
    };

    SASExpanderFWKDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker);
    // The family template object: kind unknown, nothing read.
    SASExpanderFWKDevice();
    ~SASExpanderFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    bool isOutOfDate() override;
    int getFWImageFiles(ImageFiles* imageFiles) override;
    void setDeviceID(const std::string& deviceID) override;

    bool setNameAndVersion();
    // roomBefore: bytes of the caller's buffer before `buffer`; with 64 or
    // more the records are formed in place (no copy of the image).
    int writeBuffer(unsigned char* buffer, long bufferSize, unsigned char bufferid, size_t roomBefore = 0);

    const std::string& getFirmwareVersion() const override { return m_FirmwareVersion; }
    // The display name; m_ProductID stays empty.
    const std::string& getProductID() const override { return m_DeviceName; }
    bool showsLibraryError() const override { return false; }
    const ComponentDevice* component() const override { return this; }
    int getExpanderType() const { return m_ExpanderType; }

protected:
    // Kind and revision from the detection text (INQUIRY from byte 16) and the
    // 4 revision bytes; false with status 21 when it is no expander served here.
    bool takeInquiry(const std::string& detectionText, const std::string& revision);
    // Logs the reason; status 21, kind unknown; false.
    bool notSupported(const char* reason);

    // The kind's firmware and manufacturing image names and buffer ids;
    // false for an unknown kind.
    struct KindImages {
        const char* firmware;
        const char* manufacturing;
        unsigned char firmwareBuffer;
        unsigned char manufacturingBuffer;
    };
    bool kindImages(KindImages& kind) const;
    long largestTransfer() const;
    // True when every transfer of an image of `size` bytes has its offset
    // and length within the 24-bit fields of the command block.
    bool fitsCommandBlock(long size) const;
    // One transfer's record through the library's pass-through command.
    U32 sendPassThrough(unsigned char* record, U32 recordSize);
    // Logs a non-zero SCSI status and its sense bytes and keeps the status;
    // `attempt` is 1 for the first try, 2 for a retry.
    bool scsiStatusFailed(const unsigned char* record, int attempt);
    // For the log only: what the expander says after a rejected transfer.
    void logRequestSense();

    std::string m_FirmwareVersion;
    std::string m_ProductID;
    int m_ExpanderType;
    int m_ImageFileCount;
};

#endif
