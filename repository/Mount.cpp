// The host side of an attached partition: a device link named after its
// label, a mount under /tmp (read-only for catalogue partitions, read-write
// for the drop box), and the way back.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/HostCommands.h"
#include "repository/TelmoLog.h"

namespace {

const char c_PartDir[] = "/tmp/";            // RHatPartDir
const char c_StatSecTlmDev[] = "/dev/sectlmupd-";
const char c_DropCaches[] = "/proc/sys/vm/drop_caches";
const unsigned c_MountAttempts = 60;

int discoveryMethod(LinuxOSType os)
{
    switch (os) {
    case ESX:
        return 1;
    case ESX4:
        return 2;
    case RZN_NEW:
        return 3;
    default:
        return 0;
    }
}

// Removes a mount directory this client made, and nothing that took its
// place.
void removeMountDirectory(hostcmd::Host& host, const std::string& dir)
{
    if (host.mountDirectory(dir) == hostcmd::MountDirectory::Trusted)
        host.runQuiet({"rm", "-rf", dir});
}

} // namespace

void secureTelmo::dropCaches(bool thenLoad)
{
    m_host.runQuiet({"sync"});
    m_host.appendToKernelFile(c_DropCaches, "0\n");
    if (thenLoad)
        m_host.appendToKernelFile(c_DropCaches, "1\n");
}

bool secureTelmo::mountPartition(const std::string& label, bool dropBox)
{
    TELMO_LOG(dropBox ? "mountDynPartition" : "mountStatPartition");
    const std::string disk = getDeviceNode(label, dropBox ? 0 : 1, discoveryMethod(m_osType));
    if (disk.empty()) {
        TELMO_LOG("Correct Volume Label not found.  Partition Not Mounted");
        return false;
    }
    const std::string dir = c_PartDir + label;
    const std::string link = c_StatSecTlmDev + label;
    const std::string node = "/dev/" + disk + (dropBox ? "" : "1");

    TELMO_LOG("Creating directory mkdir -p " + dir);
    // The directory is shared ground under /tmp: it is used only when it is
    // a real directory of the mount owner that nobody else can write to.
    if (m_host.runQuiet({"mkdir", "-p", dir}) != 0 || !m_host.trustedDirectory(dir)) {
        TELMO_LOG("mkdir failed");
        return false;
    }
    TELMO_LOG("Directory Created");

    TELMO_LOG("Creating Link ln -sf " + node + " " + link);
    if (m_host.runQuiet({"ln", "-sf", node, link}) != 0) {
        TELMO_LOG("Link creation failed");
        removeMountDirectory(m_host, dir);
        return false;
    }
    TELMO_LOG("Link created");

    if (m_osType != ESX) {
        TELMO_LOG("Invalidating Linux FS Caching");
        dropCaches(true);
        TELMO_LOG("Invalidating Linux FS Caching done");
    }

    TELMO_LOG("Mounting partition " + link + " on " + dir);
    const std::string options = dropBox ? "shortname=mixed,rw" : "shortname=mixed,ro";
    TELMO_LOG("mount -t vfat -o" + options + " " + link + " " + dir);
    bool mounted = false;
    for (unsigned attempt = 0; attempt < c_MountAttempts && !mounted; ++attempt) {
        cm_sleep(1);
        mounted = m_host.runQuiet({"mount", "-t", "vfat", "-o" + options, link, dir}) == 0;
        if (!mounted)
            TELMO_LOG("Mount Failed. Re-trying");
    }
    if (!mounted) {
        TELMO_LOG("mount failed");
        if (m_osType != ESX)
            dropCaches(false);
        removeMountDirectory(m_host, dir);
        m_host.runQuiet({"rm", "-f", link});
        return false;
    }
    TELMO_LOG(dropBox ? "Dynamic Partition Mounted" : "Partition Mounted");
    m_lastDynLabel = link;
    return true;
}

bool secureTelmo::unmountPartition(const std::string& label, bool dropBox)
{
    TELMO_LOG(dropBox ? "-- umountDynPartition Entry" : "-- umountStatPartition Entry");
    if (!getLinuxOSVer())
        return false;
    const std::string dir = c_PartDir + label;
    // umount follows a link and /tmp is everybody's: what stands at the
    // mount directory is unmounted and removed only when it passes the
    // check the mount made. Anything else is left alone and counts as not
    // mounted; where nothing stands there is nothing to do.
    switch (m_host.mountDirectory(dir)) {
    case hostcmd::MountDirectory::Trusted:
    case hostcmd::MountDirectory::Mounted:
        m_host.runQuiet({"umount", dir});
        TELMO_LOG(dropBox ? "dynamic partition umounted." : "static partition umounted.");
        // A directory that is still mounted keeps what the partition holds.
        if (!m_host.isMountPoint(dir))
            removeMountDirectory(m_host, dir);
        break;
    case hostcmd::MountDirectory::Missing:
        TELMO_LOG(dropBox ? "dynamic partition umounted." : "static partition umounted.");
        break;
    case hostcmd::MountDirectory::Untrusted:
        TELMO_LOG(dir + " is not a private directory of the mount owner; not unmounted, not removed");
        break;
    }
    if (m_osType != ESX)
        dropCaches(false);
    m_lastDynLabel.clear();
    return true;
}

bool secureTelmo::mountStatPartition(std::string label)
{
    return guarded(TELMO_SITE, false, [&] {
        return mountPartition(label, false);
    });
}

bool secureTelmo::mountDynPartition()
{
    return guarded(TELMO_SITE, false, [&] {
        return mountPartition(dynDriveName, true);
    });
}

bool secureTelmo::unmountStatPartition(std::string label)
{
    return guarded(TELMO_SITE, false, [&] {
        return unmountPartition(label, false);
    });
}

bool secureTelmo::unmountDynPartition()
{
    return guarded(TELMO_SITE, false, [&] {
        return unmountPartition(dynDriveName, true);
    });
}
