// Second-generation SAS host bus adapters, served by the second IR StoreLib
// library (family -8). Construction reads the controller identity
// (controller base) and the kernel driver's version; a failed driver read
// is kept as the device's library error.
#ifndef KESTRUN_SAS2_CONTROLLER_FWK_DEVICE_H
#define KESTRUN_SAS2_CONTROLLER_FWK_DEVICE_H

#include "FWKControllerDevice.h"

#include <string>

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

    const std::string& getDriverVersion() const { return m_DriverVersion; }

protected:
    U32 m_ImageFileDeviceID = 0;
    std::string m_DriverVersion;
    U32 m_CheckSum_FW = 0;
};

#endif
