// Whole inventory runs in-process: the wrapper over a command line, in a
// package directory with the stand-in libraries, the host faked. Documents
// are asserted whole, since deployment tools parse them byte for byte.
#include "kestrun/Common/FWKWrapper.h"

#include "tests/support/ArgumentVector.h"
#include "tests/support/CaptureStdout.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/ScriptedRepositoryClient.h"
#include "tests/support/SimPackage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using testing_support::CaptureStdout;
using testing_support::FakePlatform;
using testing_support::ScopedChdir;
using testing_support::SimPackage;

namespace {

// Neither constant contains a line break, and the comparisons are exact. A server without devices
// must therefore print HEADER directly followed by FOOTER.
const std::string HEADER = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KRXInventory lang=\"en\">";
const std::string FOOTER = "</KRXInventory>";

// The status becomes the Message id, so status 4 gives id="4". The message is inserted without
// escaping and must be passed exactly as it appears in the document.
std::string errorElement(int status, const std::string& message)
{
    return "<QBStatus result = \"false\"><Message id=\"" + std::to_string(status) + "\">" + message +
           "</Message></QBStatus>";
}

// Carries both a packageVersion and an APP component with a different version. RAID_0 expects
// 6.2.0-0013, which shows that the package version wins over 1.22.02-0612. Each controller built
// here has the same PCI address, so tests tell them apart by id.
json raidController(const std::string& id, const json& devices)
{
    return {{"id", id},
            {"info", {{"vendorId", "0x1000"}, {"deviceId", "0x0060"}, {"subVendorId", "0x1028"},
                      {"subDeviceId", "0x1F0C"}, {"productName", "RQ7 RAID Integrated"},
                      {"packageVersion", "6.2.0-0013"},
                      {"imageComponents", json::array({{{"name", "APP"}, {"version", "1.22.02-0612"},
                                                        {"buildDate", "Jan 10 2009"}, {"buildTime", "10:00:00"}}})}}},
            {"pci", {{"bus", 2}, {"device", 0}, {"function", 0}}},
            {"devices", devices}};
}

// Has no packageVersion, and its single image component is named FW, not APP. The expected
// elements accordingly show the version as "Not Defined" instead of 00.25.47.00. The driverVersion
// does not appear in the expected documents either.
json adapter(const std::string& id, const std::string& deviceId, const std::string& name, const json& devices)
{
    return {{"id", id},
            {"info", {{"vendorId", "0x1000"}, {"deviceId", deviceId}, {"subVendorId", "0x1028"},
                      {"subDeviceId", "0x1F10"}, {"productName", name},
                      {"imageComponents", json::array({{{"name", "FW"}, {"version", "00.25.47.00"}}})}}},
            {"pci", {{"bus", 5}, {"device", 1}, {"function", 0}}},
            {"driverVersion", "3.04.07"},
            {"devices", devices}};
}

// The component id of a SAS drive sits in VPD page dc, that of a SATA drive in ataLog99. Using a
// different id in each place lets the expected elements prove that the right source was read for
// each interface.
json sasDrive(int id)
{
    return {{"id", id}, {"scsiDevType", 0}, {"interface", "SAS"},
            {"inquiry", {{"vendor", "VELDRA"}, {"product", "VLD146SA356"}, {"revision", "HS09"}}},
            {"vpd", {{"dc", {{"componentId", "15314"}}}}}};
}

json sataDrive(int id)
{
    return {{"id", id}, {"scsiDevType", 0}, {"interface", "SATA"},
            {"inquiry", {{"vendor", "ATA"}, {"product", "MRL ML1602ABQS"}, {"revision", "3B05"}}},
            {"ataLog99", {{"componentId", "11467"}}}};
}

// No component id is given here, yet the expected element has 21952 and the name "SAS BP
// Expander". Both must come from the program, while the version 1.02 is the inquiry revision.
json expander(int id)
{
    return {{"id", id}, {"scsiDevType", 0x0F},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "SAS2 BP U746"}, {"revision", "1.02"}}}};
}

