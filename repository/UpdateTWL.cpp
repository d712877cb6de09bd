// Writes one change-log record: input.xml and a one-entry request manifest
// through the drop box, then the manifest's digest to the controller.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

namespace {

constexpr uint32_t c_RecordSlack = 32768;

md5wrapper& twlDigests()
{
    static md5wrapper digests;
    return digests;
}

void runSync(platform::Platform& host) { host.processes().run({"sync"}, platform::ProcessOptions()); }

} // namespace

bool secureTelmo::UpdateTWL(std::string componentID, exmlMode mode, std::string fragment)
{
    // Its failure line follows the internal error.
    return guarded(TELMO_SITE, {nullptr, "UpdateTWL Failed."}, false, [&] {
        if (!fragment.empty())
            TELMO_LOG("String passed in: " + fragment);
        const std::string record = buildTwlRecord(*this, componentID, fragment);
        TELMO_LOG("TWL entry: " + record);

        if (!IsSessionActive()) {
            TELMO_LOG("UpdateTWL called with NO Active Session");
            storeErr(VRIM_NOTELMOSESS);
            return false;
        }
        if (mode != twl_update_records && mode != twl_update_entire_inventory) {
            TELMO_LOG("Invalid update TWL request.");
            storeErr(VRIM_INVTWLREQ);
            return false;
        }

        TwlRequest.clear();
        cfgEntry request;
        request.order = 1;
        request.mode = mode;
        request.hashAlgorithm = HASH_MD5;
        request.source = updInvFileName;
        request.hash = twlDigests().getHashFromString(record);
        TwlRequest.push_back(request);
        std::ostringstream manifest;
        CreateTWLConfigFile(&manifest, TwlRequest);

        uint32_t granted = 0;
        if (!CreateDropBox(dynDriveName, static_cast<uint32_t>(record.size()) + c_RecordSlack, granted)) {
            TELMO_LOG("CreateDropBox failed");
            TELMO_LOG("UpdateTWL failed");
            return false;
        }
        const uint16_t mask = telmoPartInfo[0].attachMask;

        enum class CleanUp { None, DeleteOnly, DetachAndDelete };
        auto fail = [&](uint8_t code, CleanUp cleanUp) {
            storeErr(code);
            if (cleanUp == CleanUp::DetachAndDelete && !DetachPartition(0, mask, 0))
                TELMO_LOG("DetachPartition Failed.");
            if (cleanUp != CleanUp::None && !DeleteDropBox())
                TELMO_LOG("Delete Drop Box Failed.");
            TELMO_LOG("UpdateTWL Failed.");
            return false;
        };

        if (!AttachPartition(0, mask, 0)) {
            TELMO_LOG("AttachPartition failed.");
            return fail(VRIM_NODYNPRESENT, CleanUp::DetachAndDelete);
        }
        TELMO_LOG("AttachPartition succeeded.");
        TELMO_LOG("Finding where the dynamic partition was attached.");
        char mountDir[1024] = {};
        getDynPartDrive(dynDriveName, mountDir);
        TELMO_LOG("Dynamic partition mount point found");
        TELMO_LOG(mountDir);
        TELMO_LOG("Constructing the target file name");
        const std::string dir = mountDir;

        const std::string text = manifest.str();
        const std::string digest = twlDigests().getHashFromString(text);
        TELMO_LOG("update.xml File Hash: ");
        TELMO_LOG(digest);
        TELMO_LOG("update.xml Contents: ");
        TELMO_LOG(text);
        // A record that was not written whole must not be reported as kept.
        bool written = writeWholeFile(m_platform.files(), dir + updFileName, text);
        runSync(m_platform);
        written = writeWholeFile(m_platform.files(), dir + updInvFileName, record) && written;
        runSync(m_platform);
        syncAll(dir);
        if (!written) {
            TELMO_LOG("Writing the drop box files failed");
            return fail(VRIM_FINDMOUNTERR, CleanUp::DetachAndDelete);
        }

        if (!DetachPartition(0, mask, 0)) {
            TELMO_LOG("DetachPartition failed");
            TELMO_LOG(telmoPartInfo[0].volumeLabel);
            return fail(VRIM_DETACHFAILED, CleanUp::DeleteOnly);
        }
        TELMO_LOG("DetachPartition succeeded");
        if (!SecureTelmoCopy(m_session, digest)) {
            TELMO_LOG("SecureTelmoCopy failed");
            return fail(VRIM_SMCFAILED, CleanUp::DeleteOnly);
        }
        TELMO_LOG("SecureTelmoCopy succeeded");
        if (!DeleteDropBox()) {
            TELMO_LOG("DeleteDropBox failed");
            return fail(VRIM_DELETEDROPBOXERR, CleanUp::None);
        }
        TELMO_LOG("DeleteDropBox succeeded");
        return true;
    });
}
