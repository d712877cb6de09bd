// The intermediate base of every controller family: reads the controller's
// identity (firmware package level, display name, PCI ids and location) once
// at construction and supplies the version rule all controllers share.
#ifndef KESTRUN_FWK_CONTROLLER_DEVICE_H
#define KESTRUN_FWK_CONTROLLER_DEVICE_H

#include "kestrun/Common/FWKDevice.h"

#include <string>

struct MR_CTRL_INFO;
struct MR_DRV_PCI_INFORMATION;

class FWKControllerDevice : public FWKDevice {
public:
    // A real controller; ctrlId carries the library tag in its top byte,
    // index is the number shown in the display name.
    FWKControllerDevice(int ctrlId, int index, FWKStoreLibTalker* talker);
    // The family template object: reads nothing.
    FWKControllerDevice();
    ~FWKControllerDevice() override;

    // True only when the image version is greater as a plain byte string.
    bool isOutOfDate() override;
    // Controllers keep their identity: the -useid text is ignored.
    void setDeviceID(const std::string& deviceID) override;
    FWKControllerDevice* controller() override { return this; }

    void GetFWVersion(int index);
    void GetDriverVersion();
    void GetPCIInfo();

    // Sum of the little-endian 32-bit words; 0xFFFFFFFF when size is not a
    // positive multiple of 4.
    U32 setCheckSum(U8* imageFileBuffer, U32 size);

    int getSCSIBus() const { return m_Bus; }
    int getSCSIDevice() const { return m_Device; }
    int getSCSIFunction() const { return m_Function; }
    U32 getVendorPciId() const { return m_VendorPciId; }
    U32 getDevicePciId() const { return m_DevicePciId; }
    U32 getSubDevicePciId() const { return m_SubDevicePciId; }
    U32 getSubVendorPciId() const { return m_SubVendorPciId; }
    const std::string& getFirmwareLevel() const { return m_FirmwareLevel; }

protected:
    struct IdentityOnly {};
    // A controller with its enumeration identity (device id 0xFFFE) whose
    // information is taken from records handed in, not read from a library.
    FWKControllerDevice(U32 ctrlId, FWKStoreLibTalker* talker, IdentityOnly);

    // The parts of GetFWVersion and GetPCIInfo that interpret an answer.
    void takeControllerInfo(const MR_CTRL_INFO& info, int index);
    void takePCIInfo(const MR_DRV_PCI_INFORMATION& info);

    U32 m_VendorPciId = 0;
    U32 m_DevicePciId = 0;
    U32 m_SubDevicePciId = 0;
    U32 m_SubVendorPciId = 0;
    std::string m_FirmwareLevel;
    int m_Bus = 0;
    int m_Device = 0;
    int m_Function = 0;
};

#endif
