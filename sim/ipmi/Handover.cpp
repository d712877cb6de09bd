/*
 * Collects a hand-over from the host part by part and then applies the drop box's manifest to the
 * partitions' content under the simulation root. An opening part sets the mask, four more deliver
 * the manifest's digest, and the last of them starts the checks and then the entries in manifest
 * order. Unfinished hand-overs live in the persisted state, so the parts may come in separate
 * calls; outcomes are logged there as well. The checks on the box and manifest come before any
 * entry runs, but an entry that fails does not undo those before it.
 */
#include "sim/ipmi/Handover.h"

#include "sim/ipmi/Digest.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace simipmi {

namespace {

constexpr uint8_t kAccepted = 0x00;
constexpr uint8_t kRefused = 0x01;
// Bytes per unit of a box's grant: 2 units allow 65536 bytes.
constexpr unsigned long kUnit = 32768;

// The text of one File element's children, empty where a child is missing. parseManifest() fills
// it by position, so the order of the fields matters.
struct ManifestEntry {
    std::string mode, hash, source, sourceRepository, destination;
};

// Takes the first child of that name. libxml hands out an allocated copy of the content, which has
// to be freed here.
std::string childText(const xmlNode* file, const char* name)
{
    for (const xmlNode* c = file->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || xmlStrcmp(c->name, reinterpret_cast<const xmlChar*>(name)) != 0)
            continue;
        xmlChar* content = xmlNodeGetContent(c);
        std::string text = content ? reinterpret_cast<const char*>(content) : "";
        xmlFree(content);
        return text;
    }
    return "";
}

// False when the text is not a well-formed manifest.
bool parseManifest(const std::string& text, std::vector<ManifestEntry>& entries)
{
    // Network access is off, and parse errors show only as a null document.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "update.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    const xmlNode* root = xmlDocGetRootElement(doc);
    // Another root element yields no entries and false. The entries hold their own strings, so the
    // document can be freed before returning.
    const bool ok = root && xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("TELMO_Update")) == 0;
    for (const xmlNode* f = ok ? root->children : nullptr; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE || xmlStrcmp(f->name, reinterpret_cast<const xmlChar*>("File")) != 0)
            continue;
        entries.push_back({childText(f, "Mode"), childText(f, "Hash"), childText(f, "Source"),
                           childText(f, "SourceTELMO"), childText(f, "Destination")});
    }
    xmlFreeDoc(doc);
    return ok;
}

// A repository path "tlm022/7/current/fw.bin" inside the partitions'
// content; empty for one that leaves it.
std::string repositoryPath(const std::string& root, const std::string& path)
{
    // The part before the first slash is the partition's label, upper-cased to match its
    // directory: "tlm022/7/fw.bin" becomes sim/partitions/TLM022/7/fw.bin under the root.
    const size_t slash = path.find('/');
    std::string label = path.substr(0, slash);
    if (label.empty())
        return "";
    std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::toupper(c); });
    const fs::path rest = slash == std::string::npos ? fs::path() : fs::path(path.substr(slash + 1));
    for (const fs::path& part : rest)
        if (part == "..")
            return "";
    return (fs::path(root) / "sim/partitions" / label / rest).string();
}

// An empty result means the name is refused. The test for two dots covers the whole text, so
// "fw..bin" is refused too.
std::string boxFile(const fs::path& box, const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos || name[0] == '/')
        return "";
    return (box / name).string();
}

// Joins the logged records unchanged, in the order they were added; an empty log gives an empty
// Records element.
std::string recordsAnswer(const json& state)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Records>";
    for (const json& r : state.value("changeLog", json::array()))
        text += r.get<std::string>();
    return text + "</Records>";
}

