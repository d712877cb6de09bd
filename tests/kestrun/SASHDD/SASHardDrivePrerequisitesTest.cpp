// Drive prerequisites and patrol read through the stand-ins, and the kernel
// check on the platform of the drive's talker.
#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"

#include "tests/support/DriveImageBuilder.h"
#include "tests/support/DriveSimRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

// A SAS drive with an id of its own, so the tests do not depend on the fallback. update() replaces
// whole keys: an extra "vpd" would remove the component id.
json drive(int id, json extra = json::object())
{
    json d = {{"id", id},
              {"interface", "SAS"},
              {"inquiry", {{"product", "VLD300SA657"}, {"revision", "GA0A"}}},
              {"vpd", {{"dc", {{"componentId", "13402"}}}}}};
    d.update(extra);
    return d;
}

json withLibrary(const std::string& library, json controllers, json faults = json::array())
{
    return {{"libraries", {{library, {{"controllers", controllers}}}}}, {"faults", faults}};
}

// Gives "type,command@controller" in decimal, so controller 0x01000000 reads 16777216. A WRITE
// BUFFER pass-through also names its drive, as in "6,0@0 wb dev 4".
std::string commandText(const SimCall& call)
{
    std::string text = std::to_string(call.cmdType) + "," + std::to_string(call.cmd) + "@" + std::to_string(call.ctrlId);
    if (call.passThrough && !call.cdb.empty() && call.cdb[0] == 0x3B)
        text += " wb dev " + std::to_string(call.deviceId);
    return text;
}

// Patrol-read commands, controller list and downloads, in order.
std::vector<std::string> patrolAndDownloads(const DriveSimRig& rig)
{
    std::vector<std::string> out;
    for (const SimCall& call : rig.calls()) {
        // As the tests below show, 0,3 is the controller list and 1,1 reads controller properties.
        // Of 14 to 18, 14 reads the patrol read status, 15 its properties, 16 sets them, 17 starts
        // it and 18 stops it.
        const bool patrol = call.is(0, 3) || (call.cmdType == 1 && (call.cmd == 1 || (call.cmd >= 14 && call.cmd <= 18)));
        const bool download = call.passThrough && !call.cdb.empty() && call.cdb[0] == 0x3B;
        if (patrol || download)
            out.push_back(commandText(call));
    }
    return out;
}

std::vector<std::string> commandsOnly(const std::vector<SimCall>& calls)
{
    std::vector<std::string> out;
    // Pass-throughs are dropped, so the SCSI traffic of a drive does not disturb the expected
    // lists of library commands.
    for (const SimCall& call : calls)
        if (!call.passThrough)
            out.push_back(commandText(call));
    return out;
}

// One entry for each change of the patrol read mode, in the order made; "0x0=2" means that
// controller 0 was set to mode 2.
std::vector<std::string> setPatrolReads(const DriveSimRig& rig)
{
    std::vector<std::string> out;
    for (const DriveJournalLine& line : rig.driveJournal())
        if (line.isSetPatrolRead())
            out.push_back(line["ctrl"] + "=" + line["opMode"]);
    return out;
}

}  // namespace

TEST(SASHardDrivePrerequisites, KernelReleaseOnVmware)
{
    // Only releases naming vmnix are held to the limit, so 2.6.9-42.ELsmp passes although it is
    // older. The numbers are compared from the left: 2.6.18-53 is too old beside the passing
    // 2.6.18-92, a release with no build number is too old as well, and 3.0.0-1 passes because 3
    // decides before the 1 is reached. Without a usable answer from uname the result is 29, even
    // if text was printed with a failing exit status.
    struct Case {
        const char* release;
        int exitStatus;
        int result;
    } cases[] = {
        {"2.6.18-92.ELvmnix\n", 0, 0},      {"2.6.18-53.1.4.ELvmnix\n", 0, 30}, {"2.4.21-47.0.1.ELvmnix\n", 0, 30},
        {"2.6.18-128.ESX\n", 0, 0},         {"2.6.9-42.ELsmp\n", 0, 0},         {"2.6.18vmnix\n", 0, 30},
        {"3.0.0-1-vmnix\n", 0, 0},          {"2.6.18-92.ELvmnix\n", 1, 29},     {"", 0, 29},
        {"99999999999999999999.ESX\n", 0, 0},
        {"", platform::kNotFound, 29},           {"", platform::kNotStarted, 29}, // uname not there; nothing started
    };
    for (const Case& c : cases) {
        FakePlatform host;
        host.runner.script("uname -r", c.exitStatus, c.release);
        FWKStoreLibTalker talker(host);
        SASHardDriveFWKDevice family(&talker);
        EXPECT_EQ(c.result, family.checkFamilySystemDep()) << c.release;
        EXPECT_EQ(static_cast<unsigned>(c.result), family.getUpdateStatus()) << c.release;
        // Only a kernel that is too old counts as an abort error; one whose release cannot be read
        // does not.
        EXPECT_EQ(c.result == 30, family.isAbortError()) << c.release;
        ASSERT_EQ(1u, host.runner.calls().size());
        // The program and its option are separate arguments, and a single call is made even when
        // it fails.
        EXPECT_EQ((std::vector<std::string>{"uname", "-r"}), host.runner.calls()[0].argv);
    }
    // A template made without a talker has no host to ask: the release
    // cannot be read, and nothing is run.
    FakePlatform host;
    // This host is not connected to the template. Its empty call list shows that no command was
    // run on it.
    SASHardDriveFWKDevice family(nullptr);
    EXPECT_EQ(29, family.checkFamilySystemDep());
    EXPECT_TRUE(host.runner.calls().empty());
}

