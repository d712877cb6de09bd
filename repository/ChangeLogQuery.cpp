// Change-log queries and the dependency check: a one-entry request
// manifest into the drop box, the digest to the controller, then the
// controller's answer output.xml read back from the drop box. The two
// capability queries are single OEM commands outside the session.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/IPMITransport.h"
#include "repository/Md5Wrapper.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

// Runs a request to the controller through files in the drop box. QueryTWL and doDepCheck check
// their preconditions, build a single entry with requestOf and pass it to exchangeRequest, which
// attaches the drop box twice: once to write the request, once to read the answer. The flags
// created and attached record how far it got, so that failRequest can undo just that, while
// finishRequest clears up after a good exchange. isMonolithic and isDepCheckSupported use a block
// of their own instead of IPMIReqBuf, and doDepCheck asks the latter before anything else.
constexpr uint32_t c_QueryDropBoxSize = 1048576;
constexpr uint8_t c_SystemKindCmd = 0xBD;
constexpr uint8_t c_SupportCmd = 0xBF;
constexpr uint16_t c_CapabilityAnswer = 30;

md5wrapper& queryDigests()
{
    static md5wrapper digests;
    return digests;
}

void runSync(platform::Platform& host) { host.processes().run({"sync"}, platform::ProcessOptions()); }

// The drop box is a volume of the host: its files (the manifest written,
// the controller's answer read back) are reached through the client's
// platform, like every other file of the system.

// The two operations' own texts where their logs differ.
struct QueryTexts {
    // Log texts held as pointers to string literals, so nothing is owned. The two tables below
    // fill these members by position, so a new order here must be followed there.
    const char* failed;
    const char* succeeded;
    const char* manifestHash;
    const char* manifestContent;
    const char* answerMissing;
    const char* answerContents;
};

const QueryTexts c_QueryTexts = {"QueryTWL failed",        "QueryTWL succeeded",
                                 "Update.xml Hash: ",      "Update.xml Content: ",
                                 "Output.xml file does NOT exist", "Contents of Output.xml"};
const QueryTexts c_DepCheckTexts = {"doDepCheck failed",   "doDepCheck succeeded",
                                    "update.xml Hash: ",   "update.xml Content: ",
                                    "output.xml file does NOT exist", "Contents of output.xml"};

// 0 read; 33 missing or not openable. The text ends at the first zero byte.
uint8_t readAnswer(platform::Files& files, const std::string& path, std::string& text, const QueryTexts& t)
{
    // The stat lets the log tell a missing file from one that cannot be opened; both return the
    // same code.
    struct stat64 st;
    if (files.stat(path, st) != 0) {
        TELMO_LOG(t.answerMissing);
        return VRIM_NOFILEFOUND;
    }
    std::unique_ptr<std::istream> in = files.input(path);
    if (!in) {
        TELMO_LOG("Open of output.xml failed.");
        return VRIM_NOFILEFOUND;
    }
    std::string content;
    char block[65536];
    std::streamsize n;
    // A short last read puts the stream in a failed state, but gcount still tells how many bytes
    // arrived, so the tail is kept: 70000 bytes come as 65536, 4464 and then 0, which ends the
    // loop.
    while ((n = in->read(block, sizeof block).gcount()) != 0)
        content.append(block, static_cast<size_t>(n));
    text = content.substr(0, content.find('\0'));
    return 0;
}

} // namespace

// The status element is searched for as plain text, so other spacing inside it would count as a
// failure. passedOn is written only on failure and gets what follows the XML declaration, or the
// whole answer if there is none. An empty answer counts as failed.
bool dependencyCheckPassed(const std::string& answer, std::string& passedOn)
{
    if (answer.find("<status>0</status>") != std::string::npos)
        return true;
    const size_t decl = answer.find("?>");
    passedOn = decl == std::string::npos ? answer : answer.substr(decl + 2);
    return false;
}

