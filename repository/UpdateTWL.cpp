// Writes one change-log record: input.xml and a one-entry request manifest
// through the drop box, then the manifest's digest to the controller.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

namespace {

// Room asked for on top of the record's size, so that the manifest fits in the drop box beside it.
// A 1000-byte record asks for 33768 bytes.
constexpr uint32_t c_RecordSlack = 32768;

// One digest object, built on first use, serves both the record's digest and the manifest's.
md5wrapper& twlDigests()
{
    static md5wrapper digests;
    return digests;
}

// The command's result is dropped, so a failed sync does not fail the update.
void runSync(platform::Platform& host) { host.processes().run({"sync"}, platform::ProcessOptions()); }

// A record update asks for an open session and one of the two update modes.
bool admitTwlRequest(secureTelmo& client, exmlMode mode)
{
    // The session is checked before the mode, so a request that is wrong in both ways stores
    // VRIM_NOTELMOSESS.
    if (!client.IsSessionActive()) {
        TELMO_LOG("UpdateTWL called with NO Active Session");
        client.storeErr(VRIM_NOTELMOSESS);
        return false;
    }
    if (mode != twl_update_records && mode != twl_update_entire_inventory) {
        TELMO_LOG("Invalid update TWL request.");
        client.storeErr(VRIM_INVTWLREQ);
        return false;
    }
    return true;
}

// The request manifest of the one-entry update: the record's digest under
// input.xml.
std::string twlManifest(exmlMode mode, const std::string& record)
{
    // TwlRequest outlives the call. Without the clear, the entry of an earlier update would be
    // written into this manifest too.
    TwlRequest.clear();
    cfgEntry request;
    request.order = 1;
    request.mode = mode;
    request.hashAlgorithm = HASH_MD5;
    // This must stay the name under which writeFiles stores the record, or the manifest would
    // point to a file that is not in the drop box.
    request.source = updInvFileName;
    // Taken over the string in memory; writeFiles has to store exactly these bytes for the digest
    // to match.
    request.hash = twlDigests().getHashFromString(record);
    TwlRequest.push_back(request);
    std::ostringstream manifest;
    CreateTWLConfigFile(&manifest, TwlRequest);
    return manifest.str();
}

// The drop box of one record update, from its creation on: what a failed
// step undoes.
class TwlDropBox {
public:
    TwlDropBox(secureTelmo& client, uint16_t mask) : m_client(client), m_mask(mask) {}

    bool attach(std::string& dir);
    bool writeFiles(const std::string& dir, const std::string& text, const std::string& record);
    bool detachAndHandOver(const std::string& digest);

private:
    // The choice depends on how far the update got: DetachAndDelete from the attach attempt on,
    // DeleteOnly once a detach has been tried, None when the deletion itself failed.
    enum class CleanUp { None, DeleteOnly, DetachAndDelete };
    bool fail(uint8_t code, CleanUp cleanUp);

