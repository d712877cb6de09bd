/*
 * Reads a controller's firmware level, name and PCI data through the StoreLib talker and supplies
 * the version comparison and checksum for controllers. The reading constructor sends two commands
 * in turn, and each answer goes to a take... method that only interprets the record. A constructor
 * given records instead of a library can therefore use the same interpretation. A failed read does
 * not stop construction; it leaves fallback values and sets m_UpdateStatus to STATUS_UNSPECIFIED.
 */
#include "kestrun/Common/FWKControllerDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/MRRecords.h"
#include "kestrun/Common/StoreLibCommands.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StatusCodes.h"

#include <cstring>
#include <memory>
#include <sstream>

namespace {

const U16 CONTROLLER_DEVICE_ID = 0xFFFE;

using scsi_bytes::fieldText;

}  // namespace

// The identity constructor runs first, so m_CtrlId and the talker are set before either command is
// built. GetFWVersion must come before the two log lines that print what it found.
FWKControllerDevice::FWKControllerDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
    : FWKControllerDevice(static_cast<U32>(ctrlId), talker, IdentityOnly())
{
    m_DebugLog->Log("FWKControllerDevice: Creating FWKControllerDevice");
    GetDriverVersion();
    GetFWVersion(index);
    m_DebugLog->Log("FWKControllerDevice: FW = " + m_FirmwareLevel);
    m_DebugLog->Log("FWKControllerDevice: Name = " + m_DeviceName);
    GetPCIInfo();
}

FWKControllerDevice::FWKControllerDevice(U32 ctrlId, FWKStoreLibTalker* talker, IdentityOnly)
    : FWKDevice(ctrlId, CONTROLLER_DEVICE_ID, talker)
{
}

FWKControllerDevice::FWKControllerDevice() = default;

FWKControllerDevice::~FWKControllerDevice() = default;

void FWKControllerDevice::GetFWVersion(int index)
{
    std::unique_ptr<MR_CTRL_INFO> info(new MR_CTRL_INFO());
    SL_LIB_CMD_PARAM_T lcp = infoCommand(SL_GET_CTRL_INFO, m_CtrlId, info.get(), sizeof(MR_CTRL_INFO));
    // A missing talker is treated like a library that is not loaded, so both cases share the
    // failure branch below.
    U32 rc = m_storeLibTalker ? m_storeLibTalker->ProcessLibCommand(&lcp) : SL_ERR_LIB_NOT_LOADED;
    if (rc != SL_SUCCESS) {
        std::ostringstream line;
        line << "FWKControllerDevice::GetFWVersion: ProcessLibCommand failed rc = " << rc;
        m_DebugLog->Log(line.str());
        m_UpdateStatus = STATUS_UNSPECIFIED;
        m_FirmwareLevel = "Not Defined";
        m_VendorPciId = m_DevicePciId = m_SubDevicePciId = m_SubVendorPciId = 0;
        return;
    }
    takeControllerInfo(*info, index);
}

void FWKControllerDevice::takeControllerInfo(const MR_CTRL_INFO& info, int index)
{
    // The whole field is copied by its size because it need not end in a zero byte; trim then cuts
    // at the first one, if present, and strips the blanks.
    m_FirmwareLevel.assign(info.packageVersion, sizeof(info.packageVersion));
    trim(m_FirmwareLevel);
    if (m_FirmwareLevel.empty()) {
        // The record holds 8 entries; a larger count from the library is
        // not believed past them.
        U32 count = info.imageComponentCount;
        if (count > static_cast<U32>(MR_MAX_IMAGE_COMPONENTS))
            count = MR_MAX_IMAGE_COMPONENTS;
        // Used only when the package version is blank. The loop does not stop at a match, so the
        // last component whose name contains "APP" decides: versions 1.0 and then 2.0 give 2.0.
        for (U32 i = 0; i < count; ++i) {
            const MR_FLASH_COMP_INFO& comp = info.imageComponent[i];
            if (fieldText(comp.name, sizeof(comp.name)).find("APP") == std::string::npos)
                continue;
            m_FirmwareLevel.assign(comp.version, sizeof(comp.version));
            trim(m_FirmwareLevel);
        }
    }
    if (m_FirmwareLevel.empty())
        m_FirmwareLevel = "Not Defined";

    std::ostringstream name;
    name << fieldText(info.productName, sizeof(info.productName)) << " Controller " << index;
    m_DeviceName = name.str();

    m_VendorPciId = info.pci.vendorId;
    m_DevicePciId = info.pci.devId;
    m_SubDevicePciId = info.pci.subDevId;
    m_SubVendorPciId = info.pci.subVendorId;
}

void FWKControllerDevice::GetDriverVersion() {}

void FWKControllerDevice::GetPCIInfo()
{
    MR_DRV_PCI_INFORMATION info;
    std::memset(&info, 0, sizeof(info));
    SL_LIB_CMD_PARAM_T lcp = infoCommand(SL_GET_PCI_INFO, m_CtrlId, &info, sizeof(info));
    // Success leaves m_UpdateStatus untouched, so a failure noted earlier by GetFWVersion is not
    // hidden by a good answer here.
    U32 rc = m_storeLibTalker ? m_storeLibTalker->ProcessLibCommand(&lcp) : SL_ERR_LIB_NOT_LOADED;
    if (rc != SL_SUCCESS) {
        std::ostringstream line;
        line << "FWKControllerDevice::GetPCIInfo: ProcessLibCommand failed rc = " << rc;
        m_DebugLog->Log(line.str());
        m_UpdateStatus = STATUS_UNSPECIFIED;
        m_Bus = m_Device = m_Function = 0;
        return;
    }
    takePCIInfo(info);
}

void FWKControllerDevice::takePCIInfo(const MR_DRV_PCI_INFORMATION& info)
{
    m_Bus = static_cast<int>(info.busNumber);
    m_Device = info.deviceNumber;
    m_Function = info.functionNumber;
}

// The comparison is textual, not numeric: "9.0" ranks above "10.0" because '9' is greater than
// '1', and equal texts give false. Against the fallback "Not Defined", an image version that
// starts with a digit is never greater, since digits sort before 'N'.
bool FWKControllerDevice::isOutOfDate()
{
    // std::string compares bytes as unsigned, a proper prefix first.
    return m_ImageVersion.compare(m_FirmwareLevel) > 0;
}

void FWKControllerDevice::setDeviceID(const std::string&) {}

// The sum wraps at 32 bits: the bytes 01 00 00 00 FF FF FF FF give 1 + 0xFFFFFFFF = 0. Building
// each word from single bytes makes the result independent of the host's byte order and the
// buffer's alignment. The casts come before the shifts so that a high top byte is not shifted into
// the sign of an int.
U32 FWKControllerDevice::setCheckSum(U8* imageFileBuffer, U32 size)
{
    if (size < 4 || size % 4 != 0)
        return 0xFFFFFFFF;
    U32 sum = 0;
    for (U32 pos = 0; pos < size; pos += 4) {
        U32 word = static_cast<U32>(imageFileBuffer[pos]) | static_cast<U32>(imageFileBuffer[pos + 1]) << 8 |
                   static_cast<U32>(imageFileBuffer[pos + 2]) << 16 |
                   static_cast<U32>(imageFileBuffer[pos + 3]) << 24;
        sum += word;
    }
    return sum;
}
