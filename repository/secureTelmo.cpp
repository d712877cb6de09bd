/*
 * Brings the repository client up, takes it down and keeps its last error. Construction loads the
 * IPMI library and reads the controller type; secureTelmoInit then opens a session, reads the
 * partition catalogue and marks the client ready. The destructor ends the session, carries out a
 * restart requested through setRestart, and only afterwards unloads the library. Errors share a
 * single byte, so a later code replaces an earlier one.
 */
#include "repository/secureTelmo.h"

#include "repository/IPMITransport.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include <cstring>
#include <iomanip>
#include <sstream>
#include <sys/stat.h>

// Global to the program and set again by each construction, so the client made last decides its
// value.
uint8_t BenchFlag = 0;

namespace {

const char c_DebugMarker[] = "vrimdebuglog";
const char c_BenchMarker[] = "benchtest";
const char c_LogFilePath[] = "VRIM_DBG.log";

// Any failure of stat counts as absent, and a directory of that name counts as present.
bool fileExists(platform::Files& files, const char* path)
{
    struct stat64 st;
    return files.stat(path, st) == 0;
}

} // namespace

unsigned secureTelmo::cm_sleep(unsigned seconds)
{
    m_platform.clock().sleepSeconds(seconds);
    return seconds;
}

// Reading stops at the first character that is not a hex digit: "1F" gives 31 and "12xz" gives 18.
// A number too large for int, such as "FFFFFFFF", gives 0.
int Ascii2Hex(const std::string& text)
{
    std::istringstream in(text);
    int value = 0;
    if (!(in >> std::hex >> value))
        return 0;
    return value;
}

// A failed set-up does not throw; it shows in isReady and the stored code. The object then still
// exists, so its destructor runs in full.
secureTelmo::secureTelmo(platform::Platform& platform)
    : m_copyState(0), m_lastError(VRIM_OK_CODE), m_accessState(0), m_telmoType(noTelmoPresent), m_entryOrder(1),
      m_osType(LINUX_OS_UNKNOWN), m_restart(0), m_ready(0), m_platform(platform), m_host(platform)
{
    // The initialiser list leaves m_session unset, and the destructor decides by its handle
    // whether to end a session.
    clearSession();
    if (fileExists(m_platform.files(), c_DebugMarker) && telmolog::open(c_LogFilePath))
        TELMO_LOG("Debug message logging started.");
    BenchFlag = fileExists(m_platform.files(), c_BenchMarker) ? 1 : 0;

    if (!secureTelmoInitIPMI()) {
        TELMO_LOG("VRIM Library initialization failed");
        return;
    }
    storeErr(VRIM_OK_CODE);
    getLinuxOSVer();
    if (m_osType == LINUX_OS_UNKNOWN)
        TELMO_LOG("Unsupported OS");
    if (!udevhalInstall())
        TELMO_LOG("Udev and Hal Installation failed");
}

bool secureTelmo::secureTelmoInitIPMI()
{
    m_ready = 1;
    const int outcome = InstallIPMI();
    if (outcome != 0) {
        TELMO_LOG("loadWexoLib failed");
        m_ready = 0;
        // Outcome 3 means the library is absent; any other nonzero outcome, such as 1, is stored
        // as an installation error.
        storeErr(outcome == 3 ? VRIM_WEXONOTPRES : VRIM_WEXOINSTALLERROR);
        return false;
    }
    m_telmoType = static_cast<etelmoSupport>(GetTelmoType());
    return true;
}