// The exchange both operations share. Returns 0, or the code to store;
// `created` tells the caller's clean-up whether a drop box exists.
static uint8_t exchangeRequest(secureTelmo& client, const std::vector<cfgEntry>& request, bool withPackage,
                               std::string& answer, bool& created, bool& attached, const QueryTexts& t)
{
    std::ostringstream manifest;
    CreateTWLConfigFile(&manifest, request);
    // This one string is both hashed and written, so the digest given to the controller matches
    // the text of the file.
    const std::string text = manifest.str();

    uint32_t granted = 0;
    if (!client.CreateDropBox(dynDriveName, c_QueryDropBoxSize, granted)) {
        TELMO_LOG("CreateDropBox failed");
        // A mark of its own for a drop box that was not created: the callers return false without
        // failRequest, as there is nothing to undo.
        return 0xFF;
    }
    created = true;
    const uint16_t mask = telmoPartInfo[0].attachMask;
    const std::string digest = queryDigests().getHashFromString(text);
    TELMO_LOG(digest);

    TELMO_LOG("Initiating the update.");
    if (!client.AttachPartition(0, mask, 0)) {
        TELMO_LOG("AttachPartition failed.");
        return VRIM_NODYNPRESENT;
    }
    attached = true;
    TELMO_LOG("AttachPartition succeeded");
    TELMO_LOG("Finding where the dynamic partition was attached.");
    char mountPoint[1024] = {};
    client.getDynPartDrive(dynDriveName, mountPoint);
    std::string mountDir = mountPoint;
    const std::string manifestPath = mountDir + updFileName;
    TELMO_LOG("Dynamic Partition Mount Point: ");
    TELMO_LOG(mountDir);
    TELMO_LOG("update.xml path: ");
    TELMO_LOG(manifestPath);
    TELMO_LOG(t.manifestHash);
    TELMO_LOG(digest);
    TELMO_LOG(t.manifestContent);
    TELMO_LOG(text);
    // A request that was not written whole must not be handed over.
    const bool written = writeWholeFile(client.platform().files(), manifestPath, text);
    if (!withPackage)
        runSync(client.platform());
    TELMO_LOG("update.xml written");
    if (!written)
        return VRIM_FINDMOUNTERR;
    if (withPackage) {
        if (client.doCopy(mountDir, pkgFileName, pkgFileName, filecopy) < 0) {
            TELMO_LOG("doCopy failed");
            return VRIM_INTERROR;
        }
        TELMO_LOG("package.xml written");
    }
    // Buffered writes must reach the volume before the detach takes it from the host; otherwise
    // the manifest could be incomplete when the controller gets it.
    client.syncAll(mountDir);

    if (!client.DetachPartition(0, mask, 0)) {
        TELMO_LOG("DetachPartition failed");
        return VRIM_DETACHFAILED;
    }
    attached = false;
    TELMO_LOG("DetachPartition succeeded");
    // Called between the two attaches, while the host does not hold the drop box. As attached is
    // false here, a failure makes failRequest delete the box without detaching it.
    if (!client.SecureTelmoCopy(client.session(), digest)) {
        TELMO_LOG("SecureTelmoCopy failed");
        return VRIM_SMCFAILED;
    }
    TELMO_LOG("SecureTelmoCopy succeeded");
    // The second attach gives the host a fresh mount on which to find the answer. The path is the
    // same as before, since getDynPartDrive derives it from the name alone.
    if (!client.AttachPartition(0, mask, 0)) {
        TELMO_LOG("AttachPartition failed.");
        return VRIM_NODYNPRESENT;
    }
    attached = true;
    client.getDynPartDrive(dynDriveName, mountPoint);
    mountDir = mountPoint;
    const std::string answerPath = mountDir + curInvFileName;
    TELMO_LOG("AttachPartition succeeded.");
    TELMO_LOG("Dynamic Partition mount point: ");
    TELMO_LOG(mountDir);
    TELMO_LOG("output.xml path: ");
    TELMO_LOG(answerPath);
    if (const uint8_t code = readAnswer(client.platform().files(), answerPath, answer, t))
        return code;
    return 0;
}