// One backplane holds two firmware versions in diagnostic page 4 and is listed as two elements:
// driveBay 2.10 becomes the Tarnoke element and backplane 1.05 the Backplane element, in that
// order.
json backplane(int id)
{
    return {{"id", id}, {"scsiDevType", 13},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "SAS/SATA BP"}, {"revision", "1.05"}}},
            {"diag", {{"4", {{"backplane", "1.05"}, {"driveBay", "2.10"}}}}}};
}

// Serial and tpi are parameters because the program uses them to recognise an enclosure it has
// already listed. The EMM versions end in a blank, which the expected "A04" and "A05" no longer
// have.
json externalEnclosure(int id, const std::string& product, const std::string& serial, const std::string& tpi)
{
    return {{"id", id}, {"scsiDevType", 13},
            {"inquiry", {{"vendor", "QORVA"}, {"product", product}, {"revision", "A04"}, {"serial", serial}}},
            {"vpd", {{"83", {{"tpi", tpi}}}}},
            {"diag", {{"4", {{"emm0", "A04 "}, {"emm1", "A05 "}}}}}};
}

// Describes the three libraries, with an empty controller list where an argument is left out. The
// argument order is also the order in which the devices appear in the document: RAID, then the
// first adapter library, then the second.
json server(const json& raid, const json& ir = json::array(), const json& ir2 = json::array())
{
    return {{"libraries",
             {{"libstorelib.so", {{"controllers", raid}}},
              {"libstorelibir.so", {{"controllers", ir}}},
              {"libstorelibir-2.so", {{"controllers", ir2}}}}}};
}

struct RunResult {
    int rc;
    std::string printed;
};

// The change of directory comes first, so relative paths resolve inside the package from the
// start. The return code must be read before the wrapper is deleted, while the captured text is
// taken afterwards and so includes anything printed during destruction.
RunResult runInventory(const SimPackage& package, std::vector<std::string> args = {"-i"})
{
    ScopedChdir cwd(package.dir());
    FakePlatform host;
    testing_support::UnavailableRepository repository;
    testing_support::ArgumentVector argv(args);
    CaptureStdout out;
    FWKWrapper* wrapper = new FWKWrapper(host, repository);
    wrapper->runFwk(argv.argc(), argv.argv());
    const int rc = wrapper->getRC();
    delete wrapper;
    return {rc, out.text()};
}

// The package lives just for this call. A test that needs its files or journal after the run has
// to build the package itself and use the overload above.
RunResult runInventory(const json& description, std::vector<std::string> args = {"-i"})
{
    SimPackage package;
    package.describe(description);
    return runInventory(package, std::move(args));
}

// Ids lose their 0x prefix and become lower case, so 0x1F0C turns into 1f0c, and subDeviceID
// stands before subVendorID. The display is the product name followed by " Controller " and the
// index.
const std::string RAID_0 =
    "<Device vendorID=\"1000\" deviceID=\"0060\" subDeviceID=\"1f0c\" subVendorID=\"1028\" bus=\"2\" device=\"0\" "
    "function=\"0\" display=\"RQ7 RAID Integrated Controller 0\" impactsTPMmeasurements=\"TRUE\"><Application "
    "componentType=\"FRMW\" version=\"6.2.0-0013\" display=\"RQ7 RAID Integrated Controller 0 Firmware\"/></Device>";
const std::string SAS_0 =
    "<Device vendorID=\"1000\" deviceID=\"7e58\" subDeviceID=\"1f10\" subVendorID=\"1028\" bus=\"5\" device=\"1\" "
    "function=\"0\" display=\"SQ7 SAS Adapter Controller 0\" impactsTPMmeasurements=\"TRUE\"><Application "
    "componentType=\"FRMW\" version=\"Not Defined\" display=\"SQ7 SAS Adapter Controller 0 Firmware\"/></Device>";
