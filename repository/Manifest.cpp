// The manifest "update.xml" that tells the controller what to do with the
// drop box. The controller checks a digest over these exact bytes, so every
// tab and line feed below is part of the format.
#include "repository/CopyQueue.h"

#include "repository/Md5Wrapper.h"
#include "repository/TelmoLog.h"

namespace {

const char c_Declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The empty string is for values outside the enumeration; every listed mode is written under its
// own name.
const char* modeText(exmlMode mode)
{
    switch (mode) {
    case filecopy: return "filecopy";
    case dircopy: return "dircopy";
    case filemove: return "filemove";
    case dirmove: return "dirmove";
    case filedelete: return "filedelete";
    case dirdelete: return "dirdelete";
    case fileappend: return "fileappend";
    case dirmake: return "dirmake";
    case ssib: return "ssib";
    case twl_update_records: return "twl_update_records";
    case twl_update_entire_inventory: return "twl_update_entire_inventory";
    case twl_query_current_records: return "twl_query_current_records";
    case twl_query_history_records: return "twl_query_history_records";
    case twl_query_event_records: return "twl_query_event_records";
    case twl_query_dependency: return "twl_query_dependency";
    }
    return "";
}

// The value goes in as it is, so text that may hold markup characters must pass through xmlEscape
// first.
std::string element(const char* name, const std::string& value)
{
    return std::string("<") + name + ">" + value + "</" + name + ">";
}

// The order is printed as a signed number, so 0xFFFFFFFF appears as -1. No line feed follows the
// tag; CreateTWLConfigFile adds one, AddCfgEntry does not.
std::string fileStart(uint32_t order)
{
    return "\t<File order=\"" + std::to_string(static_cast<int32_t>(order)) + "\">";
}

std::string tabs(int count) { return std::string(static_cast<size_t>(count), '\t'); }

} // namespace

// Works in one pass over the input, so the ampersand that starts an inserted entity is not escaped
// again. Calling it twice on the same text would escape it twice.
std::string xmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Opens the root element. AddCfgEntry calls belong between this and AddCfgFtr, which closes it.
void AddCfgHdr(std::ostringstream* out)
{
    TELMO_LOG("Adding the config file header");
    *out << c_Declaration << '\n' << "<TELMO_Update>" << '\n';
}

void AddCfgFtr(std::ostringstream* out)
{
    TELMO_LOG("Adding the config file footer");
    *out << "</TELMO_Update>" << '\n' << '\n';
}

// Builds the whole element in a string and writes it last, so an exception while building adds
// nothing to the stream and gives false.
bool AddCfgEntry(std::ostringstream* out, cfgEntry entry, bool sourceInDropBox)
{
    try {
        // Two modes replace the destination: ssib takes the file name of the source ("a/b/c.bin"
        // gives "c.bin", a name without a slash stays whole), and dirdelete takes the source path,
        // as that is the directory to delete.
        std::string d = entry.destination;
        if (entry.mode == ssib)
            d = entry.source.substr(entry.source.rfind('/') == std::string::npos ? 0 : entry.source.rfind('/') + 1);
        else if (entry.mode == dirdelete)
            d = entry.source;
        std::string s;
        // The Source of a file copy or append is the entry's source when the file is in the drop
        // box, otherwise it is derived from the destination. With no destination it stays empty.
        if (sourceInDropBox)
            s = entry.source;
        else if (!entry.destination.empty())
            s = withoutFirstComponent(entry.destination);
        // Paths come from file names and the package description.
        const std::string S = xmlEscape(s), D = xmlEscape(d), src = xmlEscape(entry.source);

        std::string text = fileStart(entry.order) + element("Hash", entry.hash);
        const std::string mode = element("Mode", modeText(entry.mode));
        // The line feeds differ by mode: filecopy has none between its elements, filemove has one
        // after each, dircopy only one after Mode. They are covered by the digest, so do not even
        // them out.
        switch (entry.mode) {
        case filecopy:
        case fileappend:
            text += element("Source", S) + element("Destination", D) + mode;
            break;
        case filemove:
            text += element("SourceTELMO", src) + "\n" + element("Destination", D) + "\n" + mode + "\n";
            break;
        case dirmove:
        case dircopy:
            text += element("SourceTELMO", src) + "\n" + element("Destination", D) + mode + "\n";
            break;
        case filedelete:
        case dirdelete:
            text += element("Destination", D) + "\n" + mode + "\n";
            break;
        case dirmake:
            text += element("Destination", D) + mode + "\n";
            break;
        // The bare file name is written as Source, and there is no Destination.
        case ssib:
            text += element("Source", D) + "\n" + mode + "\n";
            break;
        // The twl modes get no Mode element here; CreateTWLConfigFile writes those.
        default:
            break;
        }
        // Tests the replaced destination, so a dirdelete entry with only a source still names its
        // algorithm. Other hash algorithms add no element.
        if (!d.empty()) {
            if (entry.hashAlgorithm == HASH_SHA1)
                text += "<Algorithm>SHA1</Algorithm>\n";
            else if (entry.hashAlgorithm == HASH_MD5)
                text += "<Algorithm>MD5</Algorithm>\n";
        }
        text += "</File>\n";
        *out << text;
        return true;
    } catch (...) {
        TELMO_LOG("doCopy failed");
        return false;
    }
}

// Writes a complete manifest, header and footer included, so it is not combined with AddCfgHdr and
// AddCfgFtr. The indentation changes with the mode, four tabs or two, and is part of the digested
// bytes.
bool CreateTWLConfigFile(std::ostringstream* out, std::vector<cfgEntry> entries)
{
    static md5wrapper digests;
    *out << c_Declaration << '\n' << "<TELMO_Update>" << '\n';
    for (const cfgEntry& entry : entries) {
        *out << fileStart(entry.order) << '\n';
        switch (entry.mode) {
        case twl_update_records:
            *out << tabs(4) << element("Mode", modeText(entry.mode)) << '\n'
                 << tabs(4) << element("Source", updInvFileName) << '\n';
            break;
        // Hash and source come from the entry here, unlike the dependency query, which ignores
        // both.
        case twl_update_entire_inventory:
            *out << tabs(2) << element("Hash", entry.hash) << '\n'
                 << tabs(2) << element("Source", xmlEscape(entry.source)) << '\n'
                 << tabs(2) << element("Mode", modeText(entry.mode)) << '\n';
            break;
        case twl_query_history_records:
        case twl_query_event_records:
            *out << tabs(4) << element("Mode", modeText(entry.mode)) << '\n';
            break;
        // The hash is computed from the package file during this call, so that file must already
        // be in its final state.
        case twl_query_dependency:
            *out << tabs(2) << element("Source", pkgFileName) << '\n'
                 << tabs(2) << element("Hash", digests.getHashFromFile(pkgFileName)) << '\n'
                 << tabs(2) << element("Mode", modeText(entry.mode)) << '\n';
            break;
        // Every mode without a case above, not just twl_query_current_records, is written as a
        // query of the current records.
        default:
            *out << tabs(4) << element("Mode", modeText(twl_query_current_records)) << '\n';
            break;
        }
        // Unlike in AddCfgEntry, the algorithm is written whether or not the entry has a
        // destination.
        if (entry.hashAlgorithm == HASH_SHA1)
            *out << tabs(2) << "<Algorithm>SHA1</Algorithm>" << '\n';
        else if (entry.hashAlgorithm == HASH_MD5)
            *out << tabs(2) << "<Algorithm>MD5</Algorithm>" << '\n';
        *out << "\t</File>" << '\n';
    }
    *out << "</TELMO_Update>" << '\n' << '\n';
    return true;
}
