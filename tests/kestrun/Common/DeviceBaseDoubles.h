// Small devices of each kind whose identity a test sets directly, for the
// result writer and the device base tests. None talks to a library.
#ifndef KESTRUN_TESTS_DEVICE_BASE_DOUBLES_H
#define KESTRUN_TESTS_DEVICE_BASE_DOUBLES_H

#include "kestrun/Common/FWKControllerDevice.h"
#include "kestrun/Common/FWKEnclosureDevice.h"
#include "kestrun/Common/FWKHardDriveDevice.h"
#include "kestrun/SASExpander/SASExpanderFWKDevice.h"

#include <string>

namespace doubles {

// Controller whose inherited fields are written directly. The setters do no checking or
// conversion, so a getter returns what the test stored. The using declarations at the end make the
// two take functions callable from tests, which can then run the base class's own record handling.
class Controller : public FWKControllerDevice {
public:
    // The IdentityOnly tag picks a different base constructor from the one that takes a device id,
    // which ControllerBaseTest uses to see the state without information.
    explicit Controller(U32 ctrlId) : FWKControllerDevice(ctrlId, nullptr, IdentityOnly()) {}
    Controller() = default;
    bool depCheck() override { return true; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    int getFWImageFiles(ImageFiles*) override { return 0; }

    // The subdevice comes before the subvendor here. All four ids have the same type, so the
    // compiler will not notice swapped arguments.
    void setPci(U32 vendor, U32 device, U32 subDevice, U32 subVendor, int bus, int dev, int function)
    {
        m_VendorPciId = vendor;
        m_DevicePciId = device;
        m_SubDevicePciId = subDevice;
        m_SubVendorPciId = subVendor;
        m_Bus = bus;
        m_Device = dev;
        m_Function = function;
    }
    void setIdentity(const std::string& name, const std::string& level)
    {
        m_DeviceName = name;
        m_FirmwareLevel = level;
    }
    void setResult(unsigned status, unsigned long storelibError, const std::string& imageVersion)
    {
        m_UpdateStatus = status;
        m_storelibError = storelibError;
        m_ImageVersion = imageVersion;
    }
    using FWKControllerDevice::takeControllerInfo;
    using FWKControllerDevice::takePCIInfo;
};

// Drive with directly set identity and result. The update hooks report 0 without doing anything,
// so a status seen in a test comes from setResult or from base class code.
class Drive : public FWKHardDriveDevice {
public:
    Drive(U32 ctrlId, U16 deviceId) : FWKHardDriveDevice(ctrlId, deviceId, nullptr) {}
    Drive() = default;
    bool depCheck() override { return true; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    int getFWImageFiles(ImageFiles*) override { return 0; }
    // Ignores the text it is given; the component id of this double is set through setIdentity
    // instead.
    void setDeviceID(const std::string&) override {}

    void setIdentity(const std::string& componentId, const std::string& product, const std::string& revision)
    {
        m_IDriveID = componentId;
        m_ProductID = product;
        m_FirmwareVersion = revision;
    }
    void setResult(unsigned status, unsigned long storelibError, const std::string& imageVersion)
    {
        m_UpdateStatus = status;
        m_storelibError = storelibError;
        m_ImageVersion = imageVersion;
    }
    // This and the next three getters expose inherited fields, so a test can check what base class
    // code left in them.
    const std::string& minPrevVersion() const { return m_minPrevVersion; }
    bool stripHeader() const { return m_StripHeader; }
    bool onlineDownload() const { return m_OnlineDownloadEnable; }
    int downloadMethod() const { return m_D_Method; }
};

// Enclosure whose version and status are kept per SIM. That is why setResult takes a reboot flag
// instead of a status: statuses go in one at a time through setSim.
class Enclosure : public FWKEnclosureDevice {
public:
    Enclosure(U32 ctrlId, U16 deviceId, int sims = 2) : FWKEnclosureDevice(ctrlId, deviceId, sims, nullptr) {}
    Enclosure() = default;
    bool depCheck() override { return true; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    int getFWImageFiles(ImageFiles*) override { return 0; }

    void setIdentity(const std::string& componentId, const std::string& name)
    {
        m_strIDriveId = componentId;
        m_DeviceName = name;
    }
    // The index goes straight into three arrays without a check, so it must lie within them.
    void setSim(int i, const std::string& name, const std::string& version, unsigned status)
    {
        m_SIM_Names[i] = name;
        m_Fw_Sim_Initial[i] = version;
        m_UpdateStatus_Sim[i] = status;
    }
    void setResult(bool reboot, unsigned long storelibError, const std::string& imageVersion)
    {
        m_RebootRequired = reboot;
        m_storelibError = storelibError;
        m_ImageVersion = imageVersion;
    }
    using FWKEnclosureDevice::takeSerialNumber;
    using FWKEnclosureDevice::takeTPI;
};

// Built without a library, so its own identity read finds nothing; the test
// sets what the inquiry would have given.
class Expander : public SASExpanderFWKDevice {
public:
    // There is no default constructor here, unlike in the other doubles: a test has to name the
    // controller and device id.
    Expander(U32 ctrlId, U16 deviceId) : SASExpanderFWKDevice(ctrlId, deviceId, nullptr) {}
    void setIdentity(const std::string& componentId, const std::string& revision)
    {
        m_IDriveID = componentId;
        // The name is fixed, so tests that look at it need no argument for it.
        m_DeviceName = "SAS BP Expander";
        m_FirmwareVersion = revision;
    }
    void setResult(unsigned status, unsigned long storelibError, const std::string& imageVersion)
    {
        m_UpdateStatus = status;
        m_storelibError = storelibError;
        m_ImageVersion = imageVersion;
    }
    using SASExpanderFWKDevice::takeInquiry;
};

}  // namespace doubles

#endif