// The index starts again at 0 for each of the three libraries, so this element stays "Controller
// 0" even in the mixed server, where other controllers come before it.
const std::string SAS2_0 =
    "<Device vendorID=\"1000\" deviceID=\"7e72\" subDeviceID=\"1f10\" subVendorID=\"1028\" bus=\"5\" device=\"1\" "
    "function=\"0\" display=\"SQ9 SAS2 Adapter Controller 0\" impactsTPMmeasurements=\"TRUE\"><Application "
    "componentType=\"FRMW\" version=\"Not Defined\" display=\"SQ9 SAS2 Adapter Controller 0 Firmware\"/></Device>";

// Drives, expanders and enclosures are identified by a component id and an enum text instead of
// PCI attributes. The display text is used twice, the second time with " Firmware" appended.
std::string component(const std::string& componentId, const std::string& enumId, const std::string& display,
                      const std::string& version)
{
    return "<Device componentID=\"" + componentId + "\" enum=\"" + enumId + "\" display=\"" + display +
           "\"><Application componentType=\"FRMW\" version=\"" + version + "\" display=\"" + display +
           " Firmware\"/></Device>";
}

json sasAdapter(const json& devices) { return adapter("0x01000000", "0x7E58", "SQ7 SAS Adapter", devices); }
json sas2Adapter(const json& devices) { return adapter("0x02000000", "0x7E72", "SQ9 SAS2 Adapter", devices); }

TEST(InventoryRun, DocumentsOfSimulatedServers)
{
    const json none = json::array();
    // The enum text prints both ids in hexadecimal without prefix or padding: controller
    // 0x01000000 becomes 1000000.
    const std::string sasDriveElement = component("15314", "CtrlId 1000000 DeviceId 1", "VLD146SA356", "HS09");
    const std::string sataDriveElement = component("11467", "CtrlId 1000000 DeviceId 2", "MRL ML1602ABQS", "3B05");
    const std::string expanderElement = component("21952", "CtrlId 2000000 DeviceId 3", "SAS BP Expander", "1.02");
    // Device 32 is 0x20, hence "DeviceId 20". The suffix in the enum text keeps the two elements
    // of one backplane distinct.
    const std::string backplaneElements =
        component("11204", "CtrlId 0 DeviceId 20 Tarnoke", "SAS/SATA Backplane 0:0 Tarnoke", "2.10") +
        component("11204", "CtrlId 0 DeviceId 20 Backplane", "SAS/SATA Backplane 0:0 Backplane", "1.05");
    // Device 40 is 0x28 and takes enclosure number 0, which both of its EMM elements share.
    const std::string mireltaElements =
        component("8529", "CtrlId 0 DeviceId 28 EMM-0", "Strandhold ZT4666-0 EMM-0", "A04") +
        component("8529", "CtrlId 0 DeviceId 28 EMM-1", "Strandhold ZT4666-0 EMM-1", "A05");
    // Device 41 is 0x29. The number after the dash counts across both enclosure families, so this
    // ZT4866 becomes -1 because the ZT4666 before it took 0.
    const std::string tavikElements =
        component("22135", "CtrlId 0 DeviceId 29 EMM-0", "Strandhold ZT4866-1 EMM-0", "A04") +
        component("22135", "CtrlId 0 DeviceId 29 EMM-1", "Strandhold ZT4866-1 EMM-1", "A05");

    struct Case {
        const char* name;
        json description;
        std::string devices;
    } cases[] = {
        {"empty server", server(none), ""},
        {"RAID controller", server(json::array({raidController("0", none)})), RAID_0},
        {"SAS adapter", server(none, json::array({sasAdapter(none)})), SAS_0},
        {"second-generation adapter", server(none, none, json::array({sas2Adapter(none)})), SAS2_0},
        {"SAS and SATA drives", server(none, json::array({sasAdapter(json::array({sasDrive(1), sataDrive(2)}))})),
         SAS_0 + sasDriveElement + sataDriveElement},
        {"expander", server(none, none, json::array({sas2Adapter(json::array({expander(3)}))})),
         SAS2_0 + expanderElement},
        {"backplane", server(json::array({raidController("0", json::array({backplane(32)}))})),
         RAID_0 + backplaneElements},
        {"first external family",
         server(json::array({raidController("0", json::array({externalEnclosure(40, "ZT4666", "MIR00001", "0x100")}))})),
         RAID_0 + mireltaElements},
        {"mixed server",
         server(json::array({raidController("0", json::array({backplane(32),
                                                              externalEnclosure(40, "ZT4666", "MIR00001", "0x100"),
                                                              externalEnclosure(41, "ZT4866", "TAV00001", "0x200")}))}),
                json::array({sasAdapter(json::array({sasDrive(1), sataDrive(2)}))}),
                json::array({sas2Adapter(json::array({expander(3)}))})),
         RAID_0 + backplaneElements + mireltaElements + tavikElements + SAS_0 + sasDriveElement + sataDriveElement +
             SAS2_0 + expanderElement},
    };
    // Each case gets a new package, host and wrapper, so no device numbers carry over from one
    // case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = runInventory(c.description);
        EXPECT_EQ(0, run.rc);
        EXPECT_EQ(HEADER + c.devices + FOOTER, run.printed);
    }
}

