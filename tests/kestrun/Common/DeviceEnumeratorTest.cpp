// Enumeration through the real talker and the stand-in libraries: which
// objects a simulated server yields, in which order, numbered how, and what
// happens when a library answers badly.
#include "kestrun/Common/DeviceEnumerator.h"

#include "kestrun/Common/FWKControllerDevice.h"
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/KVSASBP/KVSASBPFWKDevice.h"
#include "kestrun/Mirelta/MireltaFWKDevice.h"
#include "kestrun/QUOR/QUORFWKDevice.h"
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"
#include "kestrun/SASExpander/SASExpanderFWKDevice.h"
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"
#include "kestrun/Tavik/TavikFWKDevice.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/SimPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakePlatform;
using testing_support::ScopedChdir;
using testing_support::SimCall;
using testing_support::SimPackage;

namespace {

// The interface is passed as json so that a caller can give either a name such as "SAS" or a bare
// number, which is how the dispatch test describes disks of other interfaces.
json disk(int id, const json& interfaceType, const std::string& product = "VLD146SA356")
{
    return {{"id", id}, {"scsiDevType", 0}, {"interface", interfaceType},
            {"inquiry", {{"vendor", "VELDRA"}, {"product", product}, {"revision", "HS09"}}}};
}

// The defaults, an empty serial and a TPI of "0", describe an enclosure that cannot be matched
// with another one. The duplicate tests override one or both.
json enclosure(int id, const std::string& product, const std::string& serial = "", const std::string& tpi = "0")
{
    return {{"id", id},
            {"scsiDevType", 13},
            {"inquiry", {{"vendor", "QORVA"}, {"product", product}, {"revision", "A04"}, {"serial", serial}}},
            {"vpd", {{"83", {{"tpi", tpi}}}}}};
}

// The SCSI type is left to the caller because several types lead to an expander. The default
// product is one the program serves; others are dropped.
json expander(int id, int scsiType, const std::string& product = "SAS2 BP U746")
{
    return {{"id", id}, {"scsiDevType", scsiType},
            {"inquiry", {{"vendor", "QORVA"}, {"product", product}, {"revision", "1.02"}}}};
}

json otherDevice(int id, int scsiType) { return {{"id", id}, {"scsiDevType", scsiType}}; }

// The id is text and may be decimal or hexadecimal with 0x. The default subdevice id is one that
// gives no hot plug flag; 0x1F0A is passed where the flag is wanted.
json controller(const std::string& id, const json& devices, const std::string& subDeviceId = "0x1F0C")
{
    return {{"id", id},
            {"info", {{"vendorId", "0x1000"}, {"deviceId", "0x0060"}, {"subVendorId", "0x1028"},
                      {"subDeviceId", subDeviceId}, {"productName", "Ctrl " + id}}},
            {"devices", devices}};
}

// Each argument is the controller array of one library, in the order in which the enumerator asks
// them. An array left out is empty: the library is still there and answers with no controllers.
json server(const json& raid, const json& ir = json::array(), const json& ir2 = json::array())
{
    return {{"libraries",
             {{"libstorelib.so", {{"controllers", raid}}},
              {"libstorelibir.so", {{"controllers", ir}}},
              {"libstorelibir-2.so", {{"controllers", ir2}}}}}};
}

// One line per listed device: class, controller id and device id in hex,
// and the display name, which carries the enclosure and backplane numbers.
std::string describeDevice(FWKDevice* d)
{
    // The first cast that succeeds names the device, so a class derived from another one in this
    // chain has to be tested before its base.
    const char* kind = dynamic_cast<QUORFWKDevice*>(d)             ? "raid"
                       : dynamic_cast<SAS2ControllerFWKDevice*>(d) ? "sas2"
                       : dynamic_cast<SASControllerFWKDevice*>(d)  ? "sas"
                       : dynamic_cast<SASHardDriveFWKDevice*>(d)   ? "drive"
                       : dynamic_cast<SASExpanderFWKDevice*>(d)    ? "expander"
                       : dynamic_cast<KVSASBPFWKDevice*>(d)        ? "bp"
                       : dynamic_cast<MireltaFWKDevice*>(d)        ? "mirelta"
                       : dynamic_cast<TavikFWKDevice*>(d)          ? "tavik"
                                                                   : "?";
    std::ostringstream out;
    // std::hex stays set on the stream, so the device id below is hexadecimal too: device 20
    // appears as 14.
    out << kind << ' ' << std::hex << d->getCtrlId();
    if (!dynamic_cast<FWKControllerDevice*>(d))
        out << ':' << d->getDeviceId();
    if (dynamic_cast<FWKEnclosureDevice*>(d))
        out << ' ' << d->getDeviceName();
    return out.str();
}

// A package directory with the stand-ins, the host faked, and the talker and
// enumerator of one run.
class Enumeration {
public:
    // The description is written after the talker and the enumerator have been built. That works
    // because the libraries are first needed in run(), which also lets a test remove a library in
    // between.
    explicit Enumeration(const json& description) { m_package.describe(description); }