// Carries out one entry; false refuses the hand-over.
bool carryOut(const ManifestEntry& e, const fs::path& box, const std::string& root, const json& description,
              json& state, const fs::path& archive)
{
    std::error_code ec;
    if (e.mode == "filecopy" || e.mode == "fileappend") {
        const std::string from = boxFile(box, e.source), to = repositoryPath(root, e.destination);
        // Chunks run to tens of megabytes: digest and copy them in pieces so
        // the controller's share of the update's memory stays small.
        std::string digest;
        // The digest is compared before the target is opened, so a wrong chunk neither truncates
        // nor extends it. The manifest's hash must be in lower case to match.
        if (from.empty() || to.empty() || !md5HexOfFile(from, digest) || digest != e.hash)
            return false;
        fs::create_directories(fs::path(to).parent_path(), ec);
        // filecopy starts the file afresh and fileappend adds to it, so a file in chunks depends
        // on the order of the entries.
        std::ofstream out(to, std::ios::binary | (e.mode == "filecopy" ? std::ios::trunc : std::ios::app));
        return copyInPieces(from, out);
    }
    if (e.mode == "filemove") {
        // The source is a repository path here, not a file in the box.
        const std::string from = repositoryPath(root, e.sourceRepository), to = repositoryPath(root, e.destination);
        if (from.empty() || to.empty())
            return false;
        fs::create_directories(fs::path(to).parent_path(), ec);
        fs::rename(from, to, ec);
        return !ec;
    }
    if (e.mode == "filedelete" || e.mode == "dirdelete") {
        // Must come before repositoryPath(), whose empty result means refusal: no destination is
        // accepted as nothing to do. A target that does not exist is accepted too.
        if (e.destination.empty())
            return true;
        const std::string target = repositoryPath(root, e.destination);
        if (target.empty())
            return false;
        fs::remove_all(target, ec);
        return true;
    }
    if (e.mode == "dirmake") {
        const std::string target = repositoryPath(root, e.destination);
        if (target.empty())
            return false;
        fs::create_directories(target, ec);
        return !ec;
    }
    // Checks only that the source is present in the box; nothing is copied.
    if (e.mode == "ssib")
        return fs::exists(box / e.source);
    // The record comes from the fixed name input.xml. Both modes append it to the change log, but
    // only the inventory mode compares its hash.
    if (e.mode == "twl_update_records" || e.mode == "twl_update_entire_inventory") {
        std::string record;
        if (!readWhole((box / "input.xml").string(), record))
            return false;
        if (e.mode == "twl_update_entire_inventory" && md5Hex(record) != e.hash)
            return false;
        json& log = state["changeLog"];
        if (!log.is_array())
            log = json::array();
        log.push_back(record);
        fs::copy_file(box / "input.xml", archive / "input.xml", fs::copy_options::overwrite_existing, ec);
        return true;
    }
    // Query answers are left in the box as output.xml. The dependency query first checks
    // package.xml against the hash, then reports the status set in the description, 0 by default;
    // other queries return the change log.
    if (e.mode.compare(0, 10, "twl_query_") == 0) {
        std::string answer;
        if (e.mode == "twl_query_dependency") {
            std::string pkg;
            if (!readWhole((box / "package.xml").string(), pkg) || md5Hex(pkg) != e.hash)
                return false;
            answer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DependencyCheck><status>" +
                     std::to_string(number(description.value("/controller/dependencyStatus"_json_pointer, json(0)))) +
                     "</status></DependencyCheck>";
        } else {
            answer = recordsAnswer(state);
        }
        // The temporary stream closes at the end of this statement, so the answer is flushed
        // before the entry counts as done.
        std::ofstream(box / "output.xml", std::ios::binary) << answer;
        return true;
    }
    return false;
}

// Flips the first byte of each listed repository file, so that a
// verification of the copy fails.
void corruptCopies(const json& description, const std::string& root)
{
    for (const json& p : description.value("/controller/corruptCopies"_json_pointer, json::array())) {
        const std::string path = repositoryPath(root, p.get<std::string>());
        // Opening for both reading and writing does not create a file, so a listed path with no
        // file is passed over, as is an empty file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        char c;
        if (!path.empty() && f.get(c)) {
            // The read moved the position on, so it goes back to byte 0 before writing; 0x41 there
            // becomes 0xBE.
            f.seekp(0);
            f.put(static_cast<char>(c ^ 0xFF));
        }
    }
}

