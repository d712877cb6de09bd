// The intermediate base of every drive: the installed revision and product
// identification from INQUIRY, the models and settings a drive image header
// declares, and the version rule all drives share.
#ifndef KESTRUN_FWK_HARD_DRIVE_DEVICE_H
#define KESTRUN_FWK_HARD_DRIVE_DEVICE_H

#include "kestrun/Common/ComponentDevice.h"
#include "kestrun/Common/FWKDevice.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FWKHardDriveDevice : public FWKDevice, public ComponentDevice {
public:
    FWKHardDriveDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker);
    // The family template object.
    FWKHardDriveDevice();
    ~FWKHardDriveDevice() override;

    // Case-insensitive byte comparison of image version and installed revision.
    bool isOutOfDate() override;
    // True when the first up to 8 characters of the component id are blanks
    // (or the id ends before a non-blank).
    bool hasBlankDeviceID();

    const std::string& getFirmwareVersion() const override { return m_FirmwareVersion; }
    const std::string& getProductID() const override { return m_ProductID; }
    bool showsLibraryError() const override { return true; }
    const ComponentDevice* component() const override { return this; }
    // The models of the last header read; null before any.
    const std::vector<ImageDevice>* getImageDevices() const { return m_ImageDeviceTypeVector.get(); }

    // Drive image (".fwh") layout.
    static const size_t IMAGE_MIN_SIZE = 68;
    static const size_t IMAGE_MODEL_TABLE = 64;
    static const size_t IMAGE_MODEL_ENTRY = 48;

    // Reads the header of a drive image into this object: 0, or 2 for an
    // invalid image.
    int readImageHeader(const U8* image, size_t size);
    // Where the bytes written to the drive begin: 0, or 2 for an image too
    // short for its own model table.
    int locatePayload(const U8* image, size_t size, size_t& offset) const;

protected:
    std::string m_FirmwareVersion;
    std::unique_ptr<std::vector<ImageDevice>> m_ImageDeviceTypeVector;
    std::string m_ProductID;
    std::string m_minPrevVersion;
    bool m_StripHeader;
    bool m_OnlineDownloadEnable;
    int m_D_Method;
};

#endif
