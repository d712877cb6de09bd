// The component id from the package description, the directory listing
// and the refusals of the rollback layout that need no partition.
#include "tests/repository/TelmoRig.h"
#include "repository/CopyQueue.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

using telmotest::Rig;

namespace {

// Builds small package directories and partition trees in a fresh rig and checks what the rollback
// client makes of them. A component id is picked from package.xml, a partition directory is
// listed, and a first payload is turned down before anything is attached because no id can be
// found. The checks look at the returned value together with the stored error code, the log or the
// controller's journal, so that a refusal for the wrong reason also fails. The last test needs no
// rig and covers only how a payload's file name is cut from its path. This helper wraps device
// elements in the fixed envelope, so a table row states only what differs.
std::string package(const std::string& devices)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SoftwareComponent>\n  <SupportedDevices>\n" + devices +
           "  </SupportedDevices>\n</SoftwareComponent>\n";
}

// The expected ids show the choice: the smallest id in text order wins, wherever it stands in the
// list. "10" beats "2" because '1' sorts before '2', and "77" beats "77b" because a prefix sorts
// first. The last rows refuse ids that could not serve as one plain directory name.
TEST(RollbackLayout, ComponentIdFromThePackageDescription)
{
    struct Case {
        const char* name;
        std::string xml; // empty: no file
        bool ok;
        std::string id;
        // A null pointer means that the row makes no claim about the log.
        const char* log;
    } table[] = {
        {"one device", package("    <Device componentID=\"4711\"/>\n"), true, "4711", "Found component ID"},
        {"sorted as text", package("<Device componentID=\"2\"/><Device componentID=\"10\"/>"), true, "10", nullptr},
        {"prefix first", package("<Device componentID=\"77b\"/><Device componentID=\"77\"/>"), true, "77", nullptr},
        {"compact", "<SoftwareComponent><SupportedDevices><Device componentID=\"9\"/></SupportedDevices>"
                    "</SoftwareComponent>",
         true, "9", nullptr},
        {"device without id", package("<Device/><Device componentID=\"31\"/>"), true, "31", nullptr},
        {"missing file", "", false, "", "Could not open package.xml"},
        {"not well-formed", "<SoftwareComponent><SupportedDevices>", false, "", "Could not open package.xml"},
        {"other root", "<Package><SupportedDevices><Device componentID=\"1\"/></SupportedDevices></Package>", false,
         "", "Root node is not SoftwareComponent"},
        {"no SupportedDevices", "<SoftwareComponent><Device componentID=\"1\"/></SoftwareComponent>", false, "",
         "Did not find SupportedDevices or Device or componentID"},
        {"nested too deep", package("<Group><Device componentID=\"1\"/></Group>"), false, "",
         "Did not find SupportedDevices or Device or componentID"},
        {"empty id", package("<Device componentID=\"\"/>"), false, "", nullptr},
        {"dot dot", package("<Device componentID=\"..\"/>"), false, "", nullptr},
        {"dot", package("<Device componentID=\".\"/>"), false, "", nullptr},
        {"slash", package("<Device componentID=\"a/b\"/>"), false, "", nullptr},
        {"backslash", package("<Device componentID=\"a\\b\"/>"), false, "", nullptr},
        {"control character", package("<Device componentID=\"a&#9;b\"/>"), false, "", nullptr},
    };
    for (const Case& c : table) {
        Rig rig;
        if (!c.xml.empty())
            rig.package.write("package.xml", c.xml);
        secureTelmo client(rig.host);
        // The preset value shows that a failed lookup leaves the caller's string untouched.
        std::string id = "unchanged";
        EXPECT_EQ(c.ok, client.get_comp_id(id)) << c.name;
        EXPECT_EQ(c.ok ? c.id : "unchanged", id) << c.name;
        if (!c.ok) {
            // The refusals share one code, so only the log text tells a missing file from a wrong
            // root or a missing device.
            EXPECT_EQ(VRIM_PACKAGEXMLERROR, client.getVRIMError()) << c.name;
        }
        if (c.log) {
            EXPECT_TRUE(rig.logHas(c.log)) << c.name;
        }
    }
}

