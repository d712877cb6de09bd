// The partition catalogue, attach and detach, the drop box, disk discovery
// and mounting: against the simulated controller, on recording host fakes
// where the commands themselves are the point, and on the simulated host
// where a partition has to appear, mount and carry its content back.
#include "tests/repository/FatImageBuilder.h"
#include "tests/repository/TelmoRig.h"
#include "repository/Catalogue.h"
#include "repository/HostCommands.h"
#include "repository/secureTelmo.h"
#include "sim/host/SimulatedHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;
using nlohmann::json;
using telmotest::Rig;

namespace {

// Picks the journal lines of one request kind; a key such as "A2/05" is the second and third byte
// of the request. Journal order is kept, so back() is the latest request, and a caller using it
// must know that at least one was sent.
std::vector<json> requests(const Rig& rig, const std::string& key)
{
    std::vector<json> found;
    for (const json& line : rig.journal())
        if (line["key"] == key)
            found.push_back(line);
    return found;
}

size_t countOf(const std::vector<unsigned>& v, unsigned x) { return std::count(v.begin(), v.end(), x); }

// Starts from a copy of the standard controller and replaces its whole list of static partitions,
// so none of the standard ones remain beside those given.
json controllerWith(const json& staticPartitions)
{
    json d = telmotest::standardController();
    d["controller"]["staticPartitions"] = staticPartitions;
    return d;
}

// A client with an open session whose catalogue has been read.
struct Session {
    secureTelmo client;
    // Uses EXPECT because GoogleTest's ASSERT macros return from the function and cannot be used
    // in a constructor. Pass false for readCatalogue when the test counts A2/04 requests itself or
    // makes a fault depend on their number.
    explicit Session(platform::Platform& host, bool readCatalogue = true) : client(host)
    {
        EXPECT_TRUE(client.isReady());
        EXPECT_TRUE(client.BeginTelmoSession(60));
        if (readCatalogue)
            client.getPartInfo(client.getPartIndexInfo());
    }
};

// The simulated host rooted in the package directory, where the simulated
// controller presents its disks; the rig's library loader finds the
// simulated controller. Clients are made on `platform`.
struct SimHost {
    // Declared before the platform that refers to it, so it is built first and destroyed last.
    simhost::SimulatedHost host;
    testing_support::ComposedPlatform platform;
    explicit SimHost(Rig& rig, const char* release = "Red Hat Enterprise Linux Server release 5 (test)\n")
        : host(rig.package.path()), platform(rig.host)
    {
        // Processes, clock, privileges and files come from the simulated host; what is not
        // overridden here still comes from the rig's own host.
        platform.withProcesses(host).withClock(host).withPrivileges(host).withFiles(host.files());
        // Written before any client exists, because the release text decides which kind of host
        // the client takes this for, and with it the commands it uses.
        rig.package.write("etc/redhat-release", release);
        // The file must be there to take the cache-dropping writes that go with mounting on this
        // host.
        rig.package.write("proc/sys/vm/drop_caches", "");
    }
    // Rebuilds each command line from the host's journal, one JSON object per line. Lines without
    // an argv are other events and are skipped. Arguments are joined by single blanks, so the text
    // can be compared with a literal.
    std::vector<std::string> commands(const Rig& rig) const
    {
        std::vector<std::string> out;
        std::istringstream in(rig.package.read("sim-host.journal"));
        for (std::string line; std::getline(in, line);) {
            const json j = json::parse(line);
            if (j.contains("argv")) {
                std::string text;
                for (const json& a : j["argv"])
                    text += (text.empty() ? "" : " ") + a.get<std::string>();
                out.push_back(text);
            }
        }
        return out;
    }
    // Counts commands that begin with the given text, adding each comparison as 0 or 1. A prefix
    // also matches longer commands, so give the full path where that matters.
    size_t countCommand(const Rig& rig, const std::string& start) const
    {
        size_t n = 0;
        for (const std::string& c : commands(rig))
            n += c.compare(0, start.size(), start) == 0;
        return n;
    }
};

// Pins the table the rest of the code indexes by row number, taking rows from its start, its
// middle and its last index, 256.
TEST(Catalogue, RowsOfTheFixedTable)
{
    // The catalogue is global and other tests leave masks, marks and mount points in it, so it has
    // to be reset before its initial values are checked.
    resetTelmoCatalogue();
    struct Row {
        int index;
        const char* name;
        unsigned sizeMB;
        const char* label;
        unsigned typeCode;
        unsigned groupFlag;
        const char* generation;
        // The same size in bytes, at 1,048,576 to the megabyte: 25 MB is 26214400.
        uint32_t sizeBytes;
    } rows[] = {
        {0, "Reserved", 0, "SECUPD", 0, 1, "N/A", 0},
        {1, "UEFI", 25, "TLM001", 1, 1, "Q4G", 26214400},
        {2, "Service_Diags", 15, "TLM002", 2, 1, "Q4G", 15728640},
        {3, "RZN", 100, "TLM003", 3, 1, "Q4G", 104857600},
        {5, "WinPE", 200, "TLM005", 1, 1, "Q4G", 209715200},
        {6, "Reserved", 0, "TLM006", 0, 1, "N/A", 0},
        {20, "Reserved", 0, "TLM020", 0, 1, "N/A", 0},
        {21, "DriverStore", 150, "TLM021", 1, 0, "Q4G", 157286400},
        {22, "FirmwareImages", 160, "TLM022", 1, 0, "Q4G", 167772160},
        {23, "TidewaterLog", 2, "TLM023", 1, 0, "Q4G", 2097152},
        {24, "Reserved", 0, "TLM024", 0, 0, "N/A", 0},
        {256, "Reserved", 0, "TLM256", 0, 0, "N/A", 0},
    };
    for (const Row& r : rows) {
        const spartInfo& row = telmoPartInfo[r.index];
        // Position and stored index must agree, since callers reach a row by subscript and do not
        // search for it.
        EXPECT_EQ(r.index, row.index);
        EXPECT_EQ(r.name, row.name) << r.index;
        EXPECT_EQ(r.sizeMB, row.sizeMB) << r.index;
        EXPECT_EQ(r.label, row.volumeLabel) << r.index;
        EXPECT_EQ(r.typeCode, row.typeCode) << r.index;
        EXPECT_EQ(r.groupFlag, row.groupFlag) << r.index;
        EXPECT_EQ(r.generation, row.generation) << r.index;
        EXPECT_EQ(r.sizeBytes, row.sizeBytes) << r.index;
        EXPECT_EQ(1u, row.count);
        EXPECT_EQ(0, row.attachMask);
        EXPECT_EQ(0, row.present);
        EXPECT_TRUE(row.mountPoint.empty());
    }
}

// The number is read from the fourth to sixth characters, which is why ABC0071 gives 7. Fewer than
// three digits there gives 0, the same answer as for row 0. The result is not limited to the
// table: TLM300 gives 300, so a caller must check the range before using it as a subscript.
TEST(Catalogue, IndexOfALabel)
{
    Rig rig;
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    const struct {
        const char* label;
        unsigned index;
    } cases[] = {{"TLM022", 22}, {"tlm022", 22}, {"TLM256", 256}, {"TLM300", 300}, {"SECUPD", 0},
                 {"TLM0X2", 0},  {"TLM02", 0},   {"", 0},           {"ABC0071", 7}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, client.getPartIndex(c.label)) << c.label;
    std::string dir;
    // The path is formed from the label alone, ending in a slash; nothing has been attached or
    // mounted at this point.
    EXPECT_TRUE(client.getPartDrive("TLM022", dir));
    EXPECT_EQ("/tmp/TLM022/", dir);
    char buffer[1024];
    EXPECT_TRUE(client.getDynPartDrive("SECUPD", buffer));
    EXPECT_STREQ("/tmp/SECUPD/", buffer);
}

// Follows slot numbers from the controller's bitmap into the catalogue, where a label and not a
// slot number selects the row. The two odd labels show what happens when no usable row can be
// derived.
TEST(Catalogue, SlotsMarkTheRowsOfTheirLabels)
{
    Rig rig(controllerWith(json::parse(R"([{"slot": 0, "label": "TLM022"}, {"slot": 2, "label": "TLM004"},
        {"slot": 3, "label": "SYSXYZ"}, {"slot": 4, "label": "TLM300"}])")));
    rig.libraryAsFirstName();
    // The catalogue is not read on opening, so that the requests counted below are those this test
    // causes.
    Session s(rig.host, false);
    const uint16_t bitmap = s.client.getPartIndexInfo();
    // Slots 0, 2, 3 and 4 are in use: 1 + 4 + 8 + 16 = 29, or 0x1D.
    EXPECT_EQ(0x001D, bitmap);
    // Bits 8 to 15 are never asked about.
    EXPECT_TRUE(s.client.getPartInfo(static_cast<uint16_t>(bitmap | 0xFF00)));
    // One request for each bit set in the low byte. The eight high bits added above cause none.
    EXPECT_EQ(4u, requests(rig, "A2/04").size());
    EXPECT_EQ(1, telmoPartInfo[22].present);
    // A slot's attach mask is 0x0100 shifted left by the slot number, so slot 0 gives 0x0100 and
    // slot 2 gives 0x0400.
    EXPECT_EQ(0x0100, telmoPartInfo[22].attachMask);
    EXPECT_EQ(1, telmoPartInfo[4].present);
    EXPECT_EQ(0x0400, telmoPartInfo[4].attachMask);
    // A label without digits names row 0 and marks nothing; TLM300 no row.
    EXPECT_EQ(0, telmoPartInfo[0].present);
    EXPECT_TRUE(rig.logHas("The partition name [SYSXYZ]is inconsistent with the standard."));
    EXPECT_TRUE(rig.logHas("The partition name [TLM300]is inconsistent with the standard."));
    // Sweeps the rest of the table, so that a mark put on a wrong row is noticed as well as one
    // that is absent.
    for (int row = 1; row < maxPartitions; ++row) {
        if (row != 22 && row != 4) {
            EXPECT_EQ(0, telmoPartInfo[row].present) << row;
        }
    }
}

// The drop box has a single catalogue row, row 0, so this read stops after one slot, unlike the
// static one above.
TEST(Catalogue, DynamicBitmapRecordsOnlyTheLowestSlot)
{
    Rig rig;
    rig.libraryAsFirstName();
    Session s(rig.host, false);
    // 0x0006 has bits 1 and 2 set, yet the call must produce one request.
    EXPECT_TRUE(s.client.getDynPartInfo(0x0006));
    const std::vector<json> info = requests(rig, "A2/04");
    ASSERT_EQ(1u, info.size());
    EXPECT_EQ("C0 A2 04 17 2A 80 01 00 00", info[0]["request"]);
    // The controller has no drop box there: the catalogue stays as it was.
    EXPECT_EQ(0, telmoPartInfo[0].present);
    // An empty bitmap is a success with nothing to do: the request count stays at one.
    EXPECT_TRUE(s.client.getDynPartInfo(0));
    EXPECT_EQ(1u, requests(rig, "A2/04").size());
}

// A bitmap of 0 also means that no partition is there, so after a bitmap call only the error code
// tells a refused read from an empty controller.
TEST(Catalogue, ReadsWithoutASessionStoreTwo)
{
    Rig rig;
    rig.libraryAsFirstName();
    secureTelmo client(rig.host);
    EXPECT_EQ(0, client.getPartIndexInfo());
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError());
    EXPECT_EQ(0, client.getDynPartIndexInfo());
    EXPECT_FALSE(client.getPartInfo(1));
    EXPECT_FALSE(client.getDynPartInfo(1));
    EXPECT_EQ(VRIM_NOTELMOSESS, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("TELMO session not started"));
}

// Attach, mount, read, unmount and detach on the simulated host.
TEST(AttachDetach, CataloguePartitionMountsReadOnlyAndDetaches)
{
    Rig rig;
    rig.libraryAsFirstName();
    // The simulated controller takes a partition's content from the directory of its label, so the
    // file must be in place before the attach that presents it.
    rig.package.write("sim/partitions/TLM022/current/fw.rom", "image");
    SimHost sim(rig);
    Session s(sim.platform);
    ASSERT_TRUE(s.client.AttachTelmoPartition("TLM022"));
    const std::vector<json> attach = requests(rig, "A2/05");
    ASSERT_EQ(1u, attach.size());
    // After the first five bytes come two masks of four bytes each, low byte first: static, then
    // dynamic. The static mask 0x0100 therefore appears as 00 01 00 00.
    EXPECT_EQ("C0 A2 05 17 2A 00 01 00 00 00 00 00 00", attach[0]["request"]);
    EXPECT_EQ("/tmp/TLM022/", telmoPartInfo[22].mountPoint);
    // The session keeps its own record of attached slots. The bit must be set here and cleared
    // again by the detach below.
    EXPECT_EQ(0x0100, s.client.session().staticMask & 0x0100);
    // Read through the mount directory, so it proves that the disk was found, linked and mounted
    // and not merely that commands were issued.
    EXPECT_EQ("image", rig.package.read("tmp/TLM022/current/fw.rom"));
    EXPECT_TRUE(fs::is_symlink(rig.package.file("dev/sectlmupd-TLM022")));
    const std::vector<std::string> commands = sim.commands(rig);
    // Each command is looked up by itself, so this loop checks that it was run but not the order.
    // The exact sequence per host is checked on the recording fakes further down.
    for (const char* expected : {"mkdir -p /tmp/TLM022", "ln -sf /dev/sdb1 /dev/sectlmupd-TLM022", "sync",
                                 "mount -t vfat -oshortname=mixed,ro /dev/sectlmupd-TLM022 /tmp/TLM022"})
        EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), expected)) << expected;
    EXPECT_TRUE(rig.logHas("Correct Volume Label found at /dev/sdb1"));
    EXPECT_TRUE(rig.logHas("AttachTelmoPartition successful"));
    // A read-only mount: what is written there never reaches the partition.
    rig.package.write("tmp/TLM022/stray.txt", "x");

    // Undoes each trace of the attach: mount point, session bit, device link, mount directory and
    // presented disk. The lines that follow check them one by one.
    ASSERT_TRUE(s.client.DetachTelmoPartition("TLM022"));
    EXPECT_EQ("C0 A2 06 17 2A 00 01 00 00 00 00 00 00", requests(rig, "A2/06").back()["request"]);
    EXPECT_TRUE(telmoPartInfo[22].mountPoint.empty());
    EXPECT_EQ(0, s.client.session().staticMask & 0x0100);
    // symlink_status looks at the link itself. A plain exists() would follow it and report a
    // dangling link as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rig.package.file("dev/sectlmupd-TLM022"))));
    EXPECT_FALSE(rig.package.exists("tmp/TLM022"));
    EXPECT_FALSE(rig.package.exists("sys/block/sdb"));
    EXPECT_FALSE(rig.package.exists("sim/partitions/TLM022/stray.txt"));
    EXPECT_EQ("image", rig.package.read("sim/partitions/TLM022/current/fw.rom"));
    EXPECT_TRUE(rig.logHas("Telmo partition got detached."));
}

