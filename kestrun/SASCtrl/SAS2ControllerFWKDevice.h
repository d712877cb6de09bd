// Second-generation SAS host bus adapters, served by the second IR StoreLib
// library (family -8). Construction reads the controller identity
// (controller base) and the kernel driver's version; a failed driver read
// is kept as the device's library error. An update flashes the adapter
// firmware ("J866*.FW", else "6GBPSAS.FW"), the BIOS ("mptsas2.rom") and the
// BSD image ("x64sas2.rom"), and resets the adapter through mpt2ctl when all
// three took.
#ifndef KESTRUN_SAS2_CONTROLLER_FWK_DEVICE_H
#define KESTRUN_SAS2_CONTROLLER_FWK_DEVICE_H

#include "FWKControllerDevice.h"
#include "MptPortFinder.h"
#include "SASFlashResult.h"

#include <string>

class ImageFile;

class SAS2ControllerFWKDevice : public FWKControllerDevice {
public:
    // A real adapter; index is its 0-based position in the library's list.
    SAS2ControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker);
    // The family template object: sends no library command.
    SAS2ControllerFWKDevice();
    ~SAS2ControllerFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // This generation carries no NVDATA information to read.
    void GetNVDataVersion();
    bool DoesDeviceMatchImage();
    // The library's result of the driver version read {1,19}.
    U32 GetDriverVersion();
    // The driver version is at least 1.24.4.40 (needed for an adapter reset).
    bool CheckMinDriverVersion();

    // The adapter's IOC at mpt2ctl, with the control node open in it; null
    // when there is none.
    mpt::PortPtr findPort();
    // Hard reset of the adapter's IOC; true only when it was found and the
    // driver accepted the request.
    bool ResetController();

    // "07.15.00.00" from the version word at offset 28 of a firmware image
    // of at least 32 bytes.
    static std::string versionText(const U8* image);

    const std::string& getDriverVersion() const { return m_DriverVersion; }
    U32 getImageFileDeviceID() const { return m_ImageFileDeviceID; }
    U32 getCheckSumFW() const { return m_CheckSum_FW; }

protected:
    // The firmware image: the first "J866*.FW", else the first "6GBPSAS.FW".
    static ImageFile* firmwareImage(ImageFiles* imageFiles);
    U32 flash(ImageFile* image, U8 flashType)
    {
        return sasflash::flashImage(m_storeLibTalker, m_CtrlId, m_DeviceId, image, flashType);
    }

    U32 m_ImageFileDeviceID = 0;
    std::string m_DriverVersion;
    U32 m_CheckSum_FW = 0;
};

#endif
