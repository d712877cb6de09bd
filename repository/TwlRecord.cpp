// The change-log record "input.xml": one line describing one updated
// device, from the caller's fragment or from the package description and
// the system identifier.
#include "repository/CopyQueue.h"

#include "kestrun/Platform/Platform.h"
#include "repository/PackageXml.h"
#include "repository/secureTelmo.h"

#include <memory>
#include <unistd.h>

namespace {

using packagexml::named;

constexpr size_t c_MaxIdOutput = 1024;

std::string textOf(const xmlNode* node)
{
    // libxml2 returns an allocated copy of the text of the node and everything below it, which the
    // caller must free. The copy into a std::string therefore comes before xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Writes an attribute, whereas packagexml::attribute reads one; the namespace in the call tells
// them apart. The value passes through xmlEscape because it is placed between double quotes.
std::string attribute(const char* name, const std::string& value)
{
    return std::string(name) + "=\"" + xmlEscape(value) + "\"";
}

// Copies the known attributes in a fixed order and leaves out those the source lacks. With only
// type "a" and min_version "2" the result is <verCompat type="a" min_version="2"></verCompat>.
std::string verCompatElement(const xmlNode* v)
{
    std::string text = "<verCompat ";
    for (const char* name : {"type", "componentType", "componentID"}) {
        std::string value;
        if (packagexml::attribute(v, name, value))
            text += attribute(name, value) + " ";
    }
    std::string minVersion;
    if (packagexml::attribute(v, "min_version", minVersion))
        text += attribute("min_version", minVersion);
    return text + "></verCompat>";
}

// Child nodes from the second on: the first is the white space in front
// of the first element in an indented file.
const xmlNode* secondChild(const xmlNode* node) { return node->children ? node->children->next : nullptr; }

} // namespace

// Runs getSystemId from the working directory and returns the last four characters of its "System
// ID" line. An empty string stands for every failure, from a script without output to a line that
// is too short.
std::string secureTelmo::getSysID()
{
    char cwd[1024];
    if (!::getcwd(cwd, sizeof cwd) || cwd[0] == '\0')
        return "";
    // A script that writes without end is read no further than the part of
    // its output that is ever looked at, then ends on the broken pipe.
    std::string output;
    m_platform.processes().runCaptureAtMost({std::string(cwd) + "/getSystemId"}, output, c_MaxIdOutput, true);
    output = output.substr(0, output.find('\0'));
    if (output.empty())
        return "";
    // The leading line feed ties the match to the start of a line, and a match at the very start
    // of the output is refused, so some output has to come before it.
    const size_t mark = output.find("\nSystem ID");
    if (mark == std::string::npos || mark == 0)
        return "";
    // The mark is 10 characters long and one more, such as a colon, is skipped. In "x\nSystem ID:
    // 0x1234\n" the mark is at 1, the value starts at 12 and the line ends at 19, which yields
    // "1234".
    const size_t from = mark + 11;
    if (from > output.size())
        return "";
    const size_t end = output.find('\n', from);
    // A line without its line feed may have been cut off by the output limit, so it is refused.
    if (end == std::string::npos || end == from || end - from < 4)
        return "";
    return output.substr(end - 4, 4);
}

// Returns the compatibility fragment for one system and fills the three references on the way.
// They keep the caller's values where nothing is found, and may already be filled when the result
// is empty.
std::string getPkgInfo(std::string systemId, std::string& packageName, std::string& componentType,
                       std::string& vendorVersion)
{
    packagexml::Doc doc = packagexml::read(pkgFileName);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!named(root, "SoftwareComponent"))
        return "";
    packagexml::attribute(root, "vendorVersion", vendorVersion);

    const xmlNode* compat = nullptr;
    bool nameTaken = false, typeTaken = false;
    // The walk stops at the first versionCompatibilities, so a Name or ComponentType placed after
    // it is not seen. A Name also counts only before the first ComponentType that has a value.
    for (const xmlNode* n = root->children; n && !compat; n = n->next) {
        if (named(n, "Name") && !nameTaken && !typeTaken) {
            for (const xmlNode* c = secondChild(n); c; c = c->next) {
                if (named(c, "Display")) {
                    const std::string text = textOf(c);
                    // Keeps the part before the first comma: "Card, rev 2" becomes "Card". Without
                    // a comma, find gives npos and the whole text stays.
                    packageName = text.substr(0, text.find(','));
                    nameTaken = true;
                    break;
                }
            }
        } else if (named(n, "ComponentType")) {
            std::string value;
            if (packagexml::attribute(n, "value", value)) {
                componentType = value;
                typeTaken = true;
            }
        } else if (named(n, "versionCompatibilities")) {
            compat = n;
        }
    }
    if (!compat)
        return "";
    std::string fragment = "<versionCompatibilities>";
    for (const xmlNode* v = secondChild(compat); v; v = v->next) {
        if (!named(v, "verCompat"))
            continue;
        // An entry without a list of systems is not restricted, so it is written whatever the
        // system ID. The others are written once for each listed ID that matches.
        if (!secondChild(v)) {
            fragment += verCompatElement(v);
            continue;
        }
        for (const xmlNode* list = secondChild(v); list; list = list->next) {
            if (!named(list, "versionSupportedSystems"))
                continue;
            for (const xmlNode* id = secondChild(list); id; id = id->next)
                if (named(id, "versionSystemID") && textOf(id) == systemId)
                    fragment += verCompatElement(v);
        }
    }
    return fragment + "</versionCompatibilities>";
}

std::string buildTwlRecord(secureTelmo& client, const std::string& componentID, const std::string& fragment)
{
    std::string record = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Records><Device AgentID=\"3\" ";
    if (fragment.empty()) {
        const std::string systemId = client.getSysID();
        std::string name, type, version;
        // Must run before the lines below, since it fills name, type and version. What it does not
        // find is still written, as an empty attribute.
        const std::string compat = getPkgInfo(systemId, name, type, version);
        record += attribute("componentID", componentID) + " " + attribute("display", name) + " >";
        record += "<Application " + attribute("componentType", type) + " " + attribute("version", version) + " " +
                  attribute("display", name) + " />";
        record += compat + "</Device>";
    } else {
        // The record has already opened its Device tag, so the fragment continues after its own
        // "<Device ", which is 8 characters long; anything before that is dropped. A fragment
        // without the tag is appended whole. Either way it must finish the open tag and close
        // Device itself, as only </Records> follows, and componentID is not used.
        const size_t at = fragment.find("<Device ");
        record += at == std::string::npos ? fragment : fragment.substr(at + 8);
    }
    return record + "</Records>";
}
