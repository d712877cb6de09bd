// Queues the payloads of an update for the rollback area on the
// firmware-images partition: <componentID>/current holds the latest images
// and a copy of package.xml, <componentID>/previous what current held
// before. The first payload of a copy session also queues the rotation.
#include "repository/secureTelmo.h"

#include "repository/CopyQueue.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include "repository/PackageXml.h"

#include <algorithm>
#include <vector>
#include <memory>

namespace {

using packagexml::attribute;
using packagexml::named;

// The label attaches, finds and detaches the partition, while the lower-case prefix starts the
// paths inside the queue. Each call needs its own spelling.
const char c_ImagesLabel[] = "TLM022";
const char c_ImagesPrefix[] = "tlm022";
const char c_Current[] = "current";
const char c_Previous[] = "previous";

// The id becomes part of paths that root writes on the controller and the
// host: nothing that could name another place.
bool safeComponentId(const std::string& id)
{
    // The two dot names would resolve to the directory itself or to its parent.
    if (id.empty() || id == "." || id == "..")
        return false;
    // The unsigned type matters: as negative chars, bytes from 0x80 up would fall below 0x20 and
    // UTF-8 names would be refused.
    for (unsigned char c : id)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::vector<std::string> componentIds(const xmlNode* root)
{
    std::vector<std::string> ids;
    // Looks at exactly two levels, SupportedDevices under the root and Device under that. Ids stay
    // in document order with duplicates kept, and a Device without the attribute is passed over.
    for (const xmlNode* list = root->children; list; list = list->next) {
        if (!named(list, "SupportedDevices"))
            continue;
        for (const xmlNode* dev = list->children; dev; dev = dev->next) {
            std::string id;
            if (named(dev, "Device") && attribute(dev, "componentID", id))
                ids.push_back(id);
        }
    }
    return ids;
}

} // namespace

bool secureTelmo::get_comp_id(std::string& id)
{
    TELMO_LOG("Getting component id from package.xml");
    std::vector<std::string> ids;
    {
        packagexml::Doc doc = packagexml::read(pkgFileName);
        const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        // Failures are noted as text and reported after the cleanup, so every path frees the
        // document first.
        const char* failure = nullptr;
        if (!doc)
            failure = "Could not open package.xml";
        else if (!root)
            failure = "Could not get root node";
        else if (!named(root, "SoftwareComponent"))
            failure = "Root node is not SoftwareComponent";
        else
            ids = componentIds(root);
        // The document must be freed before the libxml2 cleanup, and root is invalid from here on.
        // The ids are string copies and stay usable.
        doc.reset();
        xmlCleanupParser();
        if (failure) {
            TELMO_LOG(failure);
            storeErr(VRIM_PACKAGEXMLERROR);
            return false;
        }
    }
    if (ids.empty()) {
        TELMO_LOG("Did not find SupportedDevices or Device or componentID");
        storeErr(VRIM_PACKAGEXMLERROR);
        return false;
    }
    TELMO_LOG("Found component ID");
    // Taking the smallest id makes the choice independent of the order in the file. The order is
    // that of text, so "100" comes before "25".
    std::sort(ids.begin(), ids.end());
    if (!safeComponentId(ids.front())) {
        TELMO_LOG("Component ID is not usable as a directory name");
        storeErr(VRIM_PACKAGEXMLERROR);
        return false;
    }
    // Assigned only at the end, so a failure leaves the caller's id unchanged.
    id = ids.front();
    return true;
}

bool secureTelmo::system_specific_list_dir(std::string dir, std::vector<std::string>& names)
{
    names.clear();
    // Callers join host paths with a backslash; this makes "/mnt/a\25" into "/mnt/a/25/" before
    // listing. The argument is a copy, so the caller's string keeps its form.
    std::replace(dir.begin(), dir.end(), '\\', '/');
    dir += "/";
    std::vector<std::string> entries;
    if (!m_platform.files().list(dir, entries)) {
        storeErr(VRIM_INTERROR);
        return false;
    }
    // In the order the directory gives them, without the directory itself
    // and its parent.
    for (const std::string& name : entries) {
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return true;
}

bool secureTelmo::AddNFile(std::string filePath)
{
    return guarded(TELMO_SITE, false, [&] {
        const std::string payloadName = lastComponent(filePath);
        if (m_firstPayloadAdded) {
            TELMO_LOG("Adding subsequent N payload file");
        } else {
            // Set before the work below, so the rotation is attempted once, whether or not it
            // succeeds.
            m_firstPayloadAdded = 1;
            TELMO_LOG("Adding first N payload file");
            if (!get_comp_id(m_rollbackComponentID))
                return false;

            TELMO_LOG("Attaching TLM022 and getting mount point");
            if (!AttachTelmoPartition(c_ImagesLabel))
                return false;
            std::string mountDir;
            getPartDrive(c_ImagesLabel, mountDir);

            // The same place is spelled twice. For id 25, area is "tlm022/25", used in queued
            // entries, and hostArea is the mount directory plus "\25", used to list what is there
            // now.
            const std::string area = std::string(c_ImagesPrefix) + "/" + m_rollbackComponentID;
            const std::string current = area + "/" + c_Current;
            const std::string previous = area + "/" + c_Previous;
            const std::string hostArea = mountDir + "\\" + m_rollbackComponentID;

            // Every failure between attaching and the regular detach must leave through here, or
            // the partition would stay attached.
            auto fail = [&]() {
                DetachTelmoPartition(c_ImagesLabel);
                return false;
            };
            std::vector<std::string> names;
            if (!system_specific_list_dir(mountDir, names))
                return fail();
            // Without a directory for this id there is nothing to rotate, so previous is not made;
            // a later update finds it missing and queues it then.
            if (!string_in_list(m_rollbackComponentID, names)) {
                TELMO_LOG("Component ID dir not there, add it and Current");
                if (!AddFile("", area, dirmake) || !AddFile("", current, dirmake))
                    return fail();
            } else {
                TELMO_LOG("Component ID dir already there");
                if (!system_specific_list_dir(hostArea, names))
                    return fail();
                if (string_in_list(c_Previous, names)) {
                    TELMO_LOG("Previous dir already there, delete all files");
                    std::vector<std::string> old;
                    if (!system_specific_list_dir(hostArea + "\\" + c_Previous, old))
                        return fail();
                    // The deletions are queued before the moves, so previous is emptied before
                    // current is moved into it. With a.bin in previous, b.bin in current and c.bin
                    // as payload, the queue gets: delete previous/a.bin, move current/b.bin to
                    // previous/b.bin, copy package.xml, copy c.bin to current.
                    for (const std::string& name : old)
                        if (!AddFile("", previous + "/" + name, filedelete))
                            return fail();
                } else {
                    TELMO_LOG("Previous dir not there, make it");
                    if (!AddFile("", previous, dirmake))
                        return fail();
                }
                if (!system_specific_list_dir(hostArea, names))
                    return fail();
                if (string_in_list(c_Current, names)) {
                    TELMO_LOG("Current dir already there, move files to Previous");
                    std::vector<std::string> now;
                    if (!system_specific_list_dir(hostArea + "\\" + c_Current, now))
                        return fail();
                    // The files are moved one by one and the directory itself stays, so current
                    // needs no dirmake in this branch.
                    for (const std::string& name : now)
                        if (!AddFile(current + "/" + name, previous + "/" + name, filemove))
                            return fail();
                } else {
                    TELMO_LOG("Current dir not there, make it");
                    if (!AddFile("", current, dirmake))
                        return fail();
                }
            }
            // The mount was needed only to list directories; what follows just adds to the queue.
            DetachTelmoPartition(c_ImagesLabel);
            // Queued with the first payload only, after the moves, so that the old package.xml has
            // left current before the new one arrives.
            if (!AddFile(pkgFileName, current + "/" + pkgFileName, filecopy))
                return false;
        }
        // A first call that failed leaves no usable id: nothing may be
        // queued under an empty directory name.
        if (!safeComponentId(m_rollbackComponentID)) {
            storeErr(VRIM_PACKAGEXMLERROR);
            return false;
        }
        // Reached by first and later payloads alike. Only the file name of the given path is kept,
        // so payloads from different directories all land directly in current.
        return AddFile(filePath,
                       std::string(c_ImagesPrefix) + "/" + m_rollbackComponentID + "/" + c_Current + "/" + payloadName,
                       filecopy);
    });
}