    secureTelmo& m_client;
    const uint16_t m_mask;
};

// Always returns false, so a step can store its code, clean up and leave in one statement.
// Detaching comes before deleting, and a detach that fails is logged without stopping the
// deletion.
bool TwlDropBox::fail(uint8_t code, CleanUp cleanUp)
{
    m_client.storeErr(code);
    if (cleanUp == CleanUp::DetachAndDelete && !m_client.DetachPartition(0, m_mask, 0))
        TELMO_LOG("DetachPartition Failed.");
    if (cleanUp != CleanUp::None && !m_client.DeleteDropBox())
        TELMO_LOG("Delete Drop Box Failed.");
    TELMO_LOG("UpdateTWL Failed.");
    return false;
}

// Sets dir only on success. A failed attach is still followed by a detach and a deletion, because
// the drop box already exists at this point.
bool TwlDropBox::attach(std::string& dir)
{
    if (!m_client.AttachPartition(0, m_mask, 0)) {
        TELMO_LOG("AttachPartition failed.");
        return fail(VRIM_NODYNPRESENT, CleanUp::DetachAndDelete);
    }
    TELMO_LOG("AttachPartition succeeded.");
    TELMO_LOG("Finding where the dynamic partition was attached.");
    char mountDir[1024] = {};
    m_client.getDynPartDrive(dynDriveName, mountDir);
    TELMO_LOG("Dynamic partition mount point found");
    TELMO_LOG(mountDir);
    TELMO_LOG("Constructing the target file name");
    dir = mountDir;
    return true;
}

// File names are appended to dir with no separator, so dir or the names must supply it.
bool TwlDropBox::writeFiles(const std::string& dir, const std::string& text, const std::string& record)
{
    platform::Platform& host = m_client.platform();
    // A record that was not written whole must not be reported as kept.
    bool written = writeWholeFile(host.files(), dir + updFileName, text);
    runSync(host);
    // The write stands to the left of && so that the second file is written even when the first
    // failed. A first result of false and a second of true still give false.
    written = writeWholeFile(host.files(), dir + updInvFileName, record) && written;
    runSync(host);
    m_client.syncAll(dir);
    // Judged only after both writes and the flushes. The partition is still attached here, hence
    // the full clean-up.
    if (!written) {
        TELMO_LOG("Writing the drop box files failed");
        return fail(VRIM_FINDMOUNTERR, CleanUp::DetachAndDelete);
    }
    return true;
}

// Runs in a fixed order: the partition leaves the host, the controller is given the digest, and
// only then is the drop box deleted. The digest passed in is the manifest's, not the record's.
bool TwlDropBox::detachAndHandOver(const std::string& digest)
{
    if (!m_client.DetachPartition(0, m_mask, 0)) {
        TELMO_LOG("DetachPartition failed");
        TELMO_LOG(telmoPartInfo[0].volumeLabel);
        return fail(VRIM_DETACHFAILED, CleanUp::DeleteOnly);
    }
    TELMO_LOG("DetachPartition succeeded");
    if (!m_client.SecureTelmoCopy(m_client.session(), digest)) {
        TELMO_LOG("SecureTelmoCopy failed");
        return fail(VRIM_SMCFAILED, CleanUp::DeleteOnly);
    }
    TELMO_LOG("SecureTelmoCopy succeeded");
    // A failure here makes the update return false although the hand-over has already succeeded.
    // Nothing is left to undo, since the deletion was the last step.
    if (!m_client.DeleteDropBox()) {
        TELMO_LOG("DeleteDropBox failed");
        return fail(VRIM_DELETEDROPBOXERR, CleanUp::None);
    }
    TELMO_LOG("DeleteDropBox succeeded");
    return true;
}

} // namespace

bool secureTelmo::UpdateTWL(std::string componentID, exmlMode mode, std::string fragment)
{
    // Its failure line follows the internal error.
    return guarded(TELMO_SITE, {nullptr, "UpdateTWL Failed."}, false, [&] {
        if (!fragment.empty())
            TELMO_LOG("String passed in: " + fragment);
        // Built and logged before the request is admitted, so a refused update still leaves its
        // record in the log.
        const std::string record = buildTwlRecord(*this, componentID, fragment);
        TELMO_LOG("TWL entry: " + record);
        if (!admitTwlRequest(*this, mode))
            return false;
        const std::string text = twlManifest(mode, record);

        uint32_t granted = 0;
        // No TwlDropBox exists yet, so a failure returns directly instead of going through its
        // clean-up.
        if (!CreateDropBox(dynDriveName, static_cast<uint32_t>(record.size()) + c_RecordSlack, granted)) {
            TELMO_LOG("CreateDropBox failed");
            TELMO_LOG("UpdateTWL failed");
            return false;
        }
        // The mask is copied, so the attach and every later detach use the same value even if the
        // catalogue row changes in between.
        TwlDropBox box(*this, telmoPartInfo[0].attachMask);
        std::string dir;
        if (!box.attach(dir))
            return false;
        // The controller gets the digest of the manifest, and the manifest holds the digest of the
        // record, so this one value covers both files.
        const std::string digest = twlDigests().getHashFromString(text);
        TELMO_LOG("update.xml File Hash: ");
        TELMO_LOG(digest);
        TELMO_LOG("update.xml Contents: ");
        TELMO_LOG(text);
        // The && keeps a failed write from being handed over; writeFiles has by then done its own
        // clean-up.
        return box.writeFiles(dir, text, record) && box.detachAndHandOver(digest);
    });
}
