// Proves a transfer in the repository itself: the partition the queue
// wrote to is attached and mounted, and every copied file's digest must
// equal the one taken of its source when it was queued. A file carried in
// chunks is compared whole, so this also proves the controller joined them.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

namespace {

md5wrapper& verifyDigests()
{
    static md5wrapper digests;
    return digests;
}

} // namespace

bool secureTelmo::VerifyCopyFiles()
{
    std::string label;
    auto fail = [&](uint8_t code, bool detach) {
        storeErr(code);
        TELMO_LOG("Verification failed.");
        if (code == VRIM_INTERROR)
            TELMO_LOG("VRIM internal error");
        if (detach)
            DetachTelmoPartition(label);
        return false;
    };
    try {
        // Nothing queued: no partition to look at.
        if (m_copyEntries.empty())
            return true;
        const uint16_t index = m_copyEntries.front().partIndex;
        if (index >= maxPartitions)
            return fail(VRIM_INTERROR, false);
        label = telmoPartInfo[index].volumeLabel;
        if (!AttachTelmoPartition(label)) {
            TELMO_LOG("Attach partition failed");
            return fail(VRIM_ATTACHPARTFAIL, false);
        }
        TELMO_LOG("AttachPartition succeeded");
        std::string mountDir;
        getPartDrive(label, mountDir);
        TELMO_LOG("Dynamic Partition Mount Point found");
        TELMO_LOG(mountDir);
        for (const cfgEntry& e : m_copyEntries) {
            if (e.mode != filecopy && e.mode != fileappend)
                continue;
            TELMO_LOG("Constructing the target file name");
            const std::string path = mountDir + withoutFirstComponent(e.destination);
            const std::string digest = hostFileDigest(verifyDigests(), m_platform.files(), path);
            TELMO_LOG("Verifying: " + path);
            if (digest != e.hash) {
                TELMO_LOG("File: " + path + "Target File Hash: " + digest + ", Payload File Hash: " + e.hash);
                TELMO_LOG("The file copied to the telmo did not match the original file.");
                return fail(VRIM_COPYVERIFYFAIL, true);
            }
            TELMO_LOG("Verify Successful");
        }
        if (!DetachTelmoPartition(label)) {
            TELMO_LOG("DetachPartition failed");
            return fail(VRIM_DETACHFAILED, false);
        }
        TELMO_LOG("DetachPartition succeeded");
        TELMO_LOG("VerifyCopyFiles Succeeded");
        return true;
    } catch (...) {
        return fail(VRIM_INTERROR, false);
    }
}