// An attach try asks the controller for the partition and then attempts the mount sixty times. A
// failed try is undone with a detach before the next. With two failing tries there are three
// attaches and two detaches. When all five fail there are six detaches, one for each try and one
// more at the end.
TEST(AttachDetach, MountRetriesDetachAfterEachFailureAndPauseAfterSuccess)
{
    struct Case {
        int failedTries; // attach tries whose 60 mount attempts all fail
        bool attached;
        size_t attaches;
        size_t detaches;
    } cases[] = {{0, true, 1, 0}, {2, true, 3, 2}, {5, false, 5, 6}};
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        SimHost sim(rig);
        if (c.failedTries)
            sim.host.addFault({"mount", c.failedTries * 60, 32, false});
        // The session is opened before the recording clock is put in, so pauses made while opening
        // it are not among those counted.
        Session s(sim.platform);
        testing_support::RecordingSleeper sleeps;
        sim.platform.withClock(sleeps);
        EXPECT_EQ(c.attached, s.client.AttachPartition(0x0100, 0, 22)) << c.failedTries;
        EXPECT_EQ(c.attaches, requests(rig, "A2/05").size()) << c.failedTries;
        EXPECT_EQ(c.detaches, requests(rig, "A2/06").size()) << c.failedTries;
        // One second before every mount attempt, ten seconds once attached.
        EXPECT_EQ(c.attached ? 1u : 0u, countOf(sleeps.sleeps(), 10)) << c.failedTries;
        if (c.attached) {
            // The ten-second pause has to be the last thing the attach does. For two failed tries
            // the one-second pauses come to 3 node waits, 120 failed attempts and 1 successful
            // one, 124 in all.
            EXPECT_EQ(10u, sleeps.sleeps().back());
            // Per try one node wait; sixty mount attempts per failed try.
            EXPECT_EQ(static_cast<size_t>(c.failedTries + 1 + c.failedTries * 60 + 1), countOf(sleeps.sleeps(), 1));
            EXPECT_EQ(VRIM_OK_CODE, s.client.getVRIMError());
        } else {
            // The code names the mount and not the attach, since the controller granted each of
            // the five requests.
            EXPECT_EQ(VRIM_FINDMOUNTERR, s.client.getVRIMError());
            EXPECT_TRUE(rig.logHas("mount failed"));
            EXPECT_FALSE(rig.package.exists("tmp/TLM022"));
        }
    }
}

