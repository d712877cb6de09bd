/*
 * Reads an operating-system element's attributes into the object's fields and writes an element
 * for the running system. The two directions use different sources: fromXML fills the held fields,
 * while toXML uses those fields only to decide whether to write and then takes its values from a
 * newly made QBOSInfo.
 */
#include "qbsetup/framework/QBXMLOSInfo.h"

#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <vector>

namespace {

const char* const elementName = "OperatingSystem";

QBUString intValue(int value)
{
    // A 32-bit value needs at most 11 characters with its sign, as in -2147483648, plus the
    // terminator.
    char text[32];
    intToText(value, text, 10);
    return QBUString(text);
}

}  // namespace

QBXMLOSInfo::QBXMLOSInfo() : m_display("display") {}

QBXMLOSInfo::~QBXMLOSInfo() {}

void QBXMLOSInfo::clear()
{
    // These four values together are what toXML tests for; vendor, architecture and display name
    // keep what they held.
    m_osVersion.majorVersion = -1.0;
    m_osVersion.minorVersion = -1;
    m_osVersion.servicePackMajor = -1;
    m_osVersion.servicePackMinor = -1;
}

QBUString QBXMLOSInfo::toXML() const
{
    // One field off its mark is enough to write: major -1.0 with minor 0 still gives an element.
    if (m_osVersion.majorVersion < 0.0 && m_osVersion.minorVersion == -1 && m_osVersion.servicePackMajor == -1 &&
        m_osVersion.servicePackMinor == -1)
        return QBUString();

    // Must live until the end of the method, since the version record may refer into it.
    const QBOSInfo running;
    const QBOSVersion& version = running.getVersionRecord();

    std::vector<QBXMLAttribute> attributes;
    attributes.push_back(QBXMLAttribute("osVendor"));
    attributes.back().setValue(version.osVendor);
    attributes.push_back(QBXMLAttribute("osArch"));
    attributes.back().setValue(running.getArchitecture());
    attributes.push_back(QBXMLAttribute("majorVersion"));
    attributes.back().setValue(QBUString(majorText(version.majorVersion)));
    attributes.push_back(QBXMLAttribute("minorVersion"));
    attributes.back().setValue(intValue(version.minorVersion));
    attributes.push_back(QBXMLAttribute("spMajorVersion"));
    attributes.back().setValue(intValue(version.servicePackMajor));
    attributes.push_back(QBXMLAttribute("spMinorVersion"));
    attributes.back().setValue(intValue(version.servicePackMinor));
    return QBXMLObject::buildElement(QBUString(elementName), attributes, QBUString());
}

void QBXMLOSInfo::fromXML(const QBUString& text)
{
    QBXMLObject element;
    element.setText(text);
    const QBString name(elementName);
    // An empty value reads as 0 and not -1, so toXML still writes after reading an element without
    // version numbers.
    m_osVersion.majorVersion = element.getAttributeFloat(name, QBString("majorVersion"));
    m_osVersion.minorVersion = element.getAttributeInt(name, QBString("minorVersion"));
    m_osVersion.servicePackMajor = element.getAttributeInt(name, QBString("spMajorVersion"));
    m_osVersion.servicePackMinor = element.getAttributeInt(name, QBString("spMinorVersion"));
    m_osVersion.osVendor = QBUString(element.getAttribute(name, QBString("osVendor")).str());
    m_display.setValue(QBUString(element.getAttribute(name, QBString("display")).str()));
    m_osArch = QBUString(element.getAttribute(name, QBString("osArch")).str());
    if (m_osArch.empty())
        m_osArch = QBUString(L"na");
}
