// Second-generation SAS host bus adapters, served by the second IR StoreLib
// library (family -8). Construction reads the controller identity
// (controller base) and the kernel driver's version; a failed driver read
// is kept as the device's library error. An update flashes the adapter
// firmware ("J866*.FW", else "6GBPSAS.FW"), the BIOS ("mptsas2.rom") and the
// BSD image ("x64sas2.rom"), and resets the adapter through mpt2ctl when all
// three took.
#ifndef KESTRUN_SAS2_CONTROLLER_FWK_DEVICE_H
#define KESTRUN_SAS2_CONTROLLER_FWK_DEVICE_H

#include "kestrun/SASCtrl/MptPortFinder.h"
#include "kestrun/SASCtrl/SASAdapterFWKDevice.h"

#include <string>

class ImageFile;

class SAS2ControllerFWKDevice : public SASAdapterFWKDevice {
public:
    // A real adapter; index is its 0-based position in the library's list.
    SAS2ControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker);
    // The family template object: sends no library command.
    SAS2ControllerFWKDevice();
    ~SAS2ControllerFWKDevice() override;

    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // This generation carries no NVDATA information to read.
    void GetNVDataVersion();

    // The adapter's IOC at mpt2ctl, with the control node open in it; null
    // when there is none.
    mpt::PortPtr findPort();
    bool ResetController() override;

    // "07.15.00.00" from the version word at offset 28 of a firmware image
    // of at least 32 bytes.
    static std::string versionText(const U8* image);

    U32 getImageFileDeviceID() const { return m_ImageFileDeviceID; }
    U32 getCheckSumFW() const { return m_CheckSum; }

protected:
    // The firmware image: the first "J866*.FW", else the first "6GBPSAS.FW".
    static ImageFile* firmwareImage(ImageFiles* imageFiles);
};

#endif
