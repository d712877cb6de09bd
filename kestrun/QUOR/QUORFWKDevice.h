// The RAID controllers served by the RAID StoreLib library (family -2). An
// image names the package version and the PCI ids it is made for in text
// tags behind its flash header; every loaded image is flashed into every
// controller whose PCI ids match.
#ifndef KESTRUN_QUOR_FWK_DEVICE_H
#define KESTRUN_QUOR_FWK_DEVICE_H

#include "kestrun/Common/FWKControllerDevice.h"

#include <string>

class ImageFile;

class QUORFWKDevice : public FWKControllerDevice {
public:
    // A real controller; index is its 0-based position in the library's list.
    QUORFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker);
    // The family template object: reads nothing.
    QUORFWKDevice();
    ~QUORFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // 0 when both tags were found or no flash header exists at all; 2 when a
    // header was found but a tag is missing.
    int getFWVersionInfo(ImageFile* imageFile, std::string& FWVersion, std::string& FWImagePCIid);
    // The tagValueLength bytes (fewer at the end of the data) behind the
    // first occurrence of tag, trimmed; false when the tag is absent.
    bool getFWImageValue(std::string& tagValue, std::string tag, int tagValueLength, long bufSize,
                         const char* data);

    // The one controller model whose enclosure can be hot-plugged.
    bool isEnclosureHotPlugable();

    const std::string& getImagePCIid() const { return m_ImagePCIid; }

private:
    std::string m_ImagePCIid;
};

#endif
