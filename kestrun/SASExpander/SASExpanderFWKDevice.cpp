// The expander's identity for the inventory. Image loading and the download
// (populateFileVersion, getFWImageFiles, updateDevice, writeBuffer) are this
// family's update side and are completed with it; until then they report
// the image as not found.
#include "SASExpanderFWKDevice.h"

#include "DebugLog.h"
#include "FWKStoreLibTalker.h"
#include "MRRecords.h"

#include <cstring>
#include <memory>

namespace {

const U32 STATUS_IMAGE_NOT_FOUND = 9;
const U32 STATUS_NOT_SUPPORTED = 21;

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

SASExpanderFWKDevice::SASExpanderFWKDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker)
    : FWKDevice(ctrlId, deviceId, talker), m_ExpanderType(SAS_EXPANDER_UNKNOWN), m_ImageFileCount(0)
{
    m_DebugLog->Log("SASExpanderFWKDevice created\n");
    m_myDeviceType = -9;
    m_TelmoRoolbackSupported = true;
    m_PowerCycleRebootRequired = true;
    m_RebootRequired = true;
    setNameAndVersion();
    switch (m_ExpanderType) {
    case SAS_EXPANDER_3GB:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is SAS_EXPANDER_3GB");
        m_IDriveID = "21335";
        break;
    case SAS_EXPANDER_6GB_W546:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is SAS_EXPANDER_6GB Pinta");
        m_IDriveID = "22812";
        break;
    case SAS_EXPANDER_6GB_U346:
    case SAS_EXPANDER_6GB_U746:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is SAS_EXPANDER_6GB");
        m_IDriveID = "21952";
        break;
    default:
        m_DebugLog->Log("SASExpanderFWKDevice::SASExpanderFWKDevice: Expander type is Unknown");
        m_UpdateStatus = STATUS_NOT_SUPPORTED;
        break;
    }
}

SASExpanderFWKDevice::SASExpanderFWKDevice() : m_ExpanderType(SAS_EXPANDER_UNKNOWN), m_ImageFileCount(0)
{
    m_myDeviceType = -9;
    m_TelmoRoolbackSupported = true;
    m_PowerCycleRebootRequired = true;
    m_RebootRequired = true;
}

SASExpanderFWKDevice::~SASExpanderFWKDevice() = default;

bool SASExpanderFWKDevice::setNameAndVersion()
{
    std::unique_ptr<MR_PD_INFO> info(new MR_PD_INFO());
    SL_LIB_CMD_PARAM_T lcp = infoCommand(2, 0, m_CtrlId, info.get(), sizeof(MR_PD_INFO));
    lcp.ref.pdRef.deviceId = m_DeviceId;
    U32 rc = m_storeLibTalker ? m_storeLibTalker->ProcessLibCommand(&lcp) : SL_ERR_LIB_NOT_LOADED;
    if (rc != SL_SUCCESS)
        return notSupported(rc == SL_ERR_INVALID_CTRL
                                ? "SASExpanderFWKDevice::getEnclosureType: SL_GET_PD_INFO returns: Invalid Controller\n"
                                : "SASExpanderFWKDevice::getEnclosureType: Other error\n");
    // The detection text runs from the product identification to the first
    // NUL, and never past the inquiry bytes of the record.
    const char* inquiry = reinterpret_cast<const char*>(info->inquiryData);
    const char* text = inquiry + 16;
    size_t room = MR_PD_INQUIRY_BYTES - 16;
    const void* nul = std::memchr(text, '\0', room);
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room;
    return takeInquiry(std::string(text, length), std::string(inquiry + 32, 4));
}

bool SASExpanderFWKDevice::takeInquiry(const std::string& detectionText, const std::string& revision)
{
    m_DeviceName = detectionText;
    m_FirmwareVersion = revision;
    if (contains(detectionText, "SAS2") && contains(detectionText, "BP")) {
        m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB");
        if (contains(detectionText, "U346")) {
            m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB Brisby");
            m_ExpanderType = SAS_EXPANDER_6GB_U346;
        } else if (contains(detectionText, "U746")) {
            m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB Torq");
            m_ExpanderType = SAS_EXPANDER_6GB_U746;
        } else if (contains(detectionText, "W546")) {
            m_DebugLog->Log("SASExpanderFWKDevice::Found SAS2 expander for 6GB Pinta");
            m_ExpanderType = SAS_EXPANDER_6GB_W546;
        } else {
            return notSupported("DeviceEnumerator:: Not a supported system for SAS BP Expander");
        }
    } else if (contains(detectionText, "SAS") && contains(detectionText, "BP")) {
        m_DebugLog->Log("SASExpanderFWKDevice::Found SAS expander 3GB");
        m_ExpanderType = SAS_EXPANDER_3GB;
    } else {
        return notSupported("DeviceEnumerator:: Not a SAS BP Expander");
    }
    m_DeviceName = "SAS BP Expander";
    return true;
}

bool SASExpanderFWKDevice::notSupported(const char* reason)
{
    m_DebugLog->Log(reason);
    m_UpdateStatus = STATUS_NOT_SUPPORTED;
    m_ExpanderType = SAS_EXPANDER_UNKNOWN;
    return false;
}

bool SASExpanderFWKDevice::depCheck()
{
    if (m_ImageFileCount == 2)
        return true;
    m_UpdateStatus = 2;
    return false;
}

bool SASExpanderFWKDevice::isOutOfDate()
{
    m_DebugLog->Log("SASExpanderFWKDevice::isOutOfDate Comparing " + m_ImageVersion);
    m_DebugLog->Log("SASExpanderFWKDevice::isOutOfDate with " + m_FirmwareVersion);
    return m_ImageVersion.compare(m_FirmwareVersion) > 0;
}

void SASExpanderFWKDevice::setDeviceID(const std::string&) {}

int SASExpanderFWKDevice::getFWImageFiles(ImageFiles*) { return STATUS_IMAGE_NOT_FOUND; }

int SASExpanderFWKDevice::populateFileVersion(ImageFiles*)
{
    m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
    return STATUS_IMAGE_NOT_FOUND;
}

int SASExpanderFWKDevice::updateDevice(ImageFiles*)
{
    m_UpdateStatus = STATUS_IMAGE_NOT_FOUND;
    return STATUS_IMAGE_NOT_FOUND;
}

int SASExpanderFWKDevice::writeBuffer(unsigned char*, long, unsigned char) { return 2; }
