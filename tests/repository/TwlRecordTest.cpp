// The change-log record input.xml byte for byte, the system identifier
// taken from the package's getSystemId output, and the refusals of the
// record update that come before any drop box.
#include "sim/host/SimulatedHost.h"
#include "tests/repository/TelmoRig.h"
#include "repository/CopyQueue.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using telmotest::Rig;

namespace {

// Stops inside the Device start tag, after a blank, so each expected string carries on with
// attributes and closes the tag itself.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Records><Device AgentID=\"3\" ";

// Scripts on the fake runner are keyed by full path, and the program is expected to run
// getSystemId as an absolute path below the current directory. The tests call this once their Rig
// exists, so both sides name the same directory.
std::string cwd()
{
    char buf[1024];
    // getcwd returns null when the path and its terminator don't fit in the 1024 bytes; the result
    // is then an empty string.
    return ::getcwd(buf, sizeof buf) ? buf : "";
}

// The three verCompat elements cover the filter by system: the first has no list, the second lists
// 0AB1 and 0C2D, the third only 0C2D. The first also carries an attribute that must not reach the
// record, and the display name has two commas to show where it is cut.
const char kPackage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<SoftwareComponent schemaVersion="1.0" vendorVersion="A07" packageID="X1">
  <Name>
    <Display lang="en">Harrow SAS Drive Firmware, A07, Multiple</Display>
  </Name>
  <ComponentType value="FRMW"/>
  <SupportedDevices>
    <Device componentID="4711"/>
  </SupportedDevices>
  <versionCompatibilities>
    <verCompat min_version="A01" componentID="4711" type="fw" extra="dropped"/>
    <verCompat min_version="A03">
      <versionSupportedSystems>
        <versionSystemID>0AB1</versionSystemID>
        <versionSystemID>0C2D</versionSystemID>
      </versionSupportedSystems>
    </verCompat>
    <verCompat componentType="FRMW" type="x">
      <versionSupportedSystems>
        <versionSystemID>0C2D</versionSystemID>
      </versionSupportedSystems>
    </verCompat>
  </versionCompatibilities>
</SoftwareComponent>
)";

// The fragment keeps its attributes and children as they are, so &amp; must not be escaped a
// second time. Only its opening "<Device " gives way to the one in kHead, which already holds the
// AgentID.
TEST(TwlRecord, FromAControllerFragment)
{
    Rig rig;
    secureTelmo client(rig.host);
    EXPECT_EQ(std::string(kHead) + "name=\"Ctl &amp; 1\"><Application version=\"2\"/></Device></Records>",
              buildTwlRecord(client, "0", "<Device name=\"Ctl &amp; 1\"><Application version=\"2\"/></Device>"));
    EXPECT_TRUE(rig.host.runner.calls().empty()); // no getSystemId for a fragment
}

// An empty fragment makes the record come from package.xml, with the id argument as componentID.
// The name is cut at its first comma and used for both the device and the application.
TEST(TwlRecord, FromThePackageDescriptionAndTheSystemId)
{
    Rig rig;
    secureTelmo client(rig.host);
    rig.package.write("package.xml", kPackage);
    rig.host.runner.script(cwd() + "/getSystemId", 0, "Simulated system\nSystem ID=0AB1\nend\n");
    // For 0AB1 the element without a list and the one listing 0AB1 stay, and the third goes.
    // Attributes come out as type, componentID, min_version, whatever their order in the source,
    // and the list of systems is not copied.
    const std::string compat =
        "<versionCompatibilities><verCompat type=\"fw\" componentID=\"4711\" min_version=\"A01\"></verCompat>"
        "<verCompat min_version=\"A03\"></verCompat></versionCompatibilities>";
    // The comparison is exact, so the blanks before ">" and "/>" are part of the expected format.
    EXPECT_EQ(std::string(kHead) +
                  "componentID=\"0\" display=\"Harrow SAS Drive Firmware\" >"
                  "<Application componentType=\"FRMW\" version=\"A07\" display=\"Harrow SAS Drive Firmware\" />" +
                  compat + "</Device></Records>",
              buildTwlRecord(client, "0", ""));
    // Has to stop the test on failure, because the next line indexes the first call.
    ASSERT_EQ(1u, rig.host.runner.calls().size());
    EXPECT_EQ((std::vector<std::string>{cwd() + "/getSystemId"}), rig.host.runner.calls()[0].argv);

    // Another system: only the elements for it and those without lists.
    rig.host.runner.script(cwd() + "/getSystemId", 0, "x\nSystem ID:0C2D\n");
    // 0C2D is in both lists, so all three elements stay. The separator is a colon this time, which
    // is accepted like the equals sign. An element without min_version keeps a blank before its
    // ">", while one ending in min_version has none.
    EXPECT_NE(std::string::npos,
              buildTwlRecord(client, "0", "").find("<versionCompatibilities><verCompat type=\"fw\" componentID=\"4711\" "
                                           "min_version=\"A01\"></verCompat><verCompat min_version=\"A03\">"
                                           "</verCompat><verCompat type=\"x\" componentType=\"FRMW\" ></verCompat>"
                                           "</versionCompatibilities>"));
}