bool secureTelmo::secureTelmoInit()
{
    return guarded(TELMO_SITE, false, [&] {
        // Construction may have set the flag to 1. Clearing it first means that an early return or
        // an exception leaves the client not ready.
        m_ready = 0;
        getLinuxOSVer();
        if (m_osType == LINUX_OS_UNKNOWN) {
            TELMO_LOG("Unsupported OS");
            return false;
        }
        m_telmoType = static_cast<etelmoSupport>(GetTelmoType());
        if (m_telmoType == noTelmoPresent)
            return false;
        if (!IsTelmoEnabled()) {
            TELMO_LOG("Telmo is disabled.");
            storeErr(VRIM_TELMO_DISABLED);
            return false;
        }
        if (!BeginTelmoSession(TELMO_SESSION_TIMEOUT)) {
            TELMO_LOG("Begin Telmo Session Failed.");
            return false;
        }
        std::ostringstream line;
        // Logs the low byte first: handle 0x1234 appears as (34, 12).
        line << "Telmo Session Handle(" << std::hex << (m_session.handle & 0xFF) << ", " << (m_session.handle >> 8)
             << ")";
        TELMO_LOG(line.str());
        getPartInfo(getPartIndexInfo());
        DetachAll();
        m_ready = 1;
        return true;
    });
}

secureTelmo::~secureTelmo()
{
    // Teardown never fails: each step is logged and the next one runs.
    try {
        m_copyEntries.clear();
        if (m_session.handle != 0 && !EndTelmoSession())
            TELMO_LOG("EndTelmoSession failed");
        // Done even if ending the session failed, so the old handle is not carried into the
        // restart below.
        clearSession();

        if (m_restart != 0) {
            if (m_telmoType == TelmoLite || m_telmoType == Liter) {
                cm_sleep(60);
                TELMO_LOG("TELMO Lite/Liter NOT resetting Qorva");
            } else {
                rstQorva();
                cm_sleep(60);
                bool back = false;
                // Opening a session is the test that the controller is back. Each failed attempt
                // waits 10 seconds, so 24 of them add 240 seconds to the 60 already slept. A
                // session that opens is ended at once and followed by another 60 seconds.
                for (int attempt = 0; attempt < 24 && !back; ++attempt) {
                    if (BeginTelmoSession(60)) {
                        EndTelmoSession();
                        cm_sleep(60);
                        back = true;
                    } else {
                        cm_sleep(10);
                    }
                }
                if (!back)
                    TELMO_LOG("Reboot wait timeout reached");
                clearSession();
            }
        }

        if (UnInstallIPMI() != 0)
            TELMO_LOG("UnInstallIPMI failed");
        if (!udevhalUninstall())
            TELMO_LOG("Udev and Hal Uninstallation failed");
    } catch (...) {
        TELMO_LOG("VRIM internal error");
    }
    // Closed last, so that every step above can still log.
    telmolog::close();
}

// Clearing raw bytes is valid only while sessionHandle holds plain integers; a member such as a
// string would break it.
void secureTelmo::clearSession() { std::memset(&m_session, 0, sizeof m_session); }

// Only records the wish; the destructor acts on it. Returning the object lets calls be chained.
secureTelmo& secureTelmo::setRestart()
{
    m_restart = 1;
    return *this;
}

void secureTelmo::storeErr(uint8_t code) { m_lastError = code; }
void secureTelmo::storeErrorInfo(uint8_t code) { m_lastError = code; }
uint8_t secureTelmo::getVRIMError() const { return m_lastError; }

uint8_t secureTelmo::getVRIMError(const secureTelmo* client)
{
    if (!client) {
        TELMO_LOG("secureTelmo object does not exist");
        return VRIM_NOINSTANCE;
    }
    return client->getVRIMError();
}

// The cast drops what the left shift pushes above 16 bits: 0x1234 becomes 0x123412, then 0x3412.
uint16_t secureTelmo::swapBytes(uint16_t value) { return static_cast<uint16_t>(value << 8 | value >> 8); }

// Called from the catch block of guarded, it logs at the failing operation's site. Null lines are
// skipped: UpdateTWL sets only the second, so its own line follows the internal error.
void secureTelmo::reportInternalError(const telmolog::Site& site, const FailureLines& lines)
{
    if (lines.before)
        logTelmoMsg(site, lines.before);
    logTelmoMsg(site, "VRIM internal error");
    storeErr(VRIM_INTERROR);
    if (lines.after)
        logTelmoMsg(site, lines.after);
}
