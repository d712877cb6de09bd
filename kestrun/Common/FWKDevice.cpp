/*
 * Holds the state common to all devices, with default update hooks and text helpers for
 * fixed-width fields. A device is built either with a controller and device id or as a template
 * without identity, and m_hasIdentity tells the two apart. The identity text is made from the two
 * ids when first asked for and then kept. Both trimming methods share one routine, so they agree
 * on where a text ends.
 */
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
    // The active test also avoids work: getstrEnumId builds and stores the text, which otherwise
    // waits until someone asks for it.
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

// Writes no terminating zero, so the caller must use the returned length and provide ENUM_ID_MAX
// characters. Each sizeof is reduced by one to leave out the literal's own zero byte.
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
    // The text is built once and then reused, so a later change of either id would not show in it.
    // A template object keeps returning the empty string.
    if (m_strEnumId.empty() && m_hasIdentity) {
        char text[ENUM_ID_MAX];
        m_strEnumId.assign(text, putEnumId(text));
    }
    return m_strEnumId;
}

// Asks nothing of the system and replaces whatever status was set before, including a
// STATUS_UNSPECIFIED left by a failed read.
int FWKDevice::checkFamilySystemDep()
{
    m_UpdateStatus = STATUS_SUCCESS;
    return 0;
}

int FWKDevice::getMultipleDeviceDelay() { return 0; }
int FWKDevice::preUpdateActions() { return 0; }
int FWKDevice::postUpdateActions() { return 0; }

// "1F" and "0x1F" both give 31, and reading stops at the first character that is not a hex digit,
// so "12zz" gives 18. Empty text, text without a leading number and values above FFFF give 0,
// which cannot be told from a real zero.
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
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    m_DebugLog->Log("toLowerCase: begin\n");
    return out;
}

namespace {

// Where the text of [begin, end) is once it is cut at the first NUL and
// stripped of the blanks at both ends.
void trimmedRange(const char*& begin, const char*& end)
{
    // The cut at the zero byte must come first, because blanks just before it only become trailing
    // blanks afterwards: "AB", a blank, a zero byte and "xx" give "AB".
    if (const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin)))
        end = static_cast<const char*>(nul);
    // Only the space character is removed; tabs and line ends stay. A field of blanks alone
    // shrinks to begin == end, and the second loop then has nothing to do.
    while (end != begin && end[-1] == ' ')
        --end;
    while (begin != end && *begin == ' ')
        ++begin;
}

}  // namespace

void FWKDevice::trim(std::string& text)
{
    const char* const data = text.data();
    const char* begin = data;
    const char* end = data + text.size();
    trimmedRange(begin, end);
    // The tail goes first because erasing the front would shift the position where it starts. For
    // two blanks, "AB" and two blanks, the cut at 4 is followed by removing the first 2
    // characters.
    text.erase(static_cast<size_t>(end - data));
    text.erase(0, static_cast<size_t>(begin - data));
}

// Trims inside the source field before copying, so the unwanted bytes never reach the string. The
// width bounds the search, so the field needs no terminating zero.
void FWKDevice::assignTrimmed(std::string& text, const char* field, size_t width)
{
    const char* begin = field;
    const char* end = field + width;
    trimmedRange(begin, end);
    text.assign(begin, end);
}