// Missing or differently laid out descriptions still give a complete record, with empty attributes
// for what was not found. Layout matters: the name is found when a line feed stands before both
// Name and Display, but not in the compact form or when ComponentType comes before Name.
TEST(TwlRecord, PackageDescriptionVariants)
{
    // An empty xml means that no package.xml is written. The record text ends at </Device>; the
    // closing Records tag is added in the comparison.
    struct Case {
        const char* name;
        std::string xml;
        std::string record; // after kHead
    } table[] = {
        {"no file", "",
         "componentID=\"7\" display=\"\" ><Application componentType=\"\" version=\"\" display=\"\" /></Device>"},
        {"no compatibilities, no comma",
         "<SoftwareComponent vendorVersion=\"B&amp;1\">\n<Name>\n<Display>Plain &lt;Name&gt;</Display></Name>"
         "<ComponentType value=\"APAC\"/></SoftwareComponent>",
         "componentID=\"7\" display=\"Plain &lt;Name&gt;\" ><Application componentType=\"APAC\" "
         "version=\"B&amp;1\" display=\"Plain &lt;Name&gt;\" /></Device>"},
        {"type before name",
         "<SoftwareComponent>\n<ComponentType value=\"T\"/><Name>\n<Display>N</Display></Name></SoftwareComponent>",
         "componentID=\"7\" display=\"\" ><Application componentType=\"T\" version=\"\" display=\"\" /></Device>"},
        {"compact name", "<SoftwareComponent><Name><Display>N</Display></Name></SoftwareComponent>",
         "componentID=\"7\" display=\"\" ><Application componentType=\"\" version=\"\" display=\"\" /></Device>"},
        {"other root", "<Package vendorVersion=\"1\"/>",
         "componentID=\"7\" display=\"\" ><Application componentType=\"\" version=\"\" display=\"\" /></Device>"},
        {"compatibilities without a system id",
         "<SoftwareComponent><versionCompatibilities>\n<verCompat min_version=\"1\"/>\n<verCompat>\n"
         "<versionSupportedSystems>\n<versionSystemID></versionSystemID></versionSupportedSystems></verCompat>"
         "</versionCompatibilities></SoftwareComponent>",
         "componentID=\"7\" display=\"\" ><Application componentType=\"\" version=\"\" display=\"\" />"
         "<versionCompatibilities><verCompat min_version=\"1\"></verCompat><verCompat ></verCompat>"
         "</versionCompatibilities></Device>"},
    };
    for (const Case& c : table) {
        // A new rig for each row keeps a package.xml written for one row from being read in the
        // next.
        Rig rig;
        if (!c.xml.empty())
            rig.package.write("package.xml", c.xml);
        // The script fails without output, so these records are built with an empty system id. In
        // the last row the element whose versionSystemID is empty is kept all the same.
        rig.host.runner.script(cwd() + "/getSystemId", -1);
        secureTelmo client(rig.host);
        EXPECT_EQ(std::string(kHead) + c.record + "</Records>", buildTwlRecord(client, "7", "")) << c.name;
    }
}