// Walks through the refusals in the order the code meets them: no session, a row outside the
// table, a partition not present, and last a refusal by the controller. The fault counters make
// the order of the rows matter.
TEST(AttachDetach, RefusalsAndTheirCodes)
{
    Rig rig;
    rig.libraryAsFirstName();
    // No call number is given, so every attach is refused. The detach fault below hits only the
    // first detach that reaches the controller.
    rig.addFault({{"subcommand", 5}, {"completionCode", 1}});
    rig.addFault({{"subcommand", 6}, {"call", 1}, {"completionCode", 1}});
    SimHost sim(rig);
    {
        // This client is destroyed before the real session opens. Its refused calls must send
        // nothing, or the fault meant for the first detach would be used up here.
        secureTelmo noSession(sim.platform);
        EXPECT_FALSE(noSession.AttachPartition(0x0100, 0, 22));
        EXPECT_EQ(VRIM_NOTELMOSESS, noSession.getVRIMError());
        EXPECT_FALSE(noSession.DetachPartition(0x0100, 0, 22));
        EXPECT_EQ(VRIM_NOTELMOSESS, noSession.getVRIMError());
    }
    Session s(sim.platform);
    struct Case {
        const char* what;
        // The calls refer to the session by reference, so it must be opened before the table and
        // outlive it.
        std::function<bool()> call;
        uint8_t code;
        const char* log;
    } cases[] = {
        {"row above 256", [&] { return s.client.AttachPartition(0x0100, 0, 257); }, VRIM_INVTELMOPART,
         "Invalid Partition Id specfied"},
        {"detach row above 256", [&] { return s.client.DetachPartition(0x0100, 0, 257); }, VRIM_INVTELMOPART,
         "Invalid partition Id specfied"},
        {"catalogue row above 256", [&] { return s.client.AttachTelmoPartition(uint16_t(300)); }, VRIM_INVTELMOPART,
         "Invalid Telmo partition specfied"},
        {"not present", [&] { return s.client.AttachTelmoPartition("TLM023"); }, VRIM_INVTELMOPART,
         "Telmo partition is not present."},
        {"unknown label", [&] { return s.client.DetachTelmoPartition("SYSXYZ"); }, VRIM_INVTELMOPART,
         "Telmo partition is not present."},
        {"controller refuses the attach", [&] { return s.client.AttachPartition(0x0100, 0, 22); },
         VRIM_ATTACHPARTFAIL, "AttachPartitions IPMI Request failed"},
        {"catalogue attach refused", [&] { return s.client.AttachTelmoPartition("TLM022"); }, VRIM_ATTACHPARTFAIL,
         "AttachTelmoPartition failed"},
        {"controller refuses the detach", [&] { return s.client.DetachTelmoPartition("TLM022"); },
         VRIM_DETACHFAILED, "Telmo partition did not got detached."},
    };
    // The last row spends the single detach fault. That works only because no earlier row sends a
    // detach, not even the two whose attach was refused.
    for (const Case& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(c.code, s.client.getVRIMError()) << c.what;
        EXPECT_TRUE(rig.logHas(c.log)) << c.what;
    }
    EXPECT_TRUE(rig.logHas("DetachPartitions IPMI Request failed"));
    // A refused attach is not retried.
    EXPECT_EQ(2u, requests(rig, "A2/05").size());
    // The second detach to reach the controller, so the fault no longer applies and it succeeds.
    EXPECT_TRUE(s.client.DetachAll());

    // Whatever the attach stored (2 here), the catalogue attach leaves 37.
    ASSERT_TRUE(s.client.EndTelmoSession());
    // Without a session the inner attach stores its own code, and the catalogue attach replaces
    // it, so a caller sees the same value as for a refusal by the controller.
    EXPECT_FALSE(s.client.AttachTelmoPartition("TLM022"));
    EXPECT_EQ(VRIM_ATTACHPARTFAIL, s.client.getVRIMError());
    EXPECT_TRUE(rig.logHas("AttachPartition called with NO active session"));
}

TEST(AttachDetach, DetachAllAsksForEverySlot)
{
    Rig rig;
    rig.libraryAsFirstName();
    SimHost sim(rig);
    Session s(sim.platform);
    // A device link left over for a partition this session has not attached. The detach of
    // everything has to clear such links too.
    rig.package.write("dev/sectlmupd-TLM005", "");
    EXPECT_TRUE(s.client.DetachAll());
    // Both masks are 0xFF00, low byte first: the eight static and the eight dynamic slots,
    // whatever the session believes is attached.
    EXPECT_EQ("C0 A2 06 17 2A 00 FF 00 00 00 FF 00 00", requests(rig, "A2/06").back()["request"]);
    EXPECT_EQ(1u, sim.countCommand(rig, "rm -f /dev/sectlmupd-TLM005"));
    // Nothing stands at the drop box's mount directory: nothing to unmount.
    EXPECT_EQ(0u, sim.countCommand(rig, "umount /tmp/SECUPD"));

    // A link planted there (to another file system's mount point, which
    // umount would follow) is left alone; so is a directory of the wrong
    // rights. The detach still asks for every slot.
    fs::create_directories(rig.package.file("mnt/data"));
    fs::create_directories(rig.package.file("tmp"));
    // Lists the link's target as a mount point but not /tmp/SECUPD itself, so an unmount through
    // the link would hit a real mount.
    rig.package.write("proc/mounts", "/dev/sda3 /mnt/data ext3 rw 0 0\n");
    ASSERT_EQ(0, ::symlink("/mnt/data", rig.package.file("tmp/SECUPD").c_str()));
    EXPECT_TRUE(s.client.DetachAll());
    EXPECT_EQ(0u, sim.countCommand(rig, "umount /tmp/SECUPD"));
    EXPECT_EQ(0u, sim.countCommand(rig, "rm -rf /tmp/SECUPD"));
    EXPECT_TRUE(fs::is_symlink(rig.package.file("tmp/SECUPD")));
    EXPECT_TRUE(rig.logHas("/tmp/SECUPD is not a private directory of the mount owner; not unmounted, not removed"));
    EXPECT_EQ(2u, requests(rig, "A2/06").size());

    // The client's own directory is unmounted and removed once.
    fs::remove(rig.package.file("tmp/SECUPD"));
    fs::create_directories(rig.package.file("tmp/SECUPD"));
    // Owner-only rights. Together with being a real directory of the mount owner, this is what
    // lets the client unmount and remove it.
    fs::permissions(rig.package.file("tmp/SECUPD"), fs::perms::owner_all);
    EXPECT_TRUE(s.client.DetachAll());
    // The journal covers the whole test and the earlier counts were 0, so 1 here means that just
    // this last call ran the command.
    EXPECT_EQ(1u, sim.countCommand(rig, "umount /tmp/SECUPD"));
    EXPECT_EQ(1u, sim.countCommand(rig, "rm -rf /tmp/SECUPD"));
    EXPECT_FALSE(fs::exists(rig.package.file("tmp/SECUPD")));
}

// Discovery faults of the simulated controller: each costs one attach try
// and the next one finds the partition.
TEST(Discovery, FaultsOfThePresentedDisk)
{
    struct Case {
        const char* what;
        json present;
        // How many times the controller is asked: 1 if waiting longer within the same try is
        // enough, 2 if the try is given up and repeated.
        size_t attaches;
        const char* log;
    } cases[] = {
        {"disk on the third pass", {{"diskAfterSleeps", 3}}, 1, "Finding if TLM022 is present"},
        {"node missing", {{"nodeMissing", true}}, 2, "mknod /dev/sdb1 b 8 17"},
        {"wrong label", {{"label", "TLM099"}}, 2, "Incorrect Volume Label. Expected TLM022 got TLM099     "},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        // Limited to the first attach, so a second try is given an ordinary disk.
        rig.addFault({{"subcommand", 5}, {"call", 1}, {"present", c.present}});
        // Keeps the block device list from being empty. With no devices at all the search gives up
        // at once and would not wait for the late disk.
        rig.package.write("sys/block/sda/device/model", "LOCALDISK\n");
        SimHost sim(rig);
        Session s(sim.platform);
        testing_support::RecordingSleeper sleeps;
        // The simulated host reveals late disks on its own sleeps.
        struct Forward : platform::Clock {
            simhost::SimulatedHost& host;
            testing_support::RecordingSleeper& record;
            Forward(simhost::SimulatedHost& h, testing_support::RecordingSleeper& r) : host(h), record(r) {}
            // Each sleep goes both ways: it is recorded for the counts below and passed on to the
            // host, which needs it to know when to show the disk.
            void sleepSeconds(unsigned n) override
            {
                record.sleepSeconds(n);
                host.sleepSeconds(n);
            }
            long processorTicks() override { return 0; }
            long ticksPerSecond() override { return 100; }
        } forward(sim.host, sleeps);
        // Replaced after the session is open, so the recorded sleeps belong to the attach alone.
        sim.platform.withClock(forward);
        EXPECT_TRUE(s.client.AttachTelmoPartition("TLM022")) << c.what;
        EXPECT_EQ(c.attaches, requests(rig, "A2/05").size()) << c.what;
        EXPECT_TRUE(rig.logHas(c.log)) << c.what << rig.log();
        if (std::string(c.what) == "disk on the third pass") {
            // Three passes of five seconds, the TWDRIVE grep before each
            // label grep.
            EXPECT_EQ(3u, countOf(sleeps.sleeps(), 5));
            EXPECT_NE(std::string::npos, rig.log().find("Finding if TWDRIVE is present"));
        }
    }
}

