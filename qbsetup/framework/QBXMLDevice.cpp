/*
 * Turns a Device element into text and back, and reports on the device held. Values are kept as
 * text, the identifiers in hexadecimal and the bus, device and function numbers in decimal, and
 * readNumber converts them when a getter asks. Writing leaves out numbers that the write rules do
 * not count as numeric. The messages and the validation type are gathered from the device's status
 * and its validations.
 */
#include "qbsetup/framework/QBXMLDevice.h"

#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLElementWriter.h"
#include "qbsetup/framework/QBXMLReading.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

const wchar_t* const deviceName = L"Device";

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

// What the write rules call a number: the value read as hexadecimal is zero
// or more (an empty text reads as -1). One to seven hexadecimal digits and
// nothing else always read so; any other text is read in full.
bool numeric(const QBXMLAttribute& attribute)
{
    const std::wstring& value = attribute.value().str();
    // Seven digits reach at most FFFFFFF, 268435455, which fits a positive 32-bit int; an eighth
    // could touch the sign, so longer texts go to hexToInt.
    if (!value.empty() && value.length() <= 7) {
        bool digits = true;
        for (wchar_t c : value)
            digits = digits && isHexDigit(c);
        if (digits)
            return true;
    }
    return hexToInt(attribute.value()) >= 0;
}

// The value read as a number of the given base, -1 when no digit starts
// it. Values beyond 32 bits saturate instead of being undefined; a
// hexadecimal text of eight F digits reads as -1.
int readNumber(const QBXMLAttribute& attribute, int base)
{
    const NarrowText narrow(attribute.value().str());
    const char* start = narrow.c_str();
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an older ERANGE would spoil the test
    // below.
    errno = 0;
    if (base == 16) {
        const unsigned long value = std::strtoul(start, &end, 16);
        if (end == start)
            return -1;
        // Where long has 64 bits, "100000000" converts without an error and only the comparison
        // with UINT_MAX catches it; where long has 32 bits, ERANGE does.
        if (errno == ERANGE || value > UINT_MAX)
            return -1;
        return static_cast<int>(static_cast<unsigned int>(value));
    }
    const long value = std::strtol(start, &end, 10);
    if (end == start)
        return -1;
    // strtol stops at the limits of long, which may be wider than int: "3000000000" becomes
    // 2147483647 here.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The numeric attributes a new device starts with, made once: copying them
// costs less than formatting them for every device.
struct StartingNumbers {
    QBXMLAttribute vendorID{"vendorID", 0};
    QBXMLAttribute deviceID{"deviceID", 0};
    QBXMLAttribute subVendorID{"subVendorID", 0};
    QBXMLAttribute subDeviceID{"subDeviceID", 0};
    // An int zero is formatted as hexadecimal, but its text "0000" reads the same in decimal, so
    // bus, device and function can start this way too.
    QBXMLAttribute bus{"bus", 0};
    QBXMLAttribute device{"device", 0};
    QBXMLAttribute function{"function", 0};
};

const StartingNumbers& startingNumbers()
{
    static const StartingNumbers numbers;
    return numbers;
}

}  // namespace

// The zeros count as numeric, so a device made this way writes all seven numbers, while
// componentID and enum stay empty and are left out.
QBXMLDevice::QBXMLDevice()
    : m_elementName(deviceName),
      m_vendorID(startingNumbers().vendorID),
      m_deviceID(startingNumbers().deviceID),
      m_subVendorID(startingNumbers().subVendorID),
      m_subDeviceID(startingNumbers().subDeviceID),
      m_componentID("componentID"),
      m_display("display"),
      m_enum("enum"),
      m_bus(startingNumbers().bus),
      m_device(startingNumbers().device),
      m_function(startingNumbers().function)
{
}

// Both vendor identifiers come before both device identifiers; all are int, so swapped arguments
// compile unnoticed. A null display is held as the empty text.
QBXMLDevice::QBXMLDevice(const char* display, int vendorID, int subVendorID, int deviceID, int subDeviceID,
                         int bus, int device, int function)
    : QBXMLDevice()
{
    m_display.setValue(QBUString(display ? display : ""));
    m_vendorID.setValue(QBUString(vendorID));
    m_subVendorID.setValue(QBUString(subVendorID));
    m_deviceID.setValue(QBUString(deviceID));
    m_subDeviceID.setValue(QBUString(subDeviceID));
    // The flag chooses decimal text: bus 16 is held as "0016", where vendorID 16 is held as
    // "0010".
    m_bus.setValue(QBUString(bus, true));
    m_device.setValue(QBUString(device, true));
    m_function.setValue(QBUString(function, true));
}

QBXMLDevice::QBXMLDevice(const char* display, const char* componentID) : QBXMLDevice()
{
    // Held as "FFFFFFFF". The hexadecimal getters turn that back into -1, and the decimal ones
    // give -1 because F starts no decimal number.
    const QBUString none(-1);
    m_vendorID.setValue(none);
    m_deviceID.setValue(none);
    m_subVendorID.setValue(none);
    m_subDeviceID.setValue(none);
    m_bus.setValue(none);
    m_device.setValue(none);
    m_function.setValue(none);
    m_display.setValue(QBUString(display ? display : ""));
    m_componentID.setValue(QBUString(componentID ? componentID : ""));
}

// Leaves every value empty, so that an attribute the text lacks does not show up as "0000".
QBXMLDevice::QBXMLDevice(ForReading)
    : m_elementName(deviceName),
      m_vendorID("vendorID"),
      m_deviceID("deviceID"),
      m_subVendorID("subVendorID"),
      m_subDeviceID("subDeviceID"),
      m_componentID("componentID"),
      m_display("display"),
      m_enum("enum"),
      m_bus("bus"),
      m_device("device"),
      m_function("function")
{
}

