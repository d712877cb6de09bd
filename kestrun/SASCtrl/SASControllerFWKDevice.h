// First-generation SAS host bus adapters, served by the IR StoreLib library
// (family -1). Construction reads the controller identity (controller base)
// and the kernel driver's version. An update flashes the adapter firmware
// ("SAS*.FW") and then the adapter BIOS ("dllsasir.rom"), and resets the
// adapter through mptctl when both took.
#ifndef KESTRUN_SAS_CONTROLLER_FWK_DEVICE_H
#define KESTRUN_SAS_CONTROLLER_FWK_DEVICE_H

#include "kestrun/SASCtrl/MptPortFinder.h"
#include "kestrun/SASCtrl/SASAdapterFWKDevice.h"

#include <string>

class ImageFile;

class SASControllerFWKDevice : public SASAdapterFWKDevice {
public:
    // A real adapter; index is its 0-based position in the library's list.
    SASControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker);
    // The family template object: sends no library command.
    SASControllerFWKDevice();
    ~SASControllerFWKDevice() override;

    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // The adapter model (PCI subsystem device id) the firmware image's
    // product id names; 0 for a product the family does not know.
    U32 getImageFileDeviceID();
    // The NVDATA version of the firmware image, 0 when it has none; the
    // product-id block's texts, when present, go to vendorID and productID.
    // Reads stay within `size` bytes.
    U16 GetNvdataInfo(const U8* image, long size, std::string& vendorID, std::string& productID);

    // The adapter's IOC at mptctl, with the control node open in it; null
    // when there is none.
    mpt::PortPtr findPort();
    bool ResetController() override;

    U32 getImageFileDeviceIDValue() const { return m_ImageFileDeviceID; }
    U32 getImageFileNvDataVersion() const { return m_ImageFileNvDataVersion; }
    const std::string& getImageFileProdID() const { return m_ImageFileProdID; }
    const std::string& getImageFileVendID() const { return m_ImageFileVendID; }
    U32 getCheckSum() const { return m_CheckSum; }

protected:
    // Text of a fixed-size field, cut at its first NUL, blanks trimmed.
    std::string textField(const U8* bytes, long length);
    U32 m_ImageFileNvDataVersion = 0;
    std::string m_ImageFileProdID;
    std::string m_ImageFileVendID;
};

#endif