// Discovery on recording fakes: the disk list, the node checks and the
// label comparison.
class DiscoveryOnFakes : public ::testing::Test {
protected:
    Rig rig;
    void SetUp() override { rig.libraryAsFirstName(); }
    // Puts a small FAT12 image where the device node would be. The label goes in as a root
    // directory entry of eleven characters, so callers pad it with blanks.
    void volume(const std::string& node, const std::string& label11)
    {
        fatimage::Image image(fatimage::fat12Floppy());
        image.setRootDirectory({fatimage::labelEntry(label11)});
        fs::create_directories(fs::path(rig.host.root.path(node)).parent_path());
        ASSERT_TRUE(image.writeTo(rig.host.root.path(node)));
    }
    // Adds a disk as sysfs shows it. The search reads the model text to pick the disk that may
    // carry a label.
    void disk(const std::string& name, const std::string& model)
    {
        rig.host.root.write("/sys/block/" + name + "/device/model", model + "\n");
    }
};

TEST_F(DiscoveryOnFakes, SysfsGivesUpAtOnceWithoutBlockDevicesAndAfterSixtyPasses)
{
    secureTelmo client(rig.host);
    // The second argument is the partition number appended to the disk name, with 0 for the whole
    // disk. A third argument of 1 searches the fdisk list first, while 0 goes to sysfs.
    EXPECT_EQ("", client.getDeviceNode("TLM022", 1, 0));
    const std::string log = rig.log();
    // The text after the last ": " is the final log message. It must still be the 13 letters of
    // the function's own name, which shows that no pass over the disks was begun.
    EXPECT_EQ("getDeviceNode", log.substr(log.rfind(": ") + 2, 13));
    EXPECT_TRUE(rig.host.sleeper.sleeps().empty());

    // A disk that never names the partition: sixty passes five seconds
    // apart, then no more.
    disk("sda", "LOCALDISK");
    EXPECT_EQ("", client.getDeviceNode("TLM022", 1, 0));
    // Sixty entries of five seconds, 300 seconds in all. The first call added none, so the list
    // need not be cleared between the two.
    EXPECT_EQ(std::vector<unsigned>(60, 5), rig.host.sleeper.sleeps());
    EXPECT_TRUE(rig.logHas("Cannot locate device. Bailing"));
}

TEST_F(DiscoveryOnFakes, LabelComparisonCoversTheExpectedLength)
{
    secureTelmo client(rig.host);
    // Drops the commands recorded while the client was constructed, so that the check at the end
    // covers the search alone.
    rig.host.runner.clear();
    disk("sda", "LOCALDISK");
    disk("sdb", "TLM022");
    // Seven characters of label against an expected six. The extra "1" is accepted because the
    // comparison stops after the length of "TLM022".
    volume("/dev/sdb1", "TLM0221    ");
    EXPECT_EQ("sdb", client.getDeviceNode("TLM022", 1, 0));
    EXPECT_TRUE(rig.logHas("Model: /sys/block/sdb/device/model:TLM022"));
    EXPECT_TRUE(rig.logHas("Label: TLM0221    "));
    // The drop box's disk is the whole-disk node, named by its model.
    disk("sdj", "TWDRIVE");
    volume("/dev/sdj", "SECUPD     ");
    EXPECT_EQ("sdj", client.getDeviceNode("SECUPD", 0, 2));
    // Differs in the sixth character, which lies within the compared length, so the same disk is
    // now refused.
    volume("/dev/sdj", "SECUPX     ");
    EXPECT_EQ("", client.getDeviceNode("SECUPD", 0, 0));
    EXPECT_TRUE(rig.logHas("Incorrect Volume Label. Expected SECUPD got SECUPX     "));
    // No grep child: the model files are read in-process.
    EXPECT_TRUE(rig.host.runner.calls().empty()) << rig.host.runner.texts().front();
}

// The numbers come from the ls line of the whole disk: major 8 and minor 16, to which the
// partition number is added, giving 8 and 17 for sdb1.
TEST_F(DiscoveryOnFakes, MissingNodeIsMadeFromTheDisksNumbers)
{
    secureTelmo client(rig.host);
    disk("sdb", "TLM022");
    // The disk's own node exists but the one for its partition does not, which leads to the wait
    // and then to mknod.
    rig.host.root.write("/dev/sdb", "");
    rig.host.runner.script("ls -al /dev/sdb", 0, "brw-rw---- 1 root disk 8, 16 Dec 26 12:00 /dev/sdb\n");
    // The recording runner makes no node when asked for mknod, so the search still ends
    // empty-handed although the command was right.
    EXPECT_EQ("", client.getDeviceNode("TLM022", 1, 0));
    // Ten pauses of a second are spent on a node that does not appear.
    EXPECT_EQ(10u, countOf(rig.host.sleeper.sleeps(), 1));
    EXPECT_TRUE(rig.logHas("Major and Minor Numbers obtained (8, 16)"));
    EXPECT_TRUE(rig.logHas("Major = 8, Minor = 17"));
    EXPECT_EQ("mknod /dev/sdb1 b 8 17", rig.host.runner.texts().back());

    // Whole-disk flag, node missing, ls prints nothing.
    rig.host.runner.clear();
    disk("sdc", "TWDRIVE");
    rig.host.root.write("/sys/block/sdb/device/model", "LOCALDISK\n");
    EXPECT_EQ("", client.getDeviceNode("SECUPD", 0, 0));
    EXPECT_TRUE(rig.logHas("Could not find major/minor numbers. Bailing"));
    // The ls call and nothing else: without numbers there must be no mknod.
    EXPECT_EQ(1u, rig.host.runner.calls().size());
    // Numbers that are not digits are never passed on.
    rig.host.runner.clear();
    // The major column holds more than digits. The single recorded call shows that the text did
    // not reach a second command line.
    rig.host.runner.script("ls -al /dev/sdc", 0, "brw-rw---- 1 root disk 8;x, 16 Dec 26 12:00 /dev/sdc\n");
    EXPECT_EQ("", client.getDeviceNode("SECUPD", 0, 0));
    EXPECT_EQ(1u, rig.host.runner.calls().size());
}

// Every disk before sdd is unusable in a different way: no partition node, a node that is not a
// volume, no node at all, and a Disk line without a name. The scan must pass over each of them and
// still reach the last.
TEST_F(DiscoveryOnFakes, DiskScanTriesEveryListedDisk)
{
    secureTelmo client(rig.host);
    rig.host.runner.clear();
    rig.host.root.write("/dev/sda", "");
    rig.host.runner.script("/sbin/fdisk -l", 0,
                           "Disk /dev/sda: 80.0 GB, 80026361856 bytes\n"
                           "255 heads, 63 sectors/track, 9729 cylinders\n"
                           "Disk /dev/sdb: 64 MB, 67108864 bytes\n"
                           "Disk /dev/sdc: 64 MB, 67108864 bytes\n"
                           "Disk\n"
                           "Disk /dev/sdd: 64 MB, 67108864 bytes\n");
    rig.host.root.write("/dev/sdb1", "not a volume");
    volume("/dev/sdd1", "TLM022     ");
    EXPECT_EQ("sdd", client.getDeviceNode("TLM022", 1, 1));
    // The bare Disk line leaves an empty name in the list, which must not be taken for its end.
    EXPECT_TRUE(rig.logHas("Found: /dev/sda\n/dev/sdb\n/dev/sdc\n\n/dev/sdd\n"));
    EXPECT_TRUE(rig.logHas("Could not open dev node /dev/sda1"));
    EXPECT_TRUE(rig.logHas("No Volume Label found at /dev/sdb1"));
    EXPECT_TRUE(rig.logHas("Could not open dev node /dev/sdc1"));
    EXPECT_TRUE(rig.logHas("Correct Volume Label found at /dev/sdd1"));
    // The blockdev report names the nodes that exist: /dev/sda and the two partition files written
    // above, but not sdb, sdc or sdd themselves.
    EXPECT_EQ(std::vector<std::string>({"/sbin/blockdev --report /dev/sda /dev/sdb1 /dev/sdd1", "/sbin/fdisk -l"}),
              rig.host.runner.texts());
    EXPECT_EQ(std::vector<unsigned>({5}), rig.host.sleeper.sleeps());
    // A list without the label does not fall back, though the kernel's
    // block devices would name it; no list does.
    disk("sde", "TLM005");
    volume("/dev/sde1", "TLM005     ");
    // The fdisk list was read and lacks sde, so the answer is final even though sysfs would lead
    // to it.
    EXPECT_EQ("", client.getDeviceNode("TLM005", 1, 1));
    EXPECT_TRUE(rig.logHas("Volume Label NOT found. Bailing"));
    EXPECT_FALSE(rig.logHas("Sysfs exists"));
    // A failed fdisk leaves no list at all. In that case the search turns to sysfs, where the
    // model just written for sdd leads to its volume.
    rig.host.runner.script("/sbin/fdisk -l", -1);
    disk("sdd", "TLM022");
    EXPECT_EQ("sdd", client.getDeviceNode("TLM022", 1, 1));
}