// Runs the checks, then the entries, and logs one line of outcome for either result.
uint8_t complete(const json& description, json& state, const std::string& root, const json& handover)
{
    // This reference stays valid while other keys are added to state below, because the library's
    // default object type is a std::map.
    json& result = state["handoverResults"];
    if (!result.is_array())
        result = json::array();
    auto refuse = [&](const char* why) {
        result.push_back(why);
        return kRefused;
    };
    const unsigned long bits = number(handover.value("mask", json(0)));
    json box;
    // Bit n of the mask stands for slot n, from 0 to 7: mask 8 selects slot 3. If several boxes
    // match, the last one is used.
    for (const json& p : state.value("dynamicPartitions", json::array()))
        if (bits & 1ul << (number(p.value("slot", json(0))) & 7))
            box = p;
    if (!box.is_object())
        return refuse("no drop box");
    const json attached = state.value("attached", json::object());
    // While the box is attached, its content on the host has not yet become the controller's copy
    // that is read below.
    if (number(attached.value("dynamic", json(0))) & bits)
        return refuse("drop box attached");
    const fs::path content = fs::path(root) / "sim/partitions" / box.value("label", std::string());
    std::string manifest;
    if (!readWhole((content / "update.xml").string(), manifest))
        return refuse("manifest missing");
    // Taken over the raw bytes before parsing, so even a change of white space is refused.
    if (md5Hex(manifest) != handover.value("digest", std::string()))
        return refuse("digest differs");
    std::vector<ManifestEntry> entries;
    if (!parseManifest(manifest, entries))
        return refuse("manifest not well-formed");
    std::error_code ec;
    unsigned long long used = 0;
    // Sums the regular files at every depth, the manifest included; using exactly the grant is
    // still allowed.
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(content, ec))
        if (f.is_regular_file(ec))
            used += f.file_size(ec);
    if (used > number(box.value("units", json(0))) * kUnit)
        return refuse("drop box over its grant");

    // Numbered only once the checks have passed, so an earlier refusal uses up no number, while a
    // failing entry does.
    const unsigned long n = number(state.value("handovers", json(0))) + 1;
    state["handovers"] = n;
    const fs::path archive = fs::path(root) / "sim/handovers" / std::to_string(n);
    fs::create_directories(archive, ec);
    fs::copy_file(content / "update.xml", archive / "update.xml", fs::copy_options::overwrite_existing, ec);
    for (const ManifestEntry& e : entries)
        if (!carryOut(e, content, root, description, state, archive))
            return refuse("entry failed");
    // Comes after the entries so that it hits the copies they have just written.
    corruptCopies(description, root);
    result.push_back("carried out");
    return kAccepted;
}

} // namespace

void answerHandOver(const json& description, json& state, const std::string& root, Exchange& x)
{
    uint8_t* d = x.data;
    json& handover = state["handover"];
    // Byte 5 tells an opening part (0) from a digest part (1). Opening replaces any unfinished
    // hand-over; the mask has its high byte first, so 0x00, 0x08 gives 8.
    if (d[5] == 0) {
        handover = {{"mask", static_cast<unsigned>(d[6] << 8 | d[7])}, {"digest", ""}, {"parts", 0}};
        d[2] = kAccepted;
        return;
    }
    // A digest part without an opening one finds null here and is refused.
    if (!handover.is_object() || d[5] != 1) {
        d[2] = kRefused;
        return;
    }
    std::string digest = handover.value("digest", std::string());
    // A part carries up to ten characters and ends early at a zero byte, so the 32 characters
    // arrive as 10, 10, 10 and 2.
    for (size_t i = 6; i < 16 && d[i] != 0; ++i)
        digest += static_cast<char>(d[i]);
    handover["digest"] = digest;
    const unsigned long parts = number(handover.value("parts", json(0))) + 1;
    handover["parts"] = parts;
    d[2] = kAccepted;
    if (parts == 4) {
        // Copied because erasing the key destroys what handover refers to. It is erased before
        // complete() runs, so after a refusal too the host has to open again.
        const json done = handover;
        state.erase("handover");
        d[2] = complete(description, state, root, done);
    }
}

} // namespace simipmi