    std::vector<FWKDevice*>* run()
    {
        m_list = m_enumerator->populateDeviceVector();
        return m_list;
    }
    // Reads the enumerator's own list instead of the pointer from run(), so it also shows what had
    // been found when run() returned null.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> lines;
        for (FWKDevice* d : m_enumerator->deviceList())
            lines.push_back(describeDevice(d));
        return lines;
    }
    DeviceEnumerator& enumerator() { return *m_enumerator; }
    SimPackage& package() { return m_package; }
    FakePlatform& host() { return m_host; }
    std::vector<SimCall> commands() const { return testing_support::commandsOf(m_package.journal()); }

private:
    // The order of the members matters. The working directory needs the package directory, the
    // talker refers to the host, and the enumerator points to the talker. Destruction goes the
    // other way, so the enumerator and its devices go first and the working directory object ends
    // before the package does.
    SimPackage m_package;
    ScopedChdir m_cwd{m_package.dir()};
    FakePlatform m_host;
    FWKStoreLibTalker m_talker{m_host};
    std::unique_ptr<DeviceEnumerator> m_enumerator{new DeviceEnumerator(&m_talker)};
    std::vector<FWKDevice*>* m_list = nullptr;
};

TEST(DeviceEnumerator, LoadsTheControlDriverThenAsksTheLibrariesInOrder)
{
    Enumeration e(server(json::array({controller("0", json::array())})));
    EXPECT_EQ(DeviceEnumerator::ENUM_NOT_RUN, e.enumerator().getEnumStatus());
    ASSERT_NE(nullptr, e.run());
    EXPECT_EQ(DeviceEnumerator::ENUM_COMPLETE, e.enumerator().getEnumStatus());

    // Checked before front() is called, which has no defined result on an empty list. The driver
    // load has to be the very first command, and its output is discarded.
    ASSERT_FALSE(e.host().runner.calls().empty());
    const auto& modprobe = e.host().runner.calls().front();
    EXPECT_EQ("modprobe mptctl", modprobe.text());
    EXPECT_TRUE(modprobe.options.stdoutToNull);
    EXPECT_TRUE(modprobe.options.stderrToNull);
    ASSERT_FALSE(e.host().sleeper.sleeps().empty());
    EXPECT_EQ(1u, e.host().sleeper.sleeps().front());

    std::vector<std::string> lists;
    // Keeps just the controller list calls (0,0) and the physical device list calls (1,4). With a
    // single controller, in the first library, only one 1,4 line is expected.
    for (const SimCall& c : e.commands())
        if (c.is(0, 0) || c.is(1, 4)) {
            std::ostringstream line;
            line << c.library << ' ' << c.cmdType << ',' << c.cmd << ' ' << std::hex << c.ctrlId << ' '
                 << std::dec << c.dataSize;
            lists.push_back(line.str());
        }
    // Each library's first list comes from the talker loading it.
    const std::vector<std::string> expected = {
        "libstorelib.so 0,0 0 68",       "libstorelib.so 0,0 0 68",          "libstorelib.so 1,4 0 6152",
        "libstorelibir.so 0,0 0 68",     "libstorelibir.so 0,0 1000000 68", "libstorelibir-2.so 0,0 0 68",
        "libstorelibir-2.so 0,0 2000000 68"};
    EXPECT_EQ(expected, lists);
}

