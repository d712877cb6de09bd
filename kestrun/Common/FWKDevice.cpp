#include "kestrun/Common/FWKDevice.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/FamilyDescriptor.h"
#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Common/StatusCodes.h"

#include <cctype>
#include <cstring>
#include <sstream>

FWKDevice::FWKDevice(U32 ctrlId, U16 deviceId, FWKStoreLibTalker* talker)
    : m_storelibError(0),
      m_DebugLog(DebugLog::getInstance()),
      m_storeLibTalker(nullptr),
      m_ImageFileCount(0),
      m_RebootRequired(false),
      m_PowerCycleRebootRequired(false),
      m_AbortErrorOccured(false),
      m_CtrlId(ctrlId),
      m_DeviceId(deviceId),
      m_UpdateStatus(STATUS_NOT_NEEDED),
      m_ProcessTime(0),
      m_myDeviceType(NO_FAMILY),
      m_hasIdentity(true),
      m_TelmoRoolbackSupported(false)
{
    if (m_DebugLog->active())
        m_DebugLog->Log() << "FWKDevice::FWKDevice: New Device m_CtrlId=" << std::hex << ctrlId
                          << " DeviceID=" << deviceId << std::endl;
    if (m_DebugLog->active())
        m_DebugLog->Log() << "FWKDevice::FWKDevice: m_strEnumId =" << getstrEnumId() << std::endl;
    m_storeLibTalker = talker;
}

// The template object never has its identity read; giving the fields values
// anyway keeps the object fully defined.
FWKDevice::FWKDevice()
    : m_storelibError(0),
      m_DebugLog(DebugLog::getInstance()),
      m_storeLibTalker(nullptr),
      m_ImageFileCount(0),
      m_RebootRequired(false),
      m_PowerCycleRebootRequired(false),
      m_AbortErrorOccured(false),
      m_CtrlId(0),
      m_DeviceId(0),
      m_UpdateStatus(STATUS_NOT_NEEDED),
      m_ProcessTime(0),
      m_myDeviceType(NO_FAMILY),
      m_hasIdentity(false),
      m_TelmoRoolbackSupported(false)
{
}

FWKDevice::~FWKDevice() = default;

size_t FWKDevice::putEnumId(char* out) const
{
    if (!m_hasIdentity)
        return 0;
    static const char ctrlPart[] = "CtrlId ";
    static const char devicePart[] = " DeviceId ";
    size_t n = sizeof ctrlPart - 1;
    std::memcpy(out, ctrlPart, n);
    n += scsi_bytes::putHex(out + n, m_CtrlId);
    std::memcpy(out + n, devicePart, sizeof devicePart - 1);
    n += sizeof devicePart - 1;
    n += scsi_bytes::putHex(out + n, m_DeviceId);
    return n;
}

const std::string& FWKDevice::getstrEnumId() const
{
    if (m_strEnumId.empty() && m_hasIdentity) {
        char text[ENUM_ID_MAX];
        m_strEnumId.assign(text, putEnumId(text));
    }
    return m_strEnumId;
}

int FWKDevice::checkFamilySystemDep()
{
    m_UpdateStatus = STATUS_SUCCESS;
    return 0;
}

int FWKDevice::getMultipleDeviceDelay() { return 0; }
int FWKDevice::preUpdateActions() { return 0; }
int FWKDevice::postUpdateActions() { return 0; }

U16 FWKDevice::Hex2Dec(std::string text)
{
    std::istringstream in(text);
    U16 value = 0;
    in >> std::hex >> value;
    if (in.fail())
        return 0;
    return value;
}

std::string FWKDevice::toLowerCase(const std::string& text)
{
    m_DebugLog->Log("toLowerCase: begin\n");
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    m_DebugLog->Log("toLowerCase: begin\n");
    return out;
}

void FWKDevice::trim(std::string& text)
{
    std::string::size_type nul = text.find('\0');
    if (nul != std::string::npos)
        text.erase(nul);
    std::string::size_type last = text.find_last_not_of(' ');
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(' '));
}