// A failed enumeration replaces the device list: although the server has controllers and a drive,
// the document holds just the error element, and its status 4 comes with exit code 1. The document
// is still complete, so a parser can read it.
TEST(InventoryRun, FailedEnumerationGivesTheErrorElementAndExitCodeOne)
{
    json description = server(json::array({raidController("0", json::array({sasDrive(1)}))}),
                              json::array({sasAdapter(json::array())}));
    // The fault names no library or controller. Type 1, command 4 is the command that the last
    // test counts as the enumeration.
    description["faults"] = json::array({{{"cmdType", 1}, {"cmd", 4}, {"result", "0x800A"}}});
    RunResult run = runInventory(description);
    EXPECT_EQ(1, run.rc);
    EXPECT_EQ(HEADER +
                  errorElement(4, "The operation failed due to a problem with a required dll.") + FOOTER,
              run.printed);
}

TEST(InventoryRun, FirstBadDeviceStatusFollowsTheDeviceElements)
{
    // The second controller cannot read its information (status 1); the
    // devices around it are still listed and the run succeeds.
    json description = server(json::array({raidController("0", json::array()), raidController("1", json::array()),
                                           raidController("2", json::array())}),
                              json::array({sasAdapter(json::array())}));
    // Controllers 1 and 2 both fail their information read, type 1, command 0, yet one error
    // element is expected: the first bad status is kept and the second adds nothing. It is printed
    // after SAS_0, so it waits until the listing is finished instead of standing where the failure
    // happened.
    description["faults"] = json::array({{{"library", "libstorelib.so"}, {"cmdType", 1}, {"cmd", 0}, {"ctrlId", 1},
                                          {"result", "0x8009"}},
                                         {{"library", "libstorelib.so"}, {"cmdType", 1}, {"cmd", 0}, {"ctrlId", 2},
                                          {"result", "0x8009"}}});
    RunResult run = runInventory(description);
    EXPECT_EQ(0, run.rc);
    EXPECT_EQ(HEADER + RAID_0 + SAS_0 +
                  errorElement(1, "The operation failed due to the occurrence of an unspecified error.  Run "
                                  "diagnostics to verify configuration and try again.") +
                  FOOTER,
              run.printed);
}

