// The repository client's host OS detection, on the classifier the StoreLib
// talker uses too.
#include "repository/secureTelmo.h"

#include "kestrun/Platform/HostOSDetection.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

namespace {

// Only RZN looks at the source: Qrk gives the QRK text and any other source the WQX text. A code
// without a case gives an empty string.
const char* foundText(int code, hostos::Classification::Source source)
{
    switch (code) {
    case ESX:
        return "getLinuxOSVer: ESX 3 Found";
    case ESX4:
        return "getLinuxOSVer: ESX 4 Found";
    case REDHAT4:
        return "getLinuxOSVer REDHAT 4 found";
    case REDHAT5:
        return "getLinuxOSVer REDHAT 5 found";
    case REDHAT6:
        return "getLinuxOSVer REDHAT 6 found";
    case XENSERVER:
        return "getLinuxOSVer Xenserver found";
    case RZN_NEW:
        return "getLinuxOSVer: NEW RZN(WQX) Found";
    case SUSE9:
        return "getLinuxOSVer: SLES 9 Found";
    case SUSE10:
        return "getLinuxOSVer: SLES 10 Found";
    case SUSE11:
        return "getLinuxOSVer: SLES 11 Found";
    case RZN:
        return source == hostos::Classification::Qrk ? "getLinuxOSVer: RZN(QRK) Found"
                                                      : "getLinuxOSVer: RZN(WQX) Found";
    default:
        return "";
    }
}

} // namespace

// Returns true exactly when m_osType holds a recognised system. Failed paths leave it at
// LINUX_OS_UNKNOWN, so a later call classifies again.
bool secureTelmo::getLinuxOSVer()
{
    return guarded(TELMO_SITE, false, [&] {
        // A system found earlier is kept: later calls return here without changing the user id or
        // reading the release files.
        if (m_osType != LINUX_OS_UNKNOWN) {
            TELMO_LOG("getLinuxOSVer OS Version previously set");
            return true;
        }
        // Must come before the release files are read; a nonzero result ends the detection with
        // nothing stored.
        if (m_platform.privileges().setUserId(0) != 0) {
            TELMO_LOG("getLinuxOSVer:user is not root");
            return false;
        }
        const hostos::Classification found = hostos::classifyReleaseFiles(m_platform.files());
        // Only logged. The code decides what follows, so this flag alone neither sets a system nor
        // ends the detection.
        if (found.unrecognisedVMware)
            TELMO_LOG("getLinuxOSVer: Unrecognized VMWare Found");
        if (found.code != LINUX_OS_UNKNOWN) {
            m_osType = static_cast<LinuxOSType>(found.code);
            TELMO_LOG(foundText(found.code, found.source));
            return true;
        }
        // Reached only without a code. This path returns before storeErrorInfo, so
        // VRIM_UNSUPPORTEDOS is recorded only when no unrecognised Red Hat or SLES release was
        // reported either.
        if (found.unrecognisedRelease) {
            TELMO_LOG(found.source == hostos::Classification::RedHat ? "getLinuxOSVer: Unrecognized Redhat Found"
                                                                      : "getLinuxOSVer: Unrecognized SLES Found");
            return false;
        }
        storeErrorInfo(VRIM_UNSUPPORTEDOS);
        TELMO_LOG("getLinuxOSVer: Unsupported OS");
        return false;
    });
}