TEST(SASHardDrivePrerequisites, DriveAndLogicalDriveStates)
{
    // Each row is run behind both libraries. Copyback, a locked drive and the progress of a
    // logical drive are noticed only behind the RAID library, while a degraded state or a
    // reconstruction counts behind both. With a degraded state and a background initialization
    // together the state wins, 25 over 37. A degraded logical drive the drive does not belong to
    // is no obstacle.
    struct Case {
        const char* name;
        // The "set" key lays bytes over the raw record. At offset 368, 08 means locked and 07 does
        // not, so the check depends on that one bit and not on the byte being nonzero. A "results"
        // entry makes the named command fail.
        json device;     // extra device keys
        json logical;    // the controller's logical drive 0
        int raid;        // status behind the RAID library
        int ir;          // status behind the IR library
    } cases[] = {
        {"clean", {{"logicalDrives", {0}}}, {{"targetId", 0}}, 0, 0},
        {"no logical drive", json::object(), {{"targetId", 0}, {"state", 2}}, 0, 0},
        {"copyback", {{"pdProgress", {{"active", 8}}}, {"logicalDrives", {0}}}, {{"targetId", 0}}, 32, 0},
        {"locked", {{"pdInfo", {{"set", {{"368", "0800"}}}}}}, {{"targetId", 0}}, 1, 0},
        {"encrypted, not locked", {{"pdInfo", {{"set", {{"368", "0700"}}}}}}, {{"targetId", 0}}, 0, 0},
        {"degraded", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"state", 2}}, 25, 25},
        {"partially degraded", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"state", 1}}, 36, 36},
        {"reconstruction", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"reconstructActive", 1}}, 27, 27},
        {"background init", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"progress", 2}}, 37, 0},
        {"recon progress", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"progress", 8}}, 27, 0},
        {"consistency check", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"progress", 1}}, 38, 0},
        {"degraded and bgi", {{"logicalDrives", {0}}}, {{"targetId", 0}, {"state", 2}, {"progress", 2}}, 25, 25},
        {"progress unreadable", {{"results", {{"2,7", {"0x8005"}}}}}, {{"targetId", 0}}, 28, 0},
        {"ld of pd unreadable", {{"results", {{"2,16", {"0x8005"}}}}}, {{"targetId", 0}}, 28, 28},
        {"ld info unreadable", {{"logicalDrives", {7}}}, {{"targetId", 0}}, 28, 28},
        {"counts beyond the records", {{"logicalDrives", {0}}, {"ldOfPdCountOverride", 100000}},
         {{"targetId", 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        for (int raid = 1; raid >= 0; --raid) {
            const std::string library = raid ? "libstorelib.so" : "libstorelibir.so";
            const U32 ctrlId = raid ? 0u : 0x01000000u;
            json controller = {{"id", ctrlId}, {"devices", {drive(4, c.device)}}, {"logicalDrives", {c.logical}}};
            // Together with the drive's own override, both counts now claim 100000 entries where
            // one exists. The check must stop at the records it really has and still answer 0.
            if (std::string(c.name) == "counts beyond the records")
                controller["ldCountOverride"] = 100000;
            DriveSimRig rig(withLibrary(library, {controller}));
            SASHardDriveFWKDevice hdd(ctrlId, 4, 2, rig.talker());
            const int expected = raid ? c.raid : c.ir;
            EXPECT_EQ(expected, hdd.CheckDrivePreReqs()) << c.name << " " << library;
            // A passed check leaves the status at 15 from construction, and only a failed one
            // stores its code.
            EXPECT_EQ(static_cast<unsigned>(expected ? expected : 15), hdd.getUpdateStatus()) << c.name;
        }
    }
}

TEST(SASHardDrivePrerequisites, CommandsSentPerLibrary)
{
    for (int raid = 1; raid >= 0; --raid) {
        const U32 ctrlId = raid ? 0u : 0x01000000u;
        json controller = {{"id", ctrlId}, {"devices", {drive(4, {{"logicalDrives", {0, 1}}})}},
                           {"logicalDrives", {{{"targetId", 0}}, {{"targetId", 1}}}}};
        DriveSimRig rig(withLibrary(raid ? "libstorelib.so" : "libstorelibir.so", {controller}));
        SASHardDriveFWKDevice hdd(ctrlId, 4, 2, rig.talker());
        rig.clearJournal();
        EXPECT_EQ(0, hdd.CheckDrivePreReqs());
        std::vector<SimCall> calls = rig.deviceCalls();
        // Behind the RAID library three commands ask about the drive and three more follow for
        // each logical drive, so two logical drives make 3 + 2 * 3 = 9. The IR library gets
        // neither the drive's progress and info nor the logical drive's progress, which leaves 1 +
        // 2 * 2 = 5.
        std::vector<std::string> expected;
        if (raid)
            expected = {"2,7@0", "2,0@0", "2,16@0", "1,13@0", "3,0@0", "3,8@0", "1,13@0", "3,0@0", "3,8@0"};
        else
            expected = {"2,16@16777216", "1,13@16777216", "3,0@16777216", "1,13@16777216", "3,0@16777216"};
        EXPECT_EQ(expected, commandsOnly(calls));
        for (const SimCall& call : calls) {
            if (call.is(2, 0)) {
                EXPECT_EQ(512u, call.dataSize);
                EXPECT_EQ(4u, call.deviceId);
            }
        }
    }
}

TEST(SASHardDrivePatrolRead, StopDownloadsAndRestoreAcrossControllers)
{
    // Controller 0: patrol read running in mode 0; controller 1: idle in mode
    // 1; controller 2: already disabled and idle, left alone.
    json c0 = {{"id", 0}, {"devices", {drive(4)}}, {"patrolRead", {{"state", 2}, {"opMode", 0}}}, {"ctrlProp", {{"seqNum", 0x1234}}}};
    json c1 = {{"id", 1}, {"devices", {drive(5)}}, {"patrolRead", {{"state", 0}, {"opMode", 1}}}};
    json c2 = {{"id", 2}, {"patrolRead", {{"state", 0}, {"opMode", 2}}}};
    DriveSimRig rig(withLibrary("libstorelib.so", {c0, c1, c2}));
    std::vector<uint8_t> image = DriveImageBuilder().model("13402", "VLD300SA657").build();
    rig.package().tempDir().write("images/d.fwh", std::string(image.begin(), image.end()));
    ImageFiles images(rig.package().tempDir().file("images"));

    SASHardDriveFWKDevice family(rig.talker());
    // The family object loads the images for all drives. It must also be the one that makes both
    // the pre-update and post-update calls, since it remembers what to restore.
    ASSERT_EQ(0, family.getFWImageFiles(&images));
    SASHardDriveFWKDevice first(0, 4, 2, rig.talker());
    SASHardDriveFWKDevice second(1, 5, 2, rig.talker());
    rig.clearJournal();

    // Patrol read has to be off on all controllers before the first download, and is restored only
    // after the last one.
    ASSERT_EQ(0, family.preUpdateActions());
    for (SASHardDriveFWKDevice* d : {&first, &second}) {
        // For these drives the expected return value is 15, their unchanged status, and not 0 as
        // for an expander.
        ASSERT_EQ(15, d->populateFileVersion(&images));
        ASSERT_TRUE(d->depCheck());
        ASSERT_EQ(0, d->updateDevice(&images));
    }
    EXPECT_EQ(0, family.postUpdateActions());

    // The first pass reads each status and stops only controller 0, the running one. The second
    // pass disables the mode, reading the properties before setting them; controller 2 is disabled
    // already and is only read. After the downloads the old modes return on controllers 0 and 1,
    // and patrol read is started again only on controller 0.
    EXPECT_EQ((std::vector<std::string>{"0,3@0", "1,14@0", "1,18@0", "1,14@1", "1,14@2",
                                        "0,3@0", "1,15@0", "1,1@0", "1,16@0", "1,15@1", "1,1@1", "1,16@1", "1,15@2",
                                        "6,0@0 wb dev 4", "6,0@1 wb dev 5",
                                        "1,1@0", "1,15@0", "1,16@0", "1,1@1", "1,15@1", "1,16@1", "1,17@0"}),
              patrolAndDownloads(rig));
    // Mode 2 is disabled. Each changed controller gets its own former mode back, 0 and 1, and
    // controller 2 does not appear.
    EXPECT_EQ((std::vector<std::string>{"0x0=2", "0x1=2", "0x0=0", "0x1=1"}), setPatrolReads(rig));
    for (const DriveJournalLine& line : rig.driveJournal()) {
        if (line.isSetPatrolRead() && line["ctrl"] == "0x0") {
            // The controller's sequence number 0x1234 must come back in both set commands, lowest
            // byte first: 34 12 and then zeros.
            EXPECT_EQ("3412000000000000", line["ref"]);
        }
    }
}

TEST(SASHardDrivePatrolRead, RestoreGoesOnPastAnUnreadableController)
{
    // The results are used up call by call: the first read of the properties, while disabling,
    // works, and the second, while restoring, fails.
    json c0 = {{"id", 0}, {"patrolRead", {{"state", 2}, {"opMode", 0}}}, {"results", {{"1,15", {0, "0x8005"}}}}};
    json c1 = {{"id", 1}, {"patrolRead", {{"state", 0}, {"opMode", 1}}}};
    DriveSimRig rig(withLibrary("libstorelib.so", {c0, c1}));
    SASHardDriveFWKDevice family(rig.talker());
    ASSERT_EQ(0, family.preUpdateActions());
    // The error of controller 0 is reported at the end, but it does not keep controller 1 from
    // getting its mode back.
    EXPECT_EQ(28, family.enable_PR_If_we_disabled());
    EXPECT_EQ((std::vector<std::string>{"0x0=2", "0x1=2", "0x1=1"}), setPatrolReads(rig));
    rig.clearJournal();
    // Starting is a step of its own: controller 0 was running before, so it is started although
    // its mode could not be restored.
    EXPECT_EQ(0, family.start_PR());
    EXPECT_EQ((std::vector<std::string>{"1,17@0"}), patrolAndDownloads(rig));
}

TEST(SASHardDrivePatrolRead, PreUpdateFailuresAndEmptyLibrary)
{
    struct Case {
        const char* name;
        json faults;
        json results;  // on controller 0
        int status;
        // The stored status does not always equal the return value. An empty library gives 0 for
        // both, while unreadable controller properties return 0 and leave the template at 15.
        unsigned kept;  // the template's status afterwards
    } cases[] = {
        {"no controllers", json::array({{{"cmdType", 0}, {"cmd", 3}, {"result", "0x801A"}}}), json::object(), 0, 0},
        {"list fails", json::array({{{"cmdType", 0}, {"cmd", 3}, {"result", "0x8005"}}}), json::object(), 28, 28},
        {"status fails", json::array(), {{"1,14", {"0x8005"}}}, 28, 28},
        {"stop fails", json::array(), {{"1,18", {"0x8005"}}}, 31, 31},
        {"properties fail", json::array(), {{"1,15", {"0x8005"}}}, 28, 28},
        {"set fails", json::array(), {{"1,16", {"0x8005"}}}, 34, 34},
        {"controller properties fail", json::array(), {{"1,1", {"0x8005"}}}, 0, 15},
    };
    for (const Case& c : cases) {
        json c0 = {{"id", 0}, {"patrolRead", {{"state", 2}, {"opMode", 0}}}, {"results", c.results}};
        DriveSimRig rig(withLibrary("libstorelib.so", {c0}, c.faults));
        SASHardDriveFWKDevice family(rig.talker());
        EXPECT_EQ(c.status, family.preUpdateActions()) << c.name;
        EXPECT_EQ(c.kept, family.getUpdateStatus()) << c.name;
        // Drops the commands of the pre-update step, so the checks below see only what the
        // post-update step sends.
        rig.clearJournal();
        EXPECT_EQ(0, family.postUpdateActions());
        // No row got as far as changing a mode, so there is nothing to put back, and
        // postUpdateActions() succeeds without a set command.
        EXPECT_TRUE(setPatrolReads(rig).empty()) << c.name;
        if (std::string(c.name) == "no controllers") {
            EXPECT_TRUE(patrolAndDownloads(rig).empty());
        }
    }
}