// Five entries are left out for different reasons: an expander with an unknown product name, a
// ZT4466, an enclosure repeating a serial and one repeating a tpi are dropped, while devices 40
// and 45 remain.
TEST(InventoryRun, DroppedAndDuplicateDevicesAreNotListed)
{
    json unsupported = expander(5);
    unsupported["inquiry"]["product"] = "PLAIN EXPANDER";
    json zt4466 = externalEnclosure(42, "ZT4466", "OLD00001", "0x300");
    // Model and tpi differ from those of device 40, so the equal serial alone must cause the
    // rejection.
    json twin = externalEnclosure(43, "ZT4866", "MIR00001", "0x700");  // serial of the first enclosure
    // The reverse case: a serial of its own, but the tpi 0x100 of device 40.
    json sameTpi = externalEnclosure(44, "ZT4666", "MIR00009", "0x100");
    json description = server(json::array({raidController(
        "0", json::array({externalEnclosure(40, "ZT4666", "MIR00001", "0x100"), unsupported, zt4466, twin, sameTpi,
                          externalEnclosure(45, "ZT4666 BACKPLANE", "MIR00002", "0x400")}))}));
    RunResult run = runInventory(description);
    EXPECT_EQ(0, run.rc);
    // The rejected enclosures took numbers 1 and 2.
    const std::string expected =
        HEADER + RAID_0 + component("8529", "CtrlId 0 DeviceId 28 EMM-0", "Strandhold ZT4666-0 EMM-0", "A04") +
        component("8529", "CtrlId 0 DeviceId 28 EMM-1", "Strandhold ZT4666-0 EMM-1", "A05") +
        component("8529", "CtrlId 0 DeviceId 2d EMM-0", "Strandhold ZT4666-3 EMM-0", "A04") +
        component("8529", "CtrlId 0 DeviceId 2d EMM-1", "Strandhold ZT4666-3 EMM-1", "A05") + FOOTER;
    EXPECT_EQ(expected, run.printed);
}

// With -o the document goes either to the file or to standard output, not to both. If the file
// cannot be created, the run falls back to printing and still returns 0.
TEST(InventoryRun, OutputFile)
{
    const json description = server(json::array({raidController("0", json::array())}));
    {
        SCOPED_TRACE("file that can be created");
        SimPackage package;
        package.describe(description);
        // The relative name resolves against the package directory, which runInventory makes
        // current, so the file can be read back through tempDir().
        RunResult run = runInventory(package, {"-i", "-o", "inventory.xml"});
        EXPECT_EQ(0, run.rc);
        EXPECT_EQ("", run.printed);
        EXPECT_EQ(HEADER + RAID_0 + FOOTER, package.tempDir().read("inventory.xml"));
    }
    {
        SCOPED_TRACE("file that cannot be created");
        SimPackage package;
        package.describe(description);
        RunResult run = runInventory(package, {"-i", "-o", "no/such/dir/inventory.xml"});
        EXPECT_EQ(0, run.rc);
        EXPECT_EQ(HEADER + RAID_0 + FOOTER, run.printed);
        // The missing parent directories must not be created on the way.
        EXPECT_FALSE(package.tempDir().exists("no"));
    }
}

// Written out instead of calling runInventory because the test needs the fake host's list of
// commands after the run.
TEST(InventoryRun, EnumerationRunsOnceAfterTheControlDriverIsLoaded)
{
    SimPackage package;
    package.describe(server(json::array({raidController("0", json::array())})));
    ScopedChdir cwd(package.dir());
    FakePlatform host;
    testing_support::UnavailableRepository repository;
    testing_support::ArgumentVector argv({"-i"});
    CaptureStdout out;
    {
        // The inner scope destroys the wrapper before the calls and the journal are examined, so
        // commands issued during destruction are counted too.
        FWKWrapper wrapper(host, repository);
        wrapper.runFwk(argv.argc(), argv.argv());
    }
    // Calling front() on an empty list is undefined, so an empty one has to stop the test here.
    ASSERT_FALSE(host.runner.calls().empty());
    EXPECT_EQ("modprobe mptctl", host.runner.calls().front().text());
    int lists = 0;
    // The comparison adds 0 or 1, so the sum is the number of enumeration commands in the whole
    // run.
    for (const testing_support::SimCall& c : package.journal())
        lists += c.is(1, 4);
    EXPECT_EQ(1, lists);
}

}  // namespace