TEST(DeviceEnumerator, DispatchesOnTheScsiTypeAndListsDevicesAfterTheirController)
{
    // Only SAS and SATA disks become drives, so disks 3 and 4 with interface numbers 1 and 4 are
    // left out. Types 0x01, 0x03, 0x05, 0x1F and 0x08 give no object, while 0x0F, 0x2A and 0x7F
    // all lead to an expander.
    const json raidDevices = json::array({disk(1, "SAS"), disk(2, "SATA"), disk(3, 1), disk(4, 4),
                                          otherDevice(5, 0x01), otherDevice(6, 0x03), otherDevice(7, 0x05),
                                          otherDevice(8, 0x1F), otherDevice(9, 0x08), expander(10, 0x0F),
                                          expander(11, 0x2A), expander(12, 0x7F)});
    Enumeration e(server(json::array({controller("0", raidDevices)}),
                         json::array({controller("0x01000000", json::array({disk(20, "SATA")}))}),
                         json::array({controller("0x02000003", json::array({disk(30, "SAS")}))})));
    ASSERT_NE(nullptr, e.run());
    const std::vector<std::string> expected = {
        "raid 0",         "drive 0:1",        "drive 0:2",       "expander 0:a",      "expander 0:b",
        "expander 0:c",     "sas 1000000",    "drive 1000000:14", "sas2 2000003", "drive 2000003:1e"};
    EXPECT_EQ(expected, e.listed());

    std::vector<int> diskTypes;
    for (FWKDevice* d : e.enumerator().deviceList())
        if (auto* drive = dynamic_cast<SASHardDriveFWKDevice*>(d))
            diskTypes.push_back(drive->getDiskType());
    // In list order these are disks 1, 2, 20 and 30: SAS gives 2 and SATA gives 3.
    EXPECT_EQ((std::vector<int>{2, 3, 3, 2}), diskTypes);
}