TEST_F(DiscoveryOnFakes, DiskListBeyondItsBufferIsNotRead)
{
    secureTelmo client(rig.host);
    volume("/dev/sdz1", "TLM022     ");
    // 682 names of nine bytes and a cut one fill the 6,144 bytes of the
    // list; the matching disk lies beyond, and the name cut at the limit is
    // not newline-terminated and is not used either.
    std::string listing;
    for (int i = 0; i < 700; ++i)
        listing += "Disk /dev/sda: 80.0 GB, 80026361856 bytes\n255 heads, 63 sectors/track\n";
    // The 700 names before it need 700 * 9 = 6,300 bytes, more than the 6,144 available. The disk
    // is present with the right label, so only the limit can keep it from being found.
    listing += "Disk /dev/sdz: 64 MB, 67108864 bytes\n";
    rig.host.runner.script("/sbin/fdisk -l", 0, listing);
    EXPECT_EQ("", client.getDeviceNode("TLM022", 1, 1));
    EXPECT_TRUE(rig.logHas("Volume Label NOT found. Bailing"));
    EXPECT_FALSE(rig.logHas("Drive: sdz"));
    EXPECT_FALSE(rig.logHas("Drive: sd\n"));
    // Shows that the names before the limit were scanned, so the failure is not that of an unread
    // list.
    EXPECT_TRUE(rig.logHas("Drive: sda\n"));
}

// Mount and unmount command sequences per host, on recording fakes.
class MountOnFakes : public ::testing::Test {
protected:
    Rig rig;
    void SetUp() override
    {
        // The directories made below belong to the user running the test, so that user has to be
        // the mount owner or the ownership check would refuse them.
        rig.host.user.setMountOwner(::geteuid());
        rig.libraryAsFirstName();
        testing_support::RecordingRunner::Script mkdir;
        const testing_support::TempRoot& root = rig.host.root;
        // The runner starts no process, so the effect makes the directory itself under the
        // temporary root. The rights are set to 0755 explicitly, because the umask of the test run
        // could otherwise change the outcome of the check.
        mkdir.effect = [&root](const std::vector<std::string>& argv) {
            fs::create_directories(root.path(argv.back()));
            fs::permissions(root.path(argv.back()), fs::perms::owner_all | fs::perms::group_read |
                                                        fs::perms::group_exec | fs::perms::others_read |
                                                        fs::perms::others_exec);
        };
        rig.host.runner.script("mkdir", mkdir);
        fatimage::Image image(fatimage::fat12Floppy());
        image.setRootDirectory({fatimage::labelEntry("TLM022     ")});
        // With the model and the labelled image in place the search always finds sdb1, so these
        // tests depend on the mount steps alone.
        rig.host.root.write("/sys/block/sdb/device/model", "TLM022\n");
        fs::create_directories(rig.host.root.path("/dev"));
        ASSERT_TRUE(image.writeTo(rig.host.root.path("/dev/sdb1")));
        rig.host.root.write("/proc/sys/vm/drop_caches", "");
    }
    // A description for failure messages and the action that leaves something at the mount path.
    struct Plant {
        const char* what;
        std::function<void()> plant;
    };
    // What anybody may have left at /tmp/TLM022 (a link, one that is even
    // listed as a mount point, a shared directory, a file, another user's
    // directory): never mounted on, unmounted or removed.
    std::vector<Plant> plantedPaths()
    {
        const std::string dir = rig.host.root.path("/tmp/TLM022");
        const std::string elsewhere = rig.host.root.path("/mnt/data");
        // The actions copy the path strings, which end with this function, and reach the rig
        // through the fixture, so they may run for as long as the test lives.
        std::vector<Plant> plants = {
            {"a link to another file system's mount point",
             [=] {
                 fs::create_directories(elsewhere);
                 rig.host.root.write("/proc/mounts", "/dev/sda3 /mnt/data ext3 rw 0 0\n");
                 fs::create_directory_symlink(elsewhere, dir);
             }},
            {"a link listed as a mount point",
             [=] {
                 fs::create_directories(elsewhere);
                 // The mount list names the link's own path here, so a check of that list alone
                 // would take it for a mount point.
                 rig.host.root.write("/proc/mounts", "/dev/sda3 /tmp/TLM022 ext3 rw 0 0\n");
                 fs::create_directory_symlink(elsewhere, dir);
             }},
            {"writable by others",
             [=] {
                 fs::create_directories(dir);
                 // A real directory of the right owner: its rights are all that is wrong with it.
                 fs::permissions(dir, fs::perms::all);
             }},
            {"a plain file", [=] { rig.host.root.write("/tmp/TLM022", "x"); }},
        };
        // Only root may give a directory to another user, so the case is left out for anybody
        // else.
        if (::geteuid() == 0)
            plants.push_back({"another owner's directory", [=] {
                                  fs::create_directories(dir);
                                  ASSERT_EQ(0, ::chown(dir.c_str(), 4242, 0));
                              }});
        return plants;
    }
    // Resets what the plants change and restores an empty /tmp. remove_all deletes a link without
    // following it, so the order of /tmp and /mnt does not matter.
    void clearPlants()
    {
        fs::remove_all(rig.host.root.path("/tmp"));
        fs::remove_all(rig.host.root.path("/mnt"));
        fs::remove(rig.host.root.path("/proc/mounts"));
        fs::create_directories(rig.host.root.path("/tmp"));
    }
    // The Red Hat file from the default setup must go first, or a VMware host would show both
    // release files.
    void host(const char* file, const char* release)
    {
        fs::remove(rig.host.root.path("/etc/redhat-release"));
        rig.host.root.write(file, release);
    }
};

// Compares the full command lists, so order counts: the directory and the link have to exist
// before the mount that uses them.
TEST_F(MountOnFakes, CommandsPerHost)
{
    struct Case {
        const char* file;
        const char* release;
        // Whether this kind of host syncs and writes to drop_caches around a mount. The one that
        // does not is also the one that finds its disk through fdisk.
        bool caches;
    } cases[] = {
        {"/etc/redhat-release", "Red Hat Enterprise Linux Server release 5 (test)\n", true},
        {"/etc/vmware-release", "VMware ESX 4.0 (test)\n", true},
        {"/etc/vmware-release", "VMware ESX Server 3 (test)\n", false},
    };
    for (const Case& c : cases) {
        host(c.file, c.release);
        rig.host.root.write("/proc/sys/vm/drop_caches", "");
        rig.host.runner.script("/sbin/fdisk -l", 0, "Disk /dev/sdb: 64 MB, 67108864 bytes\n");
        secureTelmo client(rig.host);
        rig.host.runner.clear();
        ASSERT_TRUE(client.mountStatPartition("TLM022")) << c.release;
        std::vector<std::string> expected;
        // On this host the search runs two commands before the mount. On the others sysfs is read
        // in-process and leaves no trace in the list.
        if (!c.caches)
            expected = {"/sbin/blockdev --report /dev/sdb1", "/sbin/fdisk -l"};
        expected.push_back("mkdir -p /tmp/TLM022");
        expected.push_back("ln -sf /dev/sdb1 /dev/sectlmupd-TLM022");
        if (c.caches)
            expected.push_back("sync");
        expected.push_back("mount -t vfat -oshortname=mixed,ro /dev/sectlmupd-TLM022 /tmp/TLM022");
        EXPECT_EQ(expected, rig.host.runner.texts()) << c.release;
        // Both writes of the mount are kept in the file, in order. The unmount below leaves a
        // single "0".
        EXPECT_EQ(c.caches ? "0\n1\n" : "", rig.host.root.dir().read("proc/sys/vm/drop_caches")) << c.release;

        rig.host.runner.clear();
        // Emptied again so that the values from the mount do not mix with those of the unmount.
        rig.host.root.write("/proc/sys/vm/drop_caches", "");
        ASSERT_TRUE(client.unmountStatPartition("TLM022"));
        expected = {"umount /tmp/TLM022", "rm -rf /tmp/TLM022"};
        if (c.caches)
            expected.push_back("sync");
        EXPECT_EQ(expected, rig.host.runner.texts()) << c.release;
        EXPECT_EQ(c.caches ? "0\n" : "", rig.host.root.dir().read("proc/sys/vm/drop_caches")) << c.release;
        EXPECT_TRUE(rig.host.runner.calls()[0].options.stdoutToNull);
        // Removes this row's release file so that the next row starts with no host type left over.
        fs::remove(rig.host.root.path(c.file));
    }
}