// The first path mixes both separators and must still reach /tmp/TLM022/7/current. The vector
// starts with a stale name to show that a listing replaces its content and does not append to it.
TEST(RollbackLayout, ListingTurnsBackslashesAndSkipsDots)
{
    Rig rig;
    rig.host.root.write("/tmp/TLM022/7/current/a.bin", "a");
    rig.host.root.write("/tmp/TLM022/7/current/b.bin", "b");
    rig.host.root.write("/tmp/TLM022/7/previous/.keep", "");
    secureTelmo client(rig.host);
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(client.system_specific_list_dir("/tmp/TLM022/\\7\\current", names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"a.bin", "b.bin"}), names);
    ASSERT_TRUE(client.system_specific_list_dir("/tmp/TLM022/7", names));
    // The two names are current and previous; a count of 4 would mean that "." and ".." had
    // slipped in.
    EXPECT_EQ(2u, names.size());
    // A directory that does not exist is a failure, not an empty listing, and it still clears the
    // names of the call before.
    EXPECT_FALSE(client.system_specific_list_dir("/tmp/TLM022/8", names));
    EXPECT_EQ(VRIM_INTERROR, client.getVRIMError());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(string_in_list("current", {"previous", "current"}));
    // The comparison is exact, so a different case does not match.
    EXPECT_FALSE(string_in_list("Current", {"previous", "current"}));
    EXPECT_FALSE(string_in_list("", {}));
}

TEST(RollbackLayout, FirstPayloadWithoutComponentIdAttachesNothing)
{
    Rig rig;
    rig.libraryAsFirstName();
    // Well-formed and with the right root, so the lookup gets past the file and root checks and
    // fails for want of a device.
    rig.package.write("package.xml", "<SoftwareComponent/>");
    rig.package.write("fw.bin", "x");
    secureTelmo client(rig.host);
    ASSERT_TRUE(client.BeginTelmoSession(60));
    ASSERT_TRUE(client.StartCopyFile());
    EXPECT_FALSE(client.AddNFile(rig.package.file("fw.bin")));
    EXPECT_EQ(VRIM_PACKAGEXMLERROR, client.getVRIMError());
    EXPECT_TRUE(client.copyEntries().empty());
    // A2/05 is the attach command; its absence shows that the id is looked up before the partition
    // is touched.
    for (const std::string& key : rig.journalKeys())
        EXPECT_NE("A2/05", key);
    // The flag is set, so the next call goes straight to its payload; with
    // no id to lay it out under it is refused too.
    EXPECT_FALSE(client.AddNFile(rig.package.file("fw.bin")));
    EXPECT_EQ(VRIM_PACKAGEXMLERROR, client.getVRIMError());
    EXPECT_TRUE(client.copyEntries().empty());
    EXPECT_TRUE(rig.logHas("Adding subsequent N payload file"));

    // A new copy session starts with the first payload again.
    EXPECT_TRUE(client.EndCopyFile());
    ASSERT_TRUE(client.StartCopyFile());
    EXPECT_FALSE(client.AddNFile(rig.package.file("fw.bin")));
    // The log covers both copy sessions. The first session's second call logged the subsequent
    // text, so two matches mean one first payload in each session.
    const std::string log = rig.log();
    size_t firsts = 0;
    for (size_t at = log.find("Adding first N payload file"); at != std::string::npos;
         at = log.find("Adding first N payload file", at + 1))
        ++firsts;
    EXPECT_EQ(2u, firsts);
}

// The name starts after the last separator of either kind, so "a/b\c" gives "c"; a path without a
// separator is returned whole.
TEST(RollbackLayout, PayloadNames)
{
    struct Case {
        const char* path;
        const char* name;
    } table[] = {{"/a/b/fw.bin", "fw.bin"}, {"C:\\img\\fw.bin", "fw.bin"}, {"a/b\\c", "c"}, {"a\\b/c", "c"},
                 {"plain", "plain"}};
    for (const Case& c : table)
        EXPECT_EQ(c.name, lastComponent(c.path)) << c.path;
}

} // namespace
