// First-generation SAS host bus adapters, served by the IR StoreLib library
// (family -1). Construction reads the controller identity (controller base)
// and the kernel driver's version.
#ifndef KESTRUN_SAS_CONTROLLER_FWK_DEVICE_H
#define KESTRUN_SAS_CONTROLLER_FWK_DEVICE_H

#include "FWKControllerDevice.h"

#include <string>

class SASControllerFWKDevice : public FWKControllerDevice {
public:
    // A real adapter; index is its 0-based position in the library's list.
    SASControllerFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker);
    // The family template object: sends no library command.
    SASControllerFWKDevice();
    ~SASControllerFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    bool DoesDeviceMatchImage();
    // The library's result of the driver version read {1,19}.
    U32 GetDriverVersion();
    // The driver version is at least 1.24.4.40 (needed for an adapter reset).
    bool CheckMinDriverVersion();

    const std::string& getDriverVersion() const { return m_DriverVersion; }

protected:
    U32 m_ImageFileDeviceID = 0;
    U32 m_ImageFileNvDataVersion = 0;
    std::string m_ImageFileProdID;
    std::string m_ImageFileVendID;
    std::string m_DriverVersion;
    U32 m_CheckSum = 0;
};

#endif
