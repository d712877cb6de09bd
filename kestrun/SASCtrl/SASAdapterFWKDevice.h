// What the two SAS adapter generations share: the kernel driver's version
// and its reset minimum, the match of device and image, the dependency
// check, the chain of flash steps and the reset after it. Each generation
// names its images, texts and steps.
#ifndef KESTRUN_SAS_ADAPTER_FWK_DEVICE_H
#define KESTRUN_SAS_ADAPTER_FWK_DEVICE_H

#include "kestrun/Common/FWKControllerDevice.h"
#include "kestrun/SASCtrl/SASFlashResult.h"

#include <cstddef>
#include <string>

class ImageFile;

class SASAdapterFWKDevice : public FWKControllerDevice {
public:
    ~SASAdapterFWKDevice() override;

    bool depCheck() override;
    bool DoesDeviceMatchImage();
    // The library's result of the driver version read {1,19}.
    U32 GetDriverVersion();
    // The driver version is at least 1.24.4.40 (needed for an adapter reset).
    bool CheckMinDriverVersion();
    // Hard reset of the adapter's IOC; true only when it was found and the
    // driver accepted the request.
    virtual bool ResetController() = 0;

    const std::string& getDriverVersion() const { return m_DriverVersion; }

    // The generation's names and texts.
    struct Generation {
        int family;
        const char* className;
        const char* createdLine;
        const char* matchLine;  // followed by the two ids
        int imageCount;         // images a complete image directory holds
        const char* countError;
        const char* checksumError;
        const char* finalStatusLine;  // followed by the status
        bool keepsDriverReadError;    // a failed driver read is the device's library error
    };
    // One flash command of the update, in the order of the chain.
    struct FlashStep {
        ImageFile* image;
        U8 flashType;
        const char* name;  // "FW", "BIOS", "BSD"
        sasflash::StepTexts texts;
        bool setsReboot;
        bool keepsLibraryError;
        const char* beforeLine;  // written when the step runs
        const char* afterLine;   // written after it, also when the chain had stopped
    };

protected:
    // A real adapter: reads the driver version after the identity.
    SASAdapterFWKDevice(int ctrlId, int index, FWKStoreLibTalker* talker, const Generation& generation);
    // The family template object.
    explicit SASAdapterFWKDevice(const Generation& generation);

    // Runs the steps until one fails (status and reboot flag as they end),
    // writes the final status line and resets the adapter after a complete
    // chain; the status.
    int flashSteps(const FlashStep* steps, size_t count);

    const Generation& m_generation;
    U32 m_ImageFileDeviceID = 0;
    std::string m_DriverVersion;
    U32 m_CheckSum = 0;
};

#endif