// The id is the last four characters before the line end, so " 12345" gives "2345" and "AB" gives
// nothing. The marker is case-sensitive and counts only after a line feed that is not the first
// byte of the output.
TEST(TwlRecord, SystemIdFromTheScriptOutput)
{
    // The row with the embedded null passes its length, 22, since a plain literal would end at the
    // null; the text behind it must not be found. In the long rows 1008 + 1 + 10 + 4 + 1 makes
    // 1024 bytes, and one more filler pushes the line end out of reach.
    struct Case {
        std::string output;
        const char* id;
    } table[] = {
        {"Model\nSystem ID=0AB1\n", "0AB1"},
        {"Model\nSystem ID: 12345\n", "2345"},
        {"System ID=0AB1\n", ""},       // first line: no line feed in front
        {"\nSystem ID=0AB1\n", ""},     // the line feed at the very start
        {"Model\nSystem ID=0AB1", ""},  // no line end after it
        {"Model\nSystem ID=\n", ""},    // nothing after the separator
        {"Model\nSystem ID=AB\n", ""},  // fewer than four characters
        {"Model\nSystem ID", ""},       // cut short
        {"Model\nsystem id=0AB1\n", ""},
        {std::string("Model\0\nSystem ID=0AB1\n", 22), ""},
        {"", ""},
        {std::string(1008, 'm') + "\nSystem ID=0AB1\n", "0AB1"}, // its line end is byte 1024
        {std::string(1009, 'm') + "\nSystem ID=0AB1\n", ""},     // ... byte 1025: not read
    };
    for (const Case& c : table) {
        Rig rig;
        rig.host.runner.script(cwd() + "/getSystemId", 0, c.output);
        secureTelmo client(rig.host);
        EXPECT_EQ(c.id, client.getSysID()) << c.output;
    }
    {
        Rig rig;
        rig.host.runner.script(cwd() + "/getSystemId", -1, "");
        secureTelmo client(rig.host);
        EXPECT_EQ("", client.getSysID());
    }

    // A script that writes without end is read no further than 1024 bytes,
    // and the record is still built: the update goes on to its own checks.
    Rig rig;
    rig.libraryAsFirstName();
    testing_support::RecordingRunner::Script endless;
    // The id line is complete within the first 21 bytes, so cutting the output at the limit cannot
    // harm it.
    endless.output = "Model\nSystem ID=0AB1\n" + std::string(1000, 'x');
    endless.endless = true;
    rig.host.runner.script(cwd() + "/getSystemId", endless);
    secureTelmo client(rig.host);
    EXPECT_EQ("0AB1", client.getSysID());
    // The bound is handed to the runner with the call, so it is the runner that stops reading.
    EXPECT_EQ(1024u, rig.host.runner.calls().back().limit);
    // No session was begun, so the update is refused with VRIM_NOTELMOSESS. The "TWL entry: " line
    // in the log shows that the record was finished before that check.
    EXPECT_FALSE(client.UpdateTWL("0", twl_update_records, ""));
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("TWL entry: "));
    EXPECT_FALSE(rig.logHas("VRIM internal error"));
}

TEST(TwlRecord, RefusalsBeforeAnyDropBox)
{
    Rig rig;
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    // No session: 2, also for a wrong mode; the record is logged first.
    EXPECT_FALSE(client.UpdateTWL("0", twl_query_current_records, "<Device a=\"1\"></Device>"));
    // The mode is wrong here as well, so this error code shows that the session is checked before
    // the mode.
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("TWL entry: "));
    EXPECT_TRUE(rig.logHas("UpdateTWL called with NO Active Session"));
    // Without a session the next call would end at the same refusal as the first and never reach
    // the mode check.
    ASSERT_TRUE(client.BeginTelmoSession(60));
    EXPECT_FALSE(client.UpdateTWL("0", twl_query_current_records, "<Device a=\"1\"></Device>"));
    EXPECT_EQ(VRIM_INVTWLREQ, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("Invalid update TWL request."));
    // The refused request must leave no A2/07 entry in the journal.
    for (const std::string& key : rig.journalKeys())
        EXPECT_NE("A2/07", key);
}

TEST(TwlRecord, DropBoxFilesAreWrittenWithoutFollowingLinks)
{
    Rig rig;
    rig.host.root.write("/tmp/SECUPD/elsewhere", "kept");
    // The link points at an existing file by its real path, so a write that followed it would
    // succeed and replace "kept".
    ASSERT_EQ(0, ::symlink(rig.host.root.path("/tmp/SECUPD/elsewhere").c_str(),
                           rig.host.root.path("/tmp/SECUPD/input.xml").c_str()));
    EXPECT_FALSE(writeWholeFile(rig.host.root, "/tmp/SECUPD/input.xml", "record"));
    EXPECT_EQ("kept", rig.host.root.dir().read("tmp/SECUPD/elsewhere"));
    // A plain new name in the same directory works, which ties the refusal above to the link and
    // not to the directory.
    EXPECT_TRUE(writeWholeFile(rig.host.root, "/tmp/SECUPD/update.xml", "manifest"));
    EXPECT_EQ("manifest", rig.host.root.dir().read("tmp/SECUPD/update.xml"));
    // A missing parent directory makes the write fail.
    EXPECT_FALSE(writeWholeFile(rig.host.root, "/tmp/NOWHERE/update.xml", "manifest"));
}

} // namespace

namespace {

// The demo package's getSystemId on the simulated host, as the record
// of a device without a fragment reads it.
TEST(TwlRecord, DemoPackageSystemIdOnTheSimulatedHost)
{
    // Declared first so that it is destroyed last: the working directory is restored before the
    // package directory goes.
    testing_support::TempDir package;
    std::filesystem::copy_file(std::string(SIM_LIBRARY_DIR) + "/../demo/getSystemId", package.file("getSystemId"));
    simhost::SimulatedHost host(package.path());
    // The script is looked up in the current directory, so this has to come before getSysID is
    // called.
    testing_support::ScopedChdir in(package.path());
    secureTelmo client(host);
    EXPECT_EQ("0B1D", client.getSysID());
    // The relative name reaches the copy in the package directory. The second call then gives an
    // empty id, so the first result is not kept by the client.
    std::remove("getSystemId");
    EXPECT_EQ("", client.getSysID());
}

} // namespace