TEST(DeviceEnumerator, EnclosureModelTextsChooseTheFamily)
{
    // The name shown is that of the family, not the inquiry text: ZT4686 is listed as ZT4486 and
    // ZT4826 as ZT4886. A model word wins over BACKPLANE when both are present, and the match is
    // case-sensitive, so "zt4666" is not listed.
    struct Case {
        std::string product;
        std::string listedAs;  // empty: not listed
    } cases[] = {
        {"ZT4666", "mirelta 0:20 Strandhold ZT4666-0"},
        {"SH96x STORE", "mirelta 0:20 Strandhold ZT4666-0"},
        {"ZT4666 BACKPLANE", "mirelta 0:20 Strandhold ZT4666-0"},
        {"ZT4686", "mirelta 0:20 Strandhold ZT4486-0"},
        {"ZT4486", "mirelta 0:20 Strandhold ZT4486-0"},
        {"ZT4466", ""},
        {"ZT4866", "tavik 0:20 Strandhold ZT4866-0"},
        {"ZT4886", "tavik 0:20 Strandhold ZT4886-0"},
        {"ZT4826", "tavik 0:20 Strandhold ZT4886-0"},
        {"SAS/SATA BP", "bp 0:20 SAS/SATA Backplane 0:0"},
        {"BACKPLANE", "bp 0:20 SAS/SATA Backplane 0:0"},
        {"zt4666", ""},
        {"JBOD", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        // A new run for each case restarts the numbering, so the names can all end in 0. The
        // device id 32 is printed as 20.
        Enumeration e(server(json::array({controller("0", json::array({enclosure(32, c.product)}))})));
        ASSERT_NE(nullptr, e.run());
        std::vector<std::string> expected = {"raid 0"};
        if (!c.listedAs.empty())
            expected.push_back(c.listedAs);
        EXPECT_EQ(expected, e.listed());
    }
}

TEST(DeviceEnumerator, ProductTextRunsPastTheProductFieldToTheFirstZeroByte)
{
    // A model word that straddles the product and revision fields is found,
    // and a record without any zero byte after the product is read to its
    // end and no further.
    json split = enclosure(32, "STORAGE ARRAY ZT");
    // The product fills its 16 characters completely and the revision follows at once, so the text
    // reads "STORAGE ARRAY ZT4866" and matches a model that neither field holds alone.
    split["inquiry"]["revision"] = "4866";
    json unterminated = enclosure(33, "XXXXXXXXXXXXXXXX");
    std::string filler;
    // Writes 492 bytes of 'A', from offset 20 to the last byte of the 512-byte record, so no zero
    // byte is left to end the text. The enclosure matches no model and is not listed.
    for (int offset = 20; offset < 512; ++offset)
        filler += "41";
    unterminated["pdInfo"] = {{"set", {{"20", filler}}}};
    Enumeration e(server(json::array({controller("0", json::array({split, unterminated}))})));
    ASSERT_NE(nullptr, e.run());
    EXPECT_EQ((std::vector<std::string>{"raid 0", "tavik 0:20 Strandhold ZT4866-0"}), e.listed());
}

TEST(DeviceEnumerator, EnclosureAndBackplaneNumbers)
{
    // Enclosure numbers restart per controller and are shared by both
    // families; backplane numbers run through the whole enumeration. A
    // rejected enclosure still takes its number.
    const json ctrl0 = json::array({enclosure(1, "ZT4666", "SER00001"), enclosure(2, "ZT4866", "SER00002"),
                                    enclosure(3, "ZT4666", "SER00001"), enclosure(4, "ZT4666", "SER00004"),
                                    enclosure(5, "SAS/SATA BP")});
    // Enclosure 3 repeats the serial of enclosure 1 and is dropped, but it has used up number 2,
    // so enclosure 4 becomes ZT4666-3. On this second controller enclosure 6 starts again at 0,
    // while its backplane continues with 1.
    const json ctrl1 = json::array({enclosure(6, "ZT4666", "SER00006"), enclosure(7, "BACKPLANE")});
    Enumeration e(server(json::array({controller("0", ctrl0), controller("1", ctrl1)})));
    ASSERT_NE(nullptr, e.run());
    const std::vector<std::string> expected = {
        "raid 0",  "mirelta 0:1 Strandhold ZT4666-0", "tavik 0:2 Strandhold ZT4866-1",
        "mirelta 0:4 Strandhold ZT4666-3", "bp 0:5 SAS/SATA Backplane 0:0", "raid 1",
        "mirelta 1:6 Strandhold ZT4666-0", "bp 1:7 SAS/SATA Backplane 1:1"};
    EXPECT_EQ(expected, e.listed());
}

TEST(DeviceEnumerator, DuplicateEnclosuresByTpiOrSerialAreDropped)
{
    // The enclosure found first is kept, and the comparison crosses the two families: a ZT4866 is
    // dropped for sharing the TPI of a ZT4666. Blank serials without a TPI do not count as equal,
    // or two enclosures that report neither would collapse into one.
    struct Case {
        const char* name;
        json devices;
        std::vector<std::string> listed;
    } cases[] = {
        {"same TPI, other serials",
         json::array({enclosure(1, "ZT4666", "AAAA0001", "0x500"), enclosure(2, "ZT4866", "AAAA0002", "0x500")}),
         {"raid 0", "mirelta 0:1 Strandhold ZT4666-0"}},
        {"same serial, no TPI",
         json::array({enclosure(1, "ZT4866", "AAAA0001"), enclosure(2, "ZT4666", "AAAA0001")}),
         {"raid 0", "tavik 0:1 Strandhold ZT4866-0"}},
        {"other TPIs, other serials",
         json::array({enclosure(1, "ZT4666", "AAAA0001", "0x100"), enclosure(2, "ZT4666", "AAAA0002", "0x200")}),
         {"raid 0", "mirelta 0:1 Strandhold ZT4666-0", "mirelta 0:2 Strandhold ZT4666-1"}},
        {"blank serials, no TPI",
         json::array({enclosure(1, "ZT4666"), enclosure(2, "ZT4666")}),
         {"raid 0", "mirelta 0:1 Strandhold ZT4666-0", "mirelta 0:2 Strandhold ZT4666-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enumeration e(server(json::array({controller("0", c.devices)})));
        ASSERT_NE(nullptr, e.run());
        EXPECT_EQ(c.listed, e.listed());
    }
}

TEST(DeviceEnumerator, TheDuplicateTestLooksAtEnclosuresOnly)
{
    Enumeration e(server(json::array()));
    // A null pointer and a device that is no enclosure both pass, so the check can be called
    // without looking at the kind of device first.
    EXPECT_TRUE(e.enumerator().isValidDevice(nullptr));
    SASExpanderFWKDevice notAnEnclosure;
    EXPECT_TRUE(e.enumerator().isValidDevice(&notAnEnclosure));
}

TEST(DeviceEnumerator, UnsupportedDevicesAreDropped)
{
    // An expander of no kind this program serves reports 21 and is deleted;
    // the devices after it are still found.
    Enumeration e(server(json::array({controller(
        "0", json::array({expander(1, 0x0F, "SAS2 BP X999"), expander(2, 0x0F, "PLAIN"), disk(3, "SAS")}))})));
    ASSERT_NE(nullptr, e.run());
    EXPECT_EQ((std::vector<std::string>{"raid 0", "drive 0:3"}), e.listed());
}

TEST(DeviceEnumerator, UnreadableDeviceInformationGivesNoObject)
{
    // The faults below hit the information read of devices 1 and 2 only. Disk 3 comes after both,
    // so its presence in the list shows that a failed read skips one device and does not end the
    // loop.
    json description = server(json::array({controller("0", json::array({disk(1, "SAS"), enclosure(2, "ZT4666"),
                                                                         disk(3, "SATA")}))}));
    description["faults"] = json::array({{{"cmdType", 2}, {"cmd", 0}, {"deviceId", 1}, {"result", "0x8009"}},
                                         {{"cmdType", 2}, {"cmd", 0}, {"deviceId", 2}, {"result", "0x800A"}}});
    Enumeration e(description);
    ASSERT_NE(nullptr, e.run());
    EXPECT_EQ((std::vector<std::string>{"raid 0", "drive 0:3"}), e.listed());
    // The type functions can be asked directly after the run. They report an unreadable device
    // with a value of its own, kept apart from the real types.
    EXPECT_EQ(DeviceEnumerator::ENCL_UNREADABLE, e.enumerator().getEnclosureType(0, 2));
    EXPECT_EQ(DeviceEnumerator::DISK_UNREADABLE, e.enumerator().getDiskType(0, 1));
    EXPECT_EQ(DeviceEnumerator::DISK_SATA, e.enumerator().getDiskType(0, 3));
}

TEST(DeviceEnumerator, PhysicalDeviceListFailureStopsTheEnumeration)
{
    // Both result codes must lead to the same outcome.
    for (const char* result : {"0x800A", "0x8001"}) {
        SCOPED_TRACE(result);
        json description = server(json::array({controller("0", json::array({disk(1, "SAS")})),
                                               controller("1", json::array({disk(2, "SAS")}))}),
                                  json::array({controller("0x01000000", json::array())}));
        // The fault is tied to controller 1, so controller 0 is enumerated completely before the
        // failure.
        description["faults"] = json::array({{{"cmdType", 1}, {"cmd", 4}, {"ctrlId", 1}, {"result", result}}});
        Enumeration e(description);
        EXPECT_EQ(nullptr, e.run());
        EXPECT_EQ(DeviceEnumerator::ENUM_PD_LIST_FAILED, e.enumerator().getEnumStatus());
        // What was found before the failure stays listed (and is deleted by
        // the enumerator); the failed controller itself passed its keep test.
        EXPECT_EQ((std::vector<std::string>{"raid 0", "drive 0:1", "raid 1"}), e.listed());
        // The second library has a controller too, but it must not be asked once the enumeration
        // has stopped, so no command may carry its name.
        for (const SimCall& c : e.commands())
            EXPECT_EQ("libstorelib.so", c.library);
    }
}

TEST(DeviceEnumerator, LibrariesThatFailOrAreMissingAreSkipped)
{
    json description = server(json::array({controller("0", json::array())}),
                              json::array({controller("0x01000000", json::array())}),
                              json::array({controller("0x02000000", json::array())}));
    description["faults"] = json::array({{{"library", "libstorelibir.so"}, {"cmdType", 0}, {"cmd", 0},
                                          {"result", "0x8005"}}});
    Enumeration e(description);
    // The first library is missing and the second fails its controller list. The third must still
    // be reached, and the run must still count as complete.
    e.package().removeLibrary("libstorelib.so");
    ASSERT_NE(nullptr, e.run());
    EXPECT_EQ(DeviceEnumerator::ENUM_COMPLETE, e.enumerator().getEnumStatus());
    EXPECT_EQ((std::vector<std::string>{"sas2 2000000"}), e.listed());
}

TEST(DeviceEnumerator, NoLibraryGivesAnEmptyCompleteList)
{
    Enumeration e(server(json::array()));
    for (const std::string& name : SimPackage::libraryNames())
        e.package().removeLibrary(name);
    // An empty list and a null pointer mean different things: with nothing to ask, the result is a
    // valid vector without entries, while null is what a failed enumeration returns.
    std::vector<FWKDevice*>* list = e.run();
    ASSERT_NE(nullptr, list);
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(DeviceEnumerator::ENUM_COMPLETE, e.enumerator().getEnumStatus());
}

TEST(DeviceEnumerator, CountsBeyondTheRecordsAreClamped)
{
    // A library claiming 40 controllers gets the 16 its list holds; a
    // controller claiming 1000 devices gets the 256 entries of the buffer
    // (the entries the stand-in leaves zero read as device 0, a disk that
    // is not there).
    json controllers = json::array();
    // The ids go in as decimal text and come out in hexadecimal, from 1000000 to 100000f for the
    // sixteenth.
    for (int i = 0; i < 16; ++i)
        controllers.push_back(controller(std::to_string(0x01000000 + i), json::array()));
    controllers[0]["devices"] = json::array({disk(5, "SAS")});
    // One real device is described while 1000 are claimed. After clamping to 256 entries, one is
    // disk 5 and the other 255 are zero, which is the count of device 0 reads expected below.
    controllers[0]["pdCountOverride"] = 1000;
    json description = server(json::array(), controllers);
    description["libraries"]["libstorelibir.so"]["ctrlCountOverride"] = 40;
    Enumeration e(description);
    ASSERT_NE(nullptr, e.run());

    const std::vector<std::string> listed = e.listed();
    // Sixteen controllers and one drive. This is an ASSERT because the lines below index up to 16.
    ASSERT_EQ(17u, listed.size()) << ::testing::PrintToString(listed);
    EXPECT_EQ("sas 1000000", listed[0]);
    EXPECT_EQ("drive 1000000:5", listed[1]);
    EXPECT_EQ("sas 100000f", listed[16]);
    int pdListReads = 0, deviceZeroInfoReads = 0;
    for (const SimCall& c : e.commands()) {
        // is() yields a bool, so each matching call adds 1. One device list read per controller
        // gives 16; walking all 40 claimed controllers would give more.
        pdListReads += c.is(1, 4);
        deviceZeroInfoReads += c.is(2, 0) && c.deviceId == 0;
    }
    EXPECT_EQ(16, pdListReads);
    EXPECT_EQ(255, deviceZeroInfoReads);
}

TEST(DeviceEnumerator, HotPlugFlagComesFromTheRaidControllerOnly)
{
    const json encl = json::array({enclosure(1, "ZT4666")});
    // The same enclosure sits behind three controllers. Only the first has both the subdevice id
    // 0x1F0A and a place in the RAID library; the second differs in the id and the third in the
    // library, so each condition is tested alone.
    Enumeration e(server(json::array({controller("0", encl, "0x1F0A"), controller("1", encl)}),
                         json::array({controller("0x01000000", encl, "0x1F0A")})));
    ASSERT_NE(nullptr, e.run());
    std::vector<bool> flags;
    for (FWKDevice* d : e.enumerator().deviceList())
        if (auto* m = dynamic_cast<MireltaFWKDevice*>(d))
            flags.push_back(m->isHotPlugable());
    EXPECT_EQ((std::vector<bool>{true, false, false}), flags);
}

}  // namespace
