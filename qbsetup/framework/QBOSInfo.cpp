/*
 * Keeps an operating system's version as four numbers and a vendor, and writes and compares them.
 * The default constructor fills major and minor from the kernel's release text, while the other
 * constructor takes a finished record. The version texts come from the stored numbers;
 * getKernelRelease alone goes back to the kernel and so can throw after construction.
 */
#include "qbsetup/framework/QBOSInfo.h"

#include "qbsetup/framework/QBException.h"
#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/platform/ProcessPlatform.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const char* const kernelUnknown = "Cannot get current OS version.";

std::string runningRelease()
{
    std::string release;
    if (!qbplatform::processPlatform().kernel().release(release))
        throw QBException(0, kernelUnknown);
    return release;
}

std::string intText(int value)
{
    // Room enough for a 32-bit value, which needs at most 11 characters and the NUL.
    char text[32];
    intToText(value, text, 10);
    return text;
}

}  // namespace

float QBOSInfo::narrowMajor(double majorVersion)
{
    // A NaN fails both tests and reaches the cast, which keeps it a NaN.
    if (majorVersion > FLT_MAX)
        return HUGE_VALF;
    if (majorVersion < -FLT_MAX)
        return -HUGE_VALF;
    return static_cast<float>(majorVersion);
}

std::string QBOSInfo::majorText(double majorVersion)
{
    // The largest float has 39 digits before the point, so sign, point and one decimal fit as
    // well.
    char text[64];
    floatToText(narrowMajor(majorVersion), text, 10);
    return text;
}

QBOSInfo::QBOSInfo()
{
    // The record has no initial values of its own. The release text gives no service pack and may
    // lack a minor version, so these zeros can remain; vendor and architecture stay empty.
    m_osVersion.majorVersion = 0.0;
    m_osVersion.minorVersion = 0;
    m_osVersion.servicePackMajor = 0;
    m_osVersion.servicePackMinor = 0;

    const std::string release = runningRelease();
    // The major version stops at the second "."; the minor version is the
    // number right after it.
    std::size_t stop = release.size();
    int dots = 0;
    for (std::size_t i = 0; i < release.size(); ++i) {
        // For "2.6.7-x" the second "." is at index 3, so the major text is "2.6", and strtol reads
        // 7 and stops at the "-". With no second "." the whole text is the major version.
        if (release[i] == '.' && ++dots == 2) {
            stop = i;
            break;
        }
    }
    const std::string major = release.substr(0, stop);
    m_osVersion.majorVersion = std::strtod(major.c_str(), nullptr);
    // If nothing follows the second ".", strtol meets the terminating NUL and gives 0.
    if (stop < release.size())
        m_osVersion.minorVersion = static_cast<std::int32_t>(std::strtol(release.c_str() + stop + 1, nullptr, 10));
}

QBOSInfo::QBOSInfo(const QBOSVersion& version) : m_osVersion(version) {}

QBOSInfo::QBOSInfo(const QBOSInfo& other) : m_osArch(other.m_osArch), m_osVersion(other.m_osVersion) {}

QBOSInfo& QBOSInfo::operator=(const QBOSInfo& other)
{
    if (this != &other) {
        m_osVersion = other.m_osVersion;
        m_osArch = other.m_osArch;
    }
    return *this;
}

QBOSInfo::~QBOSInfo() {}

QBUString QBOSInfo::getEdition() const { return QBUString(L"na"); }

QBVersionString QBOSInfo::getVersion() const
{
    // Major 2.6 and minor 7 are joined as "2.6.7".
    const std::string text = majorText(m_osVersion.majorVersion) + "." + intText(m_osVersion.minorVersion);
    return QBVersionString(text.c_str());
}

QBVersionString QBOSInfo::getServicePackVersion() const
{
    const std::string text = intText(m_osVersion.servicePackMajor) + "." + intText(m_osVersion.servicePackMinor);
    return QBVersionString(text.c_str());
}

QBString QBOSInfo::getFullVersion() const
{
    const std::string text = std::string(getVersion().c_str()) + "." + getServicePackVersion().c_str();
    return QBString(text);
}

QBVersionString QBOSInfo::getKernelRelease() const { return QBVersionString(runningRelease().c_str()); }

bool QBOSInfo::compareTo(const QBOSInfo& other, int relation) const
{
    // Two objects without a vendor count as the same vendor.
    if (m_osVersion.osVendor != other.m_osVersion.osVendor)
        return false;

    const QBOSVersion& a = m_osVersion;
    const QBOSVersion& b = other.m_osVersion;
    // The relations are not each other's opposites. With major 2.6 and service pack 0.0 on both
    // sides, minor 7 against 9 is neither Equal, Less nor Greater, yet LessOrEqual holds, because
    // the equal numbers fail the strict tests.
    switch (relation) {
    case Equal:
        // Majors are compared as written, so 2.61 and 2.62 are equal here, both being "2.6"; the
        // ordering relations below use the full doubles.
        return majorText(a.majorVersion) == majorText(b.majorVersion) && a.minorVersion == b.minorVersion &&
               a.servicePackMajor == b.servicePackMajor && a.servicePackMinor == b.servicePackMinor;
    case Less:
        return b.majorVersion > a.majorVersion && a.minorVersion < b.minorVersion &&
               a.servicePackMajor < b.servicePackMajor && a.servicePackMinor < b.servicePackMinor;
    case LessOrEqual:
        return b.majorVersion >= a.majorVersion && a.minorVersion <= b.minorVersion &&
               a.servicePackMajor <= b.servicePackMajor && a.servicePackMinor <= b.servicePackMinor;
    case Greater:
        return a.majorVersion > b.majorVersion && a.minorVersion > b.minorVersion &&
               a.servicePackMajor > b.servicePackMajor && a.servicePackMinor > b.servicePackMinor;
    case GreaterOrEqual:
        return a.majorVersion >= b.majorVersion && a.minorVersion >= b.minorVersion &&
               a.servicePackMajor >= b.servicePackMajor && a.servicePackMinor >= b.servicePackMinor;
    default:
        return false;
    }
}