TEST_F(MountOnFakes, RetriesAndTheWayBack)
{
    secureTelmo client(rig.host);
    // Scripted for the program name, so each attempt gets the failing status and the retries run
    // out.
    rig.host.runner.script("mount", 32);
    EXPECT_FALSE(client.mountStatPartition("TLM022"));
    // Sixty attempts a second apart after the one node wait.
    EXPECT_EQ(61u, countOf(rig.host.sleeper.sleeps(), 1));
    const std::vector<std::string> texts = rig.host.runner.texts();
    ASSERT_GE(texts.size(), 3u);
    // The way back after the last attempt: the directory first, then the device link. The size
    // check above keeps these subscripts in range.
    EXPECT_EQ("rm -rf /tmp/TLM022", texts[texts.size() - 2]);
    EXPECT_EQ("rm -f /dev/sectlmupd-TLM022", texts.back());
    EXPECT_TRUE(rig.logHas("mount failed"));

    // A link that cannot be made takes the directory with it.
    rig.host.runner.clear();
    rig.host.runner.script("ln", 1);
    EXPECT_FALSE(client.mountStatPartition("TLM022"));
    // The last command is the directory's removal, with no removal of a link, since none was made.
    EXPECT_EQ("rm -rf /tmp/TLM022", rig.host.runner.texts().back());
    EXPECT_TRUE(rig.logHas("Link creation failed"));
}

TEST_F(MountOnFakes, MountDirectoryMustBeOwnedAndPrivate)
{
    secureTelmo client(rig.host);
    for (const Plant& p : plantedPaths()) {
        clearPlants();
        p.plant();
        // Replaces the fixture's effect: mkdir now reports success and changes nothing, so the
        // path keeps what was planted. A good status alone must not be enough.
        rig.host.runner.script("mkdir", 0);
        rig.host.runner.clear();
        EXPECT_FALSE(client.mountStatPartition("TLM022")) << p.what;
        EXPECT_TRUE(rig.logHas("mkdir failed")) << p.what;
        // No link, no mount and no removal follow: the client leaves the path as it found it.
        EXPECT_EQ(std::vector<std::string>({"mkdir -p /tmp/TLM022"}), rig.host.runner.texts()) << p.what;
    }
}

TEST_F(MountOnFakes, UnmountKeepsAStillMountedDirectoryAndNeedsAKnownHost)
{
    secureTelmo client(rig.host);
    // The list is a plain file that the recorded umount does not change, so the directory still
    // counts as mounted afterwards.
    rig.host.root.write("/proc/mounts", "/dev/sdj /tmp/SECUPD vfat rw 0 0\n");
    // A mounted volume's root shows the volume's rights, here those of a
    // mount made under umask 0: a mount point is still unmounted.
    fs::create_directories(rig.host.root.path("/tmp/SECUPD"));
    fs::permissions(rig.host.root.path("/tmp/SECUPD"), fs::perms::all);
    rig.host.runner.clear();
    ASSERT_TRUE(client.unmountDynPartition());
    // There is no rm -rf here: deleting below a directory that is still mounted would delete the
    // volume's own files.
    EXPECT_EQ(std::vector<std::string>({"umount /tmp/SECUPD", "sync"}), rig.host.runner.texts());

    fs::remove(rig.host.root.path("/etc/redhat-release"));
    // A new client is made after the release file is gone, so it has no host type and must refuse
    // both unmounts without running a command.
    secureTelmo unknown(rig.host);
    rig.host.runner.clear();
    EXPECT_FALSE(unknown.unmountDynPartition());
    EXPECT_FALSE(unknown.unmountStatPartition("TLM022"));
    EXPECT_TRUE(rig.host.runner.calls().empty());
}

// umount follows a link and anybody can make /tmp/<label>: what fails the
// mount side's check is neither unmounted nor removed, is logged, and the
// unmount goes on as if nothing were mounted.
TEST_F(MountOnFakes, UnmountLeavesAPlantedPathAlone)
{
    secureTelmo client(rig.host);
    const std::string dir = rig.host.root.path("/tmp/TLM022");
    const std::string elsewhere = rig.host.root.path("/mnt/data");
    for (const Plant& p : plantedPaths()) {
        clearPlants();
        p.plant();
        rig.host.runner.clear();
        // True although the path was refused, so that a detach can go on to the controller.
        EXPECT_TRUE(client.unmountStatPartition("TLM022")) << p.what;
        // The closing sync shows that the rest of the unmount was still carried out.
        EXPECT_EQ(std::vector<std::string>({"sync"}), rig.host.runner.texts()) << p.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir))) << p.what;
        EXPECT_TRUE(rig.logHas("/tmp/TLM022 is not a private directory of the mount owner; not unmounted, not removed"))
            << p.what;
    }
    // A failed mount removes the directory it made, and nothing that took
    // its place meanwhile.
    for (const bool replaced : {false, true}) {
        fs::remove_all(rig.host.root.path("/tmp"));
        fs::remove_all(elsewhere);
        testing_support::RecordingRunner::Script ln;
        ln.status = 1;
        // Runs between the making of the directory and the clean-up, the moment at which something
        // else could take its place.
        ln.effect = [&](const std::vector<std::string>&) {
            if (!replaced)
                return;
            fs::create_directories(elsewhere);
            fs::remove_all(dir);
            fs::create_directory_symlink(elsewhere, dir);
        };
        rig.host.runner.script("ln", ln);
        rig.host.runner.clear();
        EXPECT_FALSE(client.mountStatPartition("TLM022"));
        // With the directory replaced, the failed ln is the last command, so the removal was
        // withheld after a second look at the path.
        EXPECT_EQ(replaced ? "ln -sf /dev/sdb1 /dev/sectlmupd-TLM022" : "rm -rf /tmp/TLM022",
                  rig.host.runner.texts().back());
    }
}

// The ESX steps of a detach.
TEST(DetachOnEsx, ScsiEntryOfThePartitionIsRemoved)
{
    struct Case {
        const char* what;
        // The listing before the detach. The Host line stands before the line with the model, so
        // the numbers must be taken from the line preceding the match.
        std::string scsi;
        std::string written; // what the list holds afterwards
    } cases[] = {
        {"entry found",
         "Attached devices:\nHost: scsi2 Channel: 00 Id: 00 Lun: 00\n  Vendor: VIRT Model: TLM022 Rev: 1.0\n",
         "scsi remove-single-entry 2 00 00 00\n"},
        {"two-digit host",
         "Attached devices:\nHost: scsi12 Channel: 01 Id: 03 Lun: 00\n  Vendor: VIRT Model: TLM022 Rev: 1.0\n",
         "scsi remove-single-entry 12 01 03 00\n"},
        {"no entry", "Attached devices:\nHost: scsi0 Channel: 00 Id: 00 Lun: 00\n  Model: LOCAL\n", ""},
        {"first line names it", "  Model: TLM022\n", ""},
        {"fields not digits",
         "Attached devices:\nHost: scsi;r Channel: $( Id: 00 Lun: 00\n  Model: TLM022 Rev: 1.0\n", ""},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        fs::remove(rig.host.root.path("/etc/redhat-release"));
        // This release is handled through the proc file; ESX 4 goes through its own tools in the
        // next test.
        rig.host.root.write("/etc/vmware-release", "VMware ESX Server 3 (test)\n");
        rig.host.root.write("/proc/scsi/scsi", c.scsi);
        Session s(rig.host);
        // True for the rows without a usable entry as well: failing to remove one does not fail
        // the detach.
        ASSERT_TRUE(s.client.DetachPartition(0x0100, 0, 22)) << c.what;
        // An empty expectation means that the list must be left as it was. Otherwise the file
        // holds just the command, as in "2 00 00 00" for scsi2.
        EXPECT_EQ(c.written.empty() ? c.scsi : c.written, rig.host.root.dir().read("proc/scsi/scsi")) << c.what;
        EXPECT_TRUE(rig.logHas("Removing TLM022 from /proc/scsi/scsi")) << c.what;
    }
}

TEST(DetachOnEsx, Esx4RescansEveryAdapter)
{
    Rig rig;
    rig.libraryAsFirstName();
    fs::remove(rig.host.root.path("/etc/redhat-release"));
    rig.host.root.write("/etc/vmware-release", "VMware ESX 4.0 (test)\n");
    // The listing has a blank line and two widths of spacing. The adapter is the first word of a
    // line, and the blank line must not lead to a rescan without a name.
    rig.host.runner.script("/usr/sbin/esxcfg-scsidevs -A", 0, "vmhba0 mptspi\n\nvmhba1  usb-storage\n");
    Session s(rig.host);
    rig.host.runner.clear();
    ASSERT_TRUE(s.client.DetachPartition(0, 0x0100, 0));
    const std::vector<std::string> texts = rig.host.runner.texts();
    // Only the last three commands are compared, since the unmount before them issues its own.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ("/usr/sbin/esxcfg-scsidevs -A", texts[texts.size() - 3]);
    EXPECT_EQ("/usr/sbin/esxcfg-rescan vmhba0", texts[texts.size() - 2]);
    EXPECT_EQ("/usr/sbin/esxcfg-rescan vmhba1", texts.back());
}