QBXMLDevice::QBXMLDevice(const QBUString& text) : QBXMLDevice(ForReading()) { fromXML(text); }

QBXMLDevice::~QBXMLDevice() {}

QBUString QBXMLDevice::toXML() const { return writtenText(*this); }

void QBXMLDevice::appendXML(std::wstring& out) const
{
    QBXMLElementWriter element(out, m_elementName);
    element.attribute(m_componentID);
    // The four identifiers stand or fall together: if one is empty, none is written, and neither
    // are bus, device and function.
    if (numeric(m_vendorID) && numeric(m_deviceID) && numeric(m_subVendorID) && numeric(m_subDeviceID)) {
        element.attribute(m_vendorID);
        element.attribute(m_deviceID);
        element.attribute(m_subDeviceID);
        element.attribute(m_subVendorID);
        // Decimal text passes the hexadecimal test, since decimal digits are hexadecimal digits
        // too; only the sign of the result counts.
        if (numeric(m_bus))
            element.attribute(m_bus);
        if (numeric(m_device))
            element.attribute(m_device);
        if (numeric(m_function))
            element.attribute(m_function);
    }
    // Outside the group above, so a device without numeric identifiers can still write its enum.
    if (numeric(m_enum))
        element.attribute(m_enum);
    element.attribute(m_display);
    for (const QBXMLApplication& application : m_applications)
        application.appendXML(element.child());
    for (const QBXMLValidation& validation : m_validations)
        validation.appendXML(element.child());
    m_status.appendXML(element.child());
    element.finish();
}

std::size_t QBXMLDevice::lengthHint() const
{
    std::size_t length = 2 * m_elementName.length() + 5 + m_status.lengthHint();
    for (const QBXMLAttribute* attribute : {&m_componentID, &m_vendorID, &m_deviceID, &m_subDeviceID, &m_subVendorID,
                                            &m_bus, &m_device, &m_function, &m_enum, &m_display})
        length += attribute->lengthHint();
    for (const QBXMLApplication& application : m_applications)
        length += application.lengthHint();
    for (const QBXMLValidation& validation : m_validations)
        length += validation.lengthHint();
    return length;
}

void QBXMLDevice::fromXML(const QBUString& text) { readFrom(text.str()); }

void QBXMLDevice::readFrom(std::wstring_view text) { qbxml::readMarking(*this, text); }

void QBXMLDevice::readFrom(const qbxml::MarkedText& text)
{
    m_elementName = deviceName;
    static const std::wstring_view names[] = {L"display",     L"componentID", L"vendorID", L"subVendorID",
                                              L"deviceID",    L"subDeviceID", L"enum",     L"bus",
                                              L"device",      L"function"};
    // Follows the order of names, entry by entry; the two lists have to change together.
    QBXMLAttribute* const attributes[] = {&m_display,  &m_componentID, &m_vendorID, &m_subVendorID, &m_deviceID,
                                          &m_subDeviceID, &m_enum,     &m_bus,      &m_device,      &m_function};
    qbxml::readAttributes(qbxml::ElementList(text, deviceName), names, attributes);

    qbxml::appendElements(m_validations, text, L"Validation");
    qbxml::appendElements(m_applications, text, L"Application");
    qbxml::readLastStatus(m_status, text);
}

int QBXMLDevice::getVendorID() const { return readNumber(m_vendorID, 16); }
int QBXMLDevice::getDeviceID() const { return readNumber(m_deviceID, 16); }
int QBXMLDevice::getSubVendorID() const { return readNumber(m_subVendorID, 16); }
int QBXMLDevice::getSubDeviceID() const { return readNumber(m_subDeviceID, 16); }
// Base 10 matches how the constructors write these three: "0016" gives 16, where base 16 would
// give 22.
int QBXMLDevice::getBus() const { return readNumber(m_bus, 10); }
int QBXMLDevice::getDevice() const { return readNumber(m_device, 10); }
int QBXMLDevice::getFunction() const { return readNumber(m_function, 10); }

QBUString QBXMLDevice::getMessages() const
{
    std::wstring text;
    appendMessages(text);
    return QBUString(std::move(text));
}

void QBXMLDevice::appendMessages(std::wstring& out) const
{
    m_status.appendMessages(out);
    out += L'\n';
    for (const QBXMLValidation& validation : m_validations)
        validation.appendMessages(out);
}

std::vector<QBUString> QBXMLDevice::getMessageList() const
{
    std::vector<QBUString> list = m_status.getMessageList();
    for (const QBXMLValidation& validation : m_validations) {
        const std::vector<QBUString> messages = validation.getMessageList();
        list.insert(list.end(), messages.begin(), messages.end());
    }
    return list;
}

// A status result other than "true" or empty makes the device "hard" without a look at its
// validations. Otherwise the type comes from the validations, and with none of them the status
// result itself is returned.
QBUString QBXMLDevice::getValidationType() const
{
    static const QBUString hard(L"hard");
    static const QBUString passed(L"true");
    QBUString verdict = m_status.result();
    verdict.setCompareMode(QBString::CaseInsensitive);
    bool anyHard = false;
    if (verdict == passed || verdict.empty()) {
        for (const QBXMLValidation& validation : m_validations) {
            verdict = validation.type();
            if (verdict == hard)
                anyHard = true;
        }
    } else {
        verdict = hard;
    }
    // The loop overwrites the verdict each time, so the last type would win; the flag keeps an
    // earlier "hard", as with the types "hard" then "other".
    if (anyHard)
        verdict = hard;
    return verdict;
}