static uint8_t finishRequest(secureTelmo& client, bool& attached)
{
    const uint16_t mask = telmoPartInfo[0].attachMask;
    // The detach has to come before the delete. If the delete fails, created is still true in the
    // caller, so failRequest tries it once more.
    if (!client.DetachPartition(0, mask, 0)) {
        TELMO_LOG("DetachPartition failed");
        return VRIM_DETACHFAILED;
    }
    attached = false;
    TELMO_LOG("DetachPartition succeeded");
    if (!client.DeleteDropBox()) {
        TELMO_LOG("Delete Drop Box Failed.");
        return VRIM_DELETEDROPBOXERR;
    }
    TELMO_LOG("Delete Drop Box succeeded.");
    return 0;
}

// Clean-up after a failed step: a drop box still attached is detached
// before it is deleted, and only a drop box this call created is deleted.
static bool failRequest(secureTelmo& client, uint8_t code, bool created, bool attached, const QueryTexts& t)
    // attached: the drop box is mounted now (a failed package copy or
    // manifest write); 14 and 33 detach as the request always did.
{
    client.storeErr(code);
    TELMO_LOG(t.failed);
    // A failed attach is detached even though attached is false. A failed package copy finds the
    // box mounted, so it is detached and deleted; after a failed SecureTelmoCopy it is only
    // deleted, and a failed detach is not repeated.
    const bool detach = code == VRIM_NODYNPRESENT || code == VRIM_NOFILEFOUND ||
                        (attached && (code == VRIM_INTERROR || code == VRIM_FINDMOUNTERR));
    if (detach && !client.DetachPartition(0, telmoPartInfo[0].attachMask, 0))
        TELMO_LOG("DetachPartition Failed.");
    if (created && !client.DeleteDropBox())
        TELMO_LOG("DeleteDropBox Failed.");
    return false;
}

static std::vector<cfgEntry> requestOf(exmlMode mode)
{
    cfgEntry e;
    e.order = 1;
    e.mode = mode;
    e.hashAlgorithm = HASH_MD5;
    return {e};
}

bool secureTelmo::QueryTWL(std::stringstream& answer, exmlMode mode)
{
    const QueryTexts& t = c_QueryTexts;
    return guarded(TELMO_SITE, {t.failed}, false, [&] {
        // Session and mode are checked before anything is created, so both flags are passed as
        // false and failRequest only stores the code and logs.
        if (!IsSessionActive()) {
            TELMO_LOG("QueryTWL called with NO active session");
            return failRequest(*this, VRIM_NOTELMOSESS, false, false, t);
        }
        if (mode != twl_query_current_records && mode != twl_query_history_records &&
            mode != twl_query_event_records) {
            TELMO_LOG("Invalid update TWL request.");
            return failRequest(*this, VRIM_INVTWLREQ, false, false, t);
        }
        TwlRequest = requestOf(mode);
        bool created = false, attached = false;
        std::string text;
        const uint8_t code = exchangeRequest(*this, TwlRequest, false, text, created, attached, t);
        if (code == 0xFF) {
            TELMO_LOG(t.failed);
            return false;
        }
        if (code != 0)
            return failRequest(*this, code, created, attached, t);
        // Written before the clean-up, so a failed detach or delete returns false with the answer
        // already in the stream.
        answer << text;
        TELMO_LOG(t.answerContents);
        TELMO_LOG(answer.str());
        if (const uint8_t end = finishRequest(*this, attached))
            return failRequest(*this, end, created, attached, t);
        TELMO_LOG(t.succeeded);
        return true;
    });
}

namespace {

// The capability request block: all zero but the header and data bytes.
void capabilityRequest(IPMIBlock& block, uint8_t command, uint16_t requestLength)
{
    block.clear();
    // The request length covers the bytes from position 0: 2 for function and command, 3 when
    // isDepCheckSupported adds a parameter. The header has to follow the clear, which would wipe
    // it.
    frameHeader(block, requestLength, c_CapabilityAnswer);
    block.data()[0] = TELMO_NETFUN_LUN;
    block.data()[1] = command;
}

} // namespace

