// Keeps the HAL daemon away from the controller's partitions while the
// client lives: a policy file copied in at construction, removed at
// teardown, the daemon restarted each time.
#include "repository/secureTelmo.h"

#include "repository/HostCommands.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const char c_FdiDir[] = "/usr/share/hal/fdi/"; // RHatFdiDir

struct Policy {
    const char* file;
    const char* installDir;   // as the copy names it
    const char* uninstallDir; // as the removal names it
    bool removeLinks;         // the host leaves partition links behind
};

const Policy c_Rhel4 = {"10-ignore-secupd-rhel4.fdi", "95userpolicy/", "95userpolicy/", false};
const Policy c_Default = {"10-ignore-secupd.fdi", "policy/20thirdparty", "policy/20thirdparty/", false};
const Policy c_DefaultLinks = {"10-ignore-secupd.fdi", "policy/20thirdparty", "policy/20thirdparty/", true};

const Policy* policyFor(LinuxOSType os)
{
    switch (os) {
    case REDHAT4:
        return &c_Rhel4;
    case REDHAT5:
    case ESX4:
        return &c_DefaultLinks;
    case SUSE10:
    case SUSE11:
    case XENSERVER:
        return &c_Default;
    default:
        return nullptr;
    }
}

// Output discarded by descriptor; only a command that cannot be started
// counts as failed.
bool started(platform::Platform& host, const std::vector<std::string>& argv)
{
    platform::ProcessOptions quiet;
    quiet.stdoutToNull = true;
    quiet.stderrToNull = true;
    return host.processes().run(argv, quiet) != platform::kNotStarted;
}

bool restartDaemon(platform::Platform& host)
{
    if (!started(host, {"killall", "-9", "hald"})) {
        TELMO_LOG("failed to stop the haldaemon");
        return false;
    }
    if (!started(host, {"/etc/init.d/haldaemon", "start"})) {
        TELMO_LOG("failed to start the haldaemon");
        return false;
    }
    return true;
}

} // namespace

bool secureTelmo::udevhalInstall()
{
    return guarded(TELMO_SITE, false, [&] {
        if (m_osType == ESX)
            TELMO_LOG("VMware ESX Server 3");
        if (const Policy* policy = policyFor(m_osType)) {
            if (!started(m_platform, {"cp", "-rf", policy->file, std::string(c_FdiDir) + policy->installDir})) {
                TELMO_LOG("copying fdi file failed");
                return false;
            }
            if (!restartDaemon(m_platform))
                return false;
        }
        TELMO_LOG("Udev and Hal successfully Installed");
        return true;
    });
}

bool secureTelmo::udevhalUninstall()
{
    return guarded(TELMO_SITE, false, [&] {
        if (const Policy* policy = policyFor(m_osType)) {
            if (!started(m_platform, {"rm", "-rf", std::string(c_FdiDir) + policy->uninstallDir + policy->file})) {
                TELMO_LOG("removing fdi file failed");
                return false;
            }
            if (!restartDaemon(m_platform))
                return false;
            if (policy->removeLinks) {
                TELMO_LOG("removing link ");
                if (m_host.removePartitionLinks() == -1) {
                    TELMO_LOG("removing link failed");
                    return false;
                }
            }
        }
        TELMO_LOG("Udev and Hal successfully Uninstalled");
        return true;
    });
}