// Sizes are rounded up to units of 32,768 bytes: 100000 needs 4 units and is granted 131072. The
// unit count is sent in two bytes, low byte first. 0x7FFF8000 is exactly 65,535 units, FF FF; one
// byte more would need a unit that two bytes cannot express.
TEST(DropBox, UnitsGrantsAndCodes)
{
    struct Case {
        uint32_t size;
        bool created;
        const char* units; // request bytes 5-6, empty when nothing was sent
        uint32_t granted;
        uint8_t code;
    } cases[] = {
        {100000, true, "04 00", 131072, VRIM_OK_CODE},
        {65536, true, "02 00", 65536, VRIM_OK_CODE},
        {1, true, "01 00", 32768, VRIM_OK_CODE},
        {0x7FFF8000u, true, "FF FF", 0x7FFF8000u, VRIM_OK_CODE},
        {0x7FFF8001u, false, "", 0, VRIM_SIZEGT2GB},
        {0x80000000u, false, "", 0, VRIM_SIZEGT2GB},
        {0x80000001u, false, "", 0, VRIM_SIZEGT2GB},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        Session s(rig.host);
        // Not zero, so that a refused creation has to set it to 0 to pass.
        uint32_t granted = 7;
        EXPECT_EQ(c.created, s.client.CreateDropBox("ignored", c.size, granted)) << c.size;
        EXPECT_EQ(c.granted, granted) << c.size;
        EXPECT_EQ(c.code, s.client.getVRIMError()) << c.size;
        const std::vector<json> create = requests(rig, "A2/07");
        // Without units the size was refused before a request was formed, so there is nothing
        // further to check or delete.
        if (!*c.units) {
            EXPECT_TRUE(create.empty()) << c.size;
            EXPECT_TRUE(rig.logHas("VRIM size greater than 2GB"));
            continue;
        }
        ASSERT_EQ(1u, create.size());
        EXPECT_EQ(std::string("C0 A2 07 17 2A ") + c.units + " 53 45 43 55 50 44 40", create[0]["request"]);
        // The slot the controller chose is known only from here. Attach, detach and delete all
        // take their mask from row 0.
        EXPECT_EQ(0x0100, telmoPartInfo[0].attachMask);
        EXPECT_EQ(1, telmoPartInfo[0].present);
        // Deleted by its own slot's bitmap.
        ASSERT_TRUE(s.client.DeleteDropBox());
        const json del = requests(rig, "A2/08").back();
        EXPECT_EQ("C0 A2 08 17 2A 00 01 00 00 00 00", del["request"]);
        EXPECT_EQ(11, del["responseLength"]);
        EXPECT_EQ(0u, rig.state()["dynamicPartitions"].size());
    }
}

TEST(DropBox, SecondDropBoxFindsItsOwnSlot)
{
    Rig rig;
    rig.libraryAsFirstName();
    Session s(rig.host);
    uint32_t granted = 0;
    ASSERT_TRUE(s.client.CreateDropBox("SECUPD", 65536, granted));
    ASSERT_TRUE(s.client.CreateDropBox("SECUPD", 65536, granted));
    // Slot 1 gives 0x0200. It replaces the mask of the first drop box, so row 0 stands for the
    // latest one only.
    EXPECT_EQ(0x0200, telmoPartInfo[0].attachMask);
    // No free slot left: the controller refuses.
    EXPECT_FALSE(s.client.CreateDropBox("SECUPD", 65536, granted));
    EXPECT_EQ(VRIM_DYNPARTERR, s.client.getVRIMError());
    // The same variable held 65536 from the creation before, so the refusal must have cleared it.
    EXPECT_EQ(0u, granted);
}