// Returns 1 for monolithic, 0 for modular and -1 when the command fails. callIPMILibrary reports
// failure as 0, the opposite of IPMIRequest, and leaves its reply in the block.
int secureTelmo::isMonolithic()
{
    IPMIBlock block;
    capabilityRequest(block, c_SystemKindCmd, 2);
    callIPMILibrary(block);
    if (callIPMILibrary(block) == 0) {
        TELMO_LOG("WEXO Command ERROR");
        return -1;
    }
    if (block.data()[2] != 0) {
        TELMO_LOG("Monolithic Qorva System");
        return 1;
    }
    TELMO_LOG("Modular Qorva System");
    return 0;
}

// Returns 1 for supported, 0 for not supported and -1 when the command fails. Byte 2 carries the
// parameter on the way out and a status on the way back, where anything but 0 means not supported.
int secureTelmo::isDepCheckSupported()
{
    IPMIBlock block;
    capabilityRequest(block, c_SupportCmd, 3);
    block.data()[2] = 0x01;
    if (callIPMILibrary(block) == 0) {
        TELMO_LOG("WEXO Command ERROR");
        return -1;
    }
    if (block.data()[2] != 0)
        return 0;
    TELMO_LOG("Return Code 0");
    const uint8_t major = block.data()[3];
    const uint8_t minor = block.data()[4];
    // A failed isMonolithic gives -1, which counts as not modular here, so the minimum is 1 and 30
    // instead of 2 and 20.
    const bool modular = isMonolithic() == 0;
    const uint8_t needMajor = modular ? 2 : 1;
    const uint8_t needMinor = modular ? 20 : 30;
    return major >= needMajor && minor >= needMinor ? 1 : 0;
}

bool secureTelmo::doDepCheck(std::stringstream& answer, exmlMode mode)
{
    const QueryTexts& t = c_DepCheckTexts;
    return guarded(TELMO_SITE, {t.failed}, false, [&] {
        // Only 0 ends the call here; -1, a failed query, goes on with the full check. This exit
        // comes before the mode and session checks and leaves answer untouched.
        if (isDepCheckSupported() == 0) {
            TELMO_LOG("Dependency Checking is NOT supported by the Qorva FW.  Reporting success");
            return true;
        }
        TELMO_LOG("Dependency Checking is supported by the Qorva FW");
        if (mode != twl_query_dependency) {
            TELMO_LOG("doDepCheck called with incorrect queryType");
            return failRequest(*this, VRIM_INVALID_QUERY, false, false, t);
        }
        if (!IsSessionActive()) {
            TELMO_LOG("doDepCheck called with NO active session");
            return failRequest(*this, VRIM_NOTELMOSESS, false, false, t);
        }
        TwlRequest = requestOf(mode);
        bool created = false, attached = false;
        std::string text;
        const uint8_t code = exchangeRequest(*this, TwlRequest, true, text, created, attached, t);
        if (code == 0xFF) {
            TELMO_LOG(t.failed);
            return false;
        }
        if (code != 0)
            return failRequest(*this, code, created, attached, t);
        TELMO_LOG(t.answerContents);
        TELMO_LOG(text);
        if (const uint8_t end = finishRequest(*this, attached))
            return failRequest(*this, end, created, attached, t);
        TELMO_LOG(t.succeeded);
        std::string passed;
        // Judged once the drop box is gone, so a failed clean-up is reported first. answer gets
        // text only when the check itself fails; no error code is stored on that path, which sets
        // it apart from a failed exchange.
        if (dependencyCheckPassed(text, passed)) {
            TELMO_LOG("Dependency Check successful");
            return true;
        }
        TELMO_LOG("Dependency Check failed");
        TELMO_LOG(passed);
        answer << passed;
        return false;
    });
}
