// The built program's inventory of a copy of the demo package, read back as
// a deployment tool would: with an XML parser.
#include "tests/support/FakePlatform.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

// xmlGetProp returns an allocated copy that the caller must free, or null when the attribute is
// absent. The text is therefore copied before xmlFree, and an absent attribute looks the same as
// an empty one: both give "".
std::string attributeOf(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

TEST(InventoryEndToEnd, DemoPackageInventoryIsAWellFormedDocument)
{
    TempDir work;
    const fs::path demo = fs::path(SIM_LIBRARY_DIR) / ".." / "demo";
    const fs::path package = fs::path(work.path()) / "package";
    // The program runs from a copy, so files it writes beside itself do not land in the demo
    // directory.
    fs::copy(demo, package, fs::copy_options::recursive);
    work.write("bin/modprobe", "#!/bin/sh\nexit 0\n");
    // Without the execute bit the script could not be started by name through PATH.
    fs::permissions(work.file("bin/modprobe"), fs::perms::owner_all);

    // Only a harmless stand-in for modprobe is on PATH for the control
    // driver load.
    testing_support::ProgramOutcome run =
        testing_support::runProgram((package / "kestrun").string(), package.string(), {"-i"}, work.file("bin"));
    ASSERT_EQ(0, run.exitCode) << run.out;

    // The flags forbid network access and silence the parser's own messages. A malformed document
    // comes back as null, and the next assertion then prints the text.
    xmlDoc* doc = xmlReadMemory(run.out.data(), static_cast<int>(run.out.size()), "inventory.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(nullptr, doc) << run.out;
    xmlNode* root = xmlDocGetRootElement(doc);
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("KRXInventory", reinterpret_cast<const char*>(root->name));

    std::vector<std::string> devices;
    bool errorElement = false;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(node->name);
        if (name == "QBStatus")
            errorElement = true;
        if (name != "Device")
            continue;
        // The first child is taken to be the Application element. Whitespace in front of it would
        // be a text node without attributes, so the version would read as empty and fail the
        // check.
        xmlNode* application = node->children;
        const std::string version = application ? attributeOf(application, "version") : "";
        const std::string display = attributeOf(node, "display");
        EXPECT_FALSE(version.empty()) << display;
        devices.push_back(display);
    }
    xmlFreeDoc(doc);

    EXPECT_FALSE(errorElement);
    // Vector equality checks order and count too. Two drive names occur twice, so a set would hide
    // a lost duplicate.
    const std::vector<std::string> expected = {
        "RQ7 RAID Integrated Controller 0",
        "VLD146SA356",
        "MRL ML1602ABQS",
        "SAS/SATA Backplane 0:0 Tarnoke",
        "SAS/SATA Backplane 0:0 Backplane",
        "Strandhold ZT4666-0 EMM-0",
        "Strandhold ZT4666-0 EMM-1",
        "Strandhold ZT4866-1 EMM-0",
        "Strandhold ZT4866-1 EMM-1",
        "SQ7 SAS Adapter Controller 0",
        "MRL ML1602ABQS",
        "VLD300SA656",
        "SQ9 SAS2 Integrated Controller 0",
        "SAS BP Expander",
        "VLD146SA356",
    };
    EXPECT_EQ(expected, devices);
}

}  // namespace