TEST(DropBox, NoNewSlotIsThirtyFiveAndDeletesWhatAppeared)
{
    struct Case {
        const char* what;
        json fault;
        const char* log;
        // The mask of what newly appeared, low byte first: 00 02 is 0x0200, slot 1. When nothing
        // appeared the delete is sent all the same, with an empty mask.
        const char* deleteBitmap;
    } cases[] = {
        {"bitmap unchanged", {{"subcommand", 7}, {"create", {{"noSlot", true}}}},
         "getDynPartIndexInfo BitMap = 0. Partition Invalid", "00 00"},
        // The first drop box's slot answers; the new one's label cannot be
        // read, and the first one's mask must not stand in for it.
        {"label unreadable", {{"subcommand", 4}, {"call", 2}, {"completionCode", 1}}, "DynPartInfo bitmap = 0",
         "00 02"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.libraryAsFirstName();
        rig.addFault(c.fault);
        // Reading the catalogue would also send A2/04 requests and shift the count on which the
        // second fault depends.
        Session s(rig.host, false);
        uint32_t granted = 0;
        if (std::string(c.what) == "label unreadable") {
            // This creation makes the first A2/04 call. The faulty one is then the second, for the
            // new slot.
            ASSERT_TRUE(s.client.CreateDropBox("SECUPD", 65536, granted));
        }
        EXPECT_FALSE(s.client.CreateDropBox("SECUPD", 65536, granted)) << c.what;
        EXPECT_EQ(VRIM_DYNPARTEXISTS, s.client.getVRIMError()) << c.what;
        EXPECT_EQ(0u, granted);
        // The mask 0x0100 of the first drop box has to be gone, or a later attach or delete would
        // act on the wrong slot.
        EXPECT_EQ(0, telmoPartInfo[0].attachMask) << c.what;
        EXPECT_TRUE(rig.logHas(c.log)) << c.what;
        EXPECT_TRUE(rig.logHas("Deleting created partition")) << c.what;
        const json del = requests(rig, "A2/08").back();
        EXPECT_EQ(std::string("C0 A2 08 17 2A ") + c.deleteBitmap + " 00 00 00 00 00 00 00", del["request"]) << c.what;
        // Five leading bytes, two of mask and seven of zeros. This is longer than the 11-byte
        // request DeleteDropBox sends.
        EXPECT_EQ(14, del["requestLength"]);
        EXPECT_EQ(9, del["responseLength"]);
        // Characters 6 and 7 are the third byte of the hex text, the completion code of an IPMI
        // response; compare gives 0 when it is "00".
        EXPECT_EQ(0, del["response"].get<std::string>().compare(6, 2, "00")) << c.what;
    }
}

TEST(DropBox, RefusalsAndNoSession)
{
    Rig rig;
    rig.libraryAsFirstName();
    // Every delete is refused, but only the second creation, so the session below can first make a
    // drop box and then fail to delete it.
    rig.addFault({{"subcommand", 8}, {"completionCode", 1}});
    rig.addFault({{"subcommand", 7}, {"call", 2}, {"completionCode", 1}});
    {
        // Must send nothing, or it would use up the first creation that the fault counts.
        secureTelmo noSession(rig.host);
        uint32_t granted = 5;
        EXPECT_FALSE(noSession.CreateDropBox("SECUPD", 1, granted));
        EXPECT_EQ(0u, granted);
        EXPECT_EQ(VRIM_NOTELMOSESS, noSession.getVRIMError());
        EXPECT_FALSE(noSession.DeleteDropBox());
        EXPECT_EQ(VRIM_NOTELMOSESS, noSession.getVRIMError());
        EXPECT_TRUE(rig.logHas("DeleteDropBox called with NO active session"));
    }
    Session s(rig.host);
    uint32_t granted = 0;
    ASSERT_TRUE(s.client.CreateDropBox("SECUPD", 1, granted));
    EXPECT_FALSE(s.client.DeleteDropBox());
    EXPECT_EQ(VRIM_DELDYNPARTERR, s.client.getVRIMError());
    EXPECT_FALSE(s.client.CreateDropBox("SECUPD", 1, granted));
    EXPECT_EQ(VRIM_DYNPARTERR, s.client.getVRIMError());
}

// The count means different things in the two functions. For the copy it is the whole room
// including the terminator, so 4 leaves "SEC". For the append it is the number of characters to
// add, so 3 gives "/tmp/SEC" and 0 adds nothing.
TEST(DropBox, BoundedStringHelpers)
{
    char buffer[16];
    const struct {
        const char* start;
        unsigned count;
        const char* source;
        bool append;
        const char* result;
    } cases[] = {
        {"", 16, "SECUPD", false, "SECUPD"},
        {"", 4, "SECUPD", false, "SEC"},
        {"", 1, "SECUPD", false, ""},
        {"/tmp/", 3, "SECUPD", true, "/tmp/SEC"},
        {"/tmp/", 10, "SECUPD", true, "/tmp/SECUPD"},
        {"/tmp/", 0, "SECUPD", true, "/tmp/"},
    };
    for (const auto& c : cases) {
        // Filled with a visible letter so that a result without a terminator would show in the
        // comparison.
        std::memset(buffer, 'X', sizeof buffer);
        std::strcpy(buffer, c.start);
        char* result = c.append ? strcat_s(buffer, c.count, c.source) : strcpy_s(buffer, c.count, c.source);
        EXPECT_EQ(buffer, result);
        EXPECT_STREQ(c.result, buffer) << c.source << " " << c.count;
    }
}

// The drop box on the simulated host: created empty, mounted read-write from
// the whole disk, and what the host wrote reaches the controller's copy once
// the drop box is unmounted and detached.
TEST(DropBoxOnSimulatedHost, WrittenFilesReachTheControllerAfterDetach)
{
    Rig rig;
    rig.libraryAsFirstName();
    // Content from before the creation, which must be gone afterwards: a new drop box does not
    // inherit files.
    rig.package.write("sim/partitions/SECUPD/old.txt", "from an earlier drop box");
    SimHost sim(rig);
    Session s(sim.platform);
    uint32_t granted = 0;
    ASSERT_TRUE(s.client.CreateDropBox("SECUPD", 100000, granted));
    EXPECT_FALSE(rig.package.exists("sim/partitions/SECUPD/old.txt"));
    ASSERT_TRUE(s.client.AttachPartition(0, telmoPartInfo[0].attachMask, 0));
    // The mask is now in the second group of four bytes, the dynamic one, and the static group is
    // zero.
    EXPECT_EQ("C0 A2 05 17 2A 00 00 00 00 00 01 00 00", requests(rig, "A2/05").back()["request"]);
    // The disk has the granted size, four units of 32,768 bytes, and not the 100000 that were
    // asked for.
    EXPECT_EQ(131072u, fs::file_size(rig.package.file("dev/sdj")));
    EXPECT_EQ(1u, sim.countCommand(rig, "mount -t vfat -oshortname=mixed,rw /dev/sectlmupd-SECUPD /tmp/SECUPD"));
    EXPECT_TRUE(rig.logHas("Dynamic Partition Mounted"));
    rig.package.write("tmp/SECUPD/update.xml", "<manifest/>");
    // While the drop box is mounted the file exists on the host's side alone. The controller's
    // copy must wait for the detach.
    EXPECT_FALSE(rig.package.exists("sim/partitions/SECUPD/update.xml"));
    ASSERT_TRUE(s.client.DetachPartition(0, telmoPartInfo[0].attachMask, 0));
    EXPECT_EQ("<manifest/>", rig.package.read("sim/partitions/SECUPD/update.xml"));
    EXPECT_FALSE(rig.package.exists("sys/block/sdj"));
    ASSERT_TRUE(s.client.DeleteDropBox());
}

TEST(DropBoxOnSimulatedHost, MountThatNeverSucceedsDetachesTheDropBoxEachTime)
{
    Rig rig;
    rig.libraryAsFirstName();
    SimHost sim(rig);
    // A count of -1 sets no limit, so each mount of the test fails.
    sim.host.addFault({"mount", -1, 32, false});
    Session s(sim.platform);
    uint32_t granted = 0;
    ASSERT_TRUE(s.client.CreateDropBox("SECUPD", 65536, granted));
    EXPECT_FALSE(s.client.AttachPartition(0, telmoPartInfo[0].attachMask, 0));
    EXPECT_EQ(VRIM_FINDMOUNTERR, s.client.getVRIMError());
    EXPECT_EQ(5u, requests(rig, "A2/05").size());
    const std::vector<json> detaches = requests(rig, "A2/06");
    // Five tries, each undone by a detach, and one more detach at the end. The drop box follows
    // the same pattern as a static partition.
    ASSERT_EQ(6u, detaches.size());
    for (const json& d : detaches)
        EXPECT_EQ("C0 A2 06 17 2A 00 00 00 00 00 01 00 00", d["request"]);
    EXPECT_TRUE(rig.logHas("mountDynPartition did not succeed. Detaching partition and Retrying"));
    EXPECT_FALSE(rig.package.exists("sys/block/sdj"));
    EXPECT_FALSE(rig.package.exists("tmp/SECUPD"));
}

// Measuring attaches the partition, reads the sizes and detaches it again, so a failure in either
// request fails the measurement.
TEST(PartitionSize, EachRowIsMeasuredForItself)
{
    Rig rig;
    rig.libraryAsFirstName();
    SimHost sim(rig);
    Session s(sim.platform);
    ASSERT_TRUE(s.client.CalculateTelmoPartitionSize(22));
    EXPECT_GT(telmoPartInfo[22].sizeBytes, 0u);
    EXPECT_EQ(telmoPartInfo[22].sizeBytes - telmoPartInfo[22].freeBytes, telmoPartInfo[22].usedBytes);
    ASSERT_TRUE(s.client.CalculateTelmoPartitionSize(5));
    // Both were attached and detached again, each for its own measurement.
    EXPECT_EQ(2u, requests(rig, "A2/05").size());
    // TLM005 sits in slot 1, so its mask is 0x0200. It proves that the second measurement attached
    // its own partition.
    EXPECT_EQ("C0 A2 05 17 2A 00 02 00 00 00 00 00 00", requests(rig, "A2/05").back()["request"]);
    // Row 23 is in the table, but its partition is not present on the controller, so the attach
    // inside the measurement fails.
    EXPECT_FALSE(s.client.CalculateTelmoPartitionSize(23));
    EXPECT_EQ(VRIM_ATTACHPARTFAIL, s.client.getVRIMError());
    // A detach refused after the measurement fails it as well, with 37 in
    // place of the detach's own 23.
    rig.addFault({{"command", "0xA2"}, {"subcommand", 6}, {"completionCode", 1}});
    EXPECT_FALSE(s.client.CalculateTelmoPartitionSize(22));
    EXPECT_EQ(VRIM_ATTACHPARTFAIL, s.client.getVRIMError());
}

TEST(HostCommandOutput, ParsersOfTheToolsOutput)
{
    // Takes the second word of each line starting with Disk and drops its colon. Other lines are
    // skipped, and a bare Disk line gives an empty one.
    EXPECT_EQ("/dev/sda\n/dev/sdb\n\n", hostcmd::diskListing("Disk /dev/sda: 1 GB\nunits\nDisk /dev/sdb:\nDisk\n"));
    // Takes the fifth and sixth columns, where ls prints major and minor for a device. A row with
    // too few columns is dropped.
    EXPECT_EQ("8, 16\n", hostcmd::sizeColumns("brw-rw---- 1 root disk 8, 16 Dec 26 12:00 /dev/sdb\nshort row\n"));
    const struct {
        const char* columns;
        bool ok;
        const char* major;
        // Read only on success. Both numbers need digits and the comma between them, and 4095 with
        // 1048575 is the largest pair tried that is accepted.
        unsigned long minor;
    } numbers[] = {{"8, 16\n", true, "8", 16}, {"65,   0", true, "65", 0}, {"8 16", false, "", 0},
                   {",16", false, "", 0},     {"8,", false, "", 0},        {"a, 1", false, "", 0},
                   // Digit runs too long for a device number (they once overflowed).
                   {"8,8161816161", false, "", 0}, {"12345, 1", false, "", 0}, {"4095, 1048575", true, "4095", 1048575}};
    for (const auto& n : numbers) {
        std::string major;
        unsigned long minor = 99;
        EXPECT_EQ(n.ok, hostcmd::parseDeviceNumbers(n.columns, major, minor)) << n.columns;
        if (n.ok) {
            EXPECT_EQ(n.major, major);
            EXPECT_EQ(n.minor, minor);
        }
    }
    // Each matching line yields the nearest line before it that does not match, so two matches in
    // a row give the same line twice.
    EXPECT_EQ("a\na\n", hostcmd::linesBefore("a\nX\nX\nb\n", "X"));
    // A match on the first line has nothing before it and yields nothing, which is the ESX case
    // where the first line names the partition.
    EXPECT_EQ("", hostcmd::linesBefore("X\nb\n", "X"));
    // An empty text matches no line here, although it is contained in every string.
    EXPECT_EQ("", hostcmd::linesBefore("a\nb\n", ""));
    EXPECT_EQ("sdb", hostcmd::diskOfModelLine("/sys/block/sdb/device/model:TLM022\n"));
    EXPECT_EQ("", hostcmd::diskOfModelLine("/sys/block/"));
    // The name may end the line as well; the slash after it is not required.
    EXPECT_EQ("sdq", hostcmd::diskOfModelLine("/sys/block/sdq"));
}

} // namespace
