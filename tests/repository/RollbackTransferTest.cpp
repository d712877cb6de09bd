// The rollback layout, the transfer, the verification and the change-log
// operations against the simulated controller and host: the partitions'
// content before and after, the hand-overs, and the codes of failures.
#include "sim/host/SimulatedHost.h"
#include "tests/repository/TelmoRig.h"
#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/HostCommands.h"
#include "repository/Md5Wrapper.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using nlohmann::json;
using telmotest::Rig;

namespace {

// A client with an open session and its catalogue, on the simulated host
// rooted in the package directory.
struct World {
    // Held by reference, so the rig must be declared before the World and outlive it.
    Rig& rig;
    simhost::SimulatedHost host;
    // The simulated host, with the rig's loader for the controller.
    testing_support::ComposedPlatform platform;
    // Declared last, so it is destroyed first, while the platform it was built on still exists.
    std::unique_ptr<secureTelmo> client;

    // Swaps in the simulated host for processes, clock, privileges and files, then writes the
    // files and only then opens the session. Tests that arrange a fault after construction
    // therefore hit the operation under test and not this setup.
    explicit World(Rig& r) : rig(r), host(r.package.path()), platform(r.host)
    {
        platform.withProcesses(host).withClock(host).withPrivileges(host).withFiles(host.files());
        rig.libraryAsFirstName();
        rig.package.write("etc/redhat-release", "Red Hat Enterprise Linux Server release 5 (test)\n");
        rig.package.write("proc/sys/vm/drop_caches", "");
        // The component id 31 is why the tests expect their files under tlm022/31.
        rig.package.write("package.xml", "<SoftwareComponent>\n<SupportedDevices>\n<Device componentID=\"31\"/>\n"
                                         "</SupportedDevices>\n</SoftwareComponent>\n");
        client.reset(new secureTelmo(platform));
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(client->BeginTelmoSession(60));
        client->getPartInfo(client->getPartIndexInfo());
    }
    // Writes straight into the directory that backs the partition, without an attach, so the
    // journal and the attach counts stay those of the client alone.
    void repo(const std::string& path, const std::string& content) const
    {
        rig.package.write("sim/partitions/TLM022/" + path, content);
    }
    bool repoHas(const std::string& path) const { return rig.package.exists("sim/partitions/TLM022/" + path); }
    std::string repoRead(const std::string& path) const { return rig.package.read("sim/partitions/TLM022/" + path); }
    json state() const { return rig.state(); }
};

// Turns the queue into one line per entry, in queue order, so that a single comparison covers
// modes, paths and order. The mode prints as its number, and an empty source leaves two spaces, as
// in "8  > tlm022/31" for a directory to be made.
std::string queueText(const secureTelmo& client)
{
    std::string text;
    for (const cfgEntry& e : client.copyEntries())
        text += std::to_string(e.mode) + " " + e.source + " > " + e.destination + "\n";
    return text;
}

// The first payload queues the preparation of the area before its own copy. Order matters here: a
// directory is made before a file goes into it, and a.bin is moved out of current before the new
// files are copied in. An old file in previous is deleted even when current is missing and nothing
// replaces it.
TEST(RollbackLayoutOnTheRepository, QueuesForEachStateOfTheArea)
{
    struct Case {
        const char* name;
        std::vector<std::string> files; // in the area, relative to TLM022/31
        std::string queued;             // before the package description and payload copies
    } table[] = {
        {"empty area", {}, "8  > tlm022/31\n8  > tlm022/31/current\n"},
        {"current without previous", {"current/a.bin"},
         "8  > tlm022/31/previous\n3 tlm022/31/current/a.bin > tlm022/31/previous/a.bin\n"},
        {"previous without current", {"previous/x.bin"}, "5  > tlm022/31/previous/x.bin\n8  > tlm022/31/current\n"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Rig rig;
        World w(rig);
        // Gives the partition a tree even in the row that lists no files, while the component's
        // own directory stays missing.
        w.repo(".keep", "");
        for (const std::string& f : c.files)
            w.repo("31/" + f, f);
        rig.package.write("img/fw.bin", "payload");
        // Outside a copy session the first rotation step is refused (9);
        // the partition is detached again before the call returns.
        EXPECT_FALSE(w.client->AddNFile(rig.package.file("img/fw.bin")));
        EXPECT_EQ(VRIM_ADDORDERERROR, w.client->getVRIMError());
        EXPECT_EQ(0, w.state()["attached"]["static"]);
        // The refused call leaves no half-built layout behind in the queue.
        EXPECT_TRUE(w.client->copyEntries().empty());
        ASSERT_TRUE(w.client->StartCopyFile());
        // The same call now queues the complete layout, so the refused attempt has not used up the
        // first-payload step.
        ASSERT_TRUE(w.client->AddNFile(rig.package.file("img/fw.bin")));
        EXPECT_EQ(c.queued + "1 package.xml > tlm022/31/current/package.xml\n1 " + rig.package.file("img/fw.bin") +
                      " > tlm022/31/current/fw.bin\n",
                  queueText(*w.client));
        // Nothing stays attached between calls.
        EXPECT_EQ(0, w.state()["attached"]["static"]);
    }
}

// With both directories filled, the three old files in previous are deleted and the two in current
// are moved there, and no directory has to be made. Later payloads add only their own copy. An
// entry is dropped as a repeat when source and destination are both the same, so one/fw.bin is
// queued once, while two/fw.bin joins it although it has the same destination.
TEST(RollbackLayoutOnTheRepository, RotationOfAFullAreaAndLaterPayloads)
{
    Rig rig;
    World w(rig);
    for (const char* f : {"current/a.bin", "current/b.bin", "previous/p.bin", "previous/q.bin", "previous/r.bin"})
        w.repo(std::string("31/") + f, f);
    rig.package.write("one/fw.bin", "1");
    rig.package.write("two/fw.bin", "2");
    rig.package.write("ctl.rom", "3");
    ASSERT_TRUE(w.client->StartCopyFile());
    ASSERT_TRUE(w.client->AddNFile(rig.package.file("one/fw.bin")));
    ASSERT_TRUE(w.client->AddNFile(rig.package.file("two/fw.bin")));
    ASSERT_TRUE(w.client->AddNFile(rig.package.file("one/fw.bin"))); // queued once
    ASSERT_TRUE(w.client->AddNFile("ctl.rom"));
    // Indexing the map creates a missing mode with count 0, so the check on dirmake also works
    // when no such entry was queued.
    std::map<exmlMode, int> modes;
    for (const cfgEntry& e : w.client->copyEntries())
        ++modes[e.mode];
    EXPECT_EQ(3, modes[filedelete]);
    EXPECT_EQ(2, modes[filemove]);
    EXPECT_EQ(4, modes[filecopy]); // the description and three payloads
    EXPECT_EQ(0, modes[dirmake]);
    // Counted from the end, the entries are ctl.rom, two/fw.bin and one/fw.bin, in the reverse of
    // the order they were added.
    const std::vector<cfgEntry>& q = w.client->copyEntries();
    EXPECT_EQ("tlm022/31/current/fw.bin", q[q.size() - 2].destination); // same name, both queued
    EXPECT_EQ("tlm022/31/current/fw.bin", q[q.size() - 3].destination);
    EXPECT_EQ("tlm022/31/current/ctl.rom", q.back().destination);
    EXPECT_TRUE(rig.logHas("Adding subsequent N payload file"));

    // Both fw.bin copies land on one place in the drop box, so the earlier
    // entry's digest no longer matches: the controller carries out the
    // rotation, stops at that entry and refuses the hand-over.
    EXPECT_FALSE(w.client->CompleteCopyFile());
    EXPECT_EQ(VRIM_SMCFAILED, w.client->getVRIMError());
    EXPECT_EQ("entry failed", w.state()["handoverResults"].back());
    // Each stored file holds its own starting path as content, so "current/a.bin" read from
    // previous proves that the file was moved there.
    EXPECT_EQ("current/a.bin", w.repoRead("31/previous/a.bin"));
    EXPECT_FALSE(w.repoHas("31/previous/p.bin"));
    EXPECT_FALSE(w.repoHas("31/current/a.bin"));
    // A refused hand-over still removes the drop box and ends the copy session, although the
    // rotation already carried out is not undone.
    EXPECT_TRUE(w.state()["dynamicPartitions"].empty());
    EXPECT_EQ(0u, w.client->copyState());
}

// Two files too large to share one drop box, the second too large even for a drop box of its own.
// The first pass takes what fits, and the rest follows in later passes, each with its own manifest
// and hand-over.
TEST(RollbackTransferOnTheRepository, SecondPassAndChunksOverSeveralHandOvers)
{
    Rig rig;
    World w(rig);
    auto image = [&](const char* name, size_t size, char seed) {
        std::string s(size, '\0');
        // The bytes repeat every 251 positions, which does not line up with power-of-two block
        // sizes, so a lost or misplaced block changes the digest. The seeds 1 and 2 make the two
        // files differ at the same offset.
        for (size_t i = 0; i < size; ++i)
            s[i] = static_cast<char>(seed + i % 251);
        rig.package.write(name, s);
    };
    image("a.bin", 15000000, 1);
    image("b.bin", 30000000, 2);
    md5wrapper md5;
    ASSERT_TRUE(w.client->StartCopyFile());
    ASSERT_TRUE(w.client->AddFile("a.bin", "tlm022/31/current/a.bin", filecopy));
    ASSERT_TRUE(w.client->AddFile("b.bin", "tlm022/31/current/b.bin", filecopy));
    ASSERT_TRUE(w.client->CompleteCopyFile()) << int(w.client->getVRIMError());

    // a.bin in the first pass; b.bin waits, then goes in two chunks.
    EXPECT_EQ(3, w.state()["handovers"]);
    EXPECT_NE(std::string::npos, rig.package.read("sim/handovers/1/update.xml").find("<Source>31/current/a.bin</Source>"));
    // b.bin is second in the queue, yet its chunk carries order 1, because the numbering belongs
    // to the manifest and not to the queue.
    EXPECT_NE(std::string::npos, rig.package.read("sim/handovers/2/update.xml")
                                     .find("\t<File order=\"1\"><Hash>"));
    EXPECT_NE(std::string::npos, rig.package.read("sim/handovers/2/update.xml").find("<Source>FileChunk0</Source>"));
    // The first chunk creates the target and the next one is appended to it, so the hand-overs
    // must run in chunk order.
    EXPECT_NE(std::string::npos, rig.package.read("sim/handovers/3/update.xml").find("<Mode>fileappend</Mode>"));
    // The digests compare the source with what the controller stored. The sources are named
    // relative to the working directory, which has to be the package directory here.
    EXPECT_EQ(md5.getHashFromFile("a.bin"), md5.getHashFromFile(rig.package.file("sim/partitions/TLM022/31/current/a.bin")));
    EXPECT_EQ(md5.getHashFromFile("b.bin"), md5.getHashFromFile(rig.package.file("sim/partitions/TLM022/31/current/b.bin")));
    // The count adds up over the chunks and ends at the size of the whole file.
    EXPECT_EQ(30000000, w.client->copyEntries()[1].bytesTransferred);
    // Each pass started by clearing what earlier passes left: the last
    // drop box held only its own chunk and manifest.
    std::vector<std::string> left;
    for (const auto& f : std::filesystem::recursive_directory_iterator(rig.package.file("sim/partitions/SECUPD")))
        if (f.is_regular_file())
            left.push_back(f.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"FileChunk1", "update.xml"}), left);
    EXPECT_TRUE(rig.logHas("FileSize > AvailableSpace") || rig.logHas("Split File: Creating Chunk"));
    EXPECT_TRUE(rig.logHas("VerifyCopyFiles Succeeded"));
    EXPECT_TRUE(w.state()["dynamicPartitions"].empty());
}

// Each row breaks one step of the same one-file transfer. The rows differ in the stored code and
// in the clean-up that follows, which is read from the controller's journal: A2/06 is a detach and
// A2/08 a delete.
TEST(RollbackTransferOnTheRepository, FailureCodesAndWhatIsLeft)
{
    struct Case {
        const char* name;
        // Runs after the World has opened its session and before the copy session starts.
        std::function<void(World&)> arrange;
        uint8_t code;
        bool created; // a drop box was created (and must be gone again)
        bool detachedFirst; // the clean-up detaches the drop box before deleting it
    } table[] = {
        {"corrupted copy", [](World& w) {
             // The description is read back, changed and written again, so the rig's other
             // settings stay as they were.
             json d = json::parse(w.rig.package.read("wxipm-sim.json"));
             d["controller"]["corruptCopies"] = {"tlm022/31/current/fw.bin"};
             w.rig.describe(d);
         }, VRIM_COPYVERIFYFAIL, true, false},
        {"refused hand-over",
         [](World& w) { w.rig.addFault({{"command", "0xA2"}, {"subcommand", 9}, {"call", 5}, {"completionCode", 1}}); },
         VRIM_SMCFAILED, true, false},
        {"no drop box granted", [](World& w) {
             json d = json::parse(w.rig.package.read("wxipm-sim.json"));
             // With no slot for a dynamic partition the creation itself fails, so there is nothing
             // to detach or delete.
             d["controller"]["dynamicSlots"] = 0;
             w.rig.describe(d);
         }, 0, false, false},
        // The drop box could not be filled: detached, then deleted.
        {"cp cannot start", [](World& w) { w.host.addFault({"/bin/cp", -1, 1, true}); }, VRIM_FINDMOUNTERR, true,
         true},
        // Detached after the manifest was written: no clean-up, the drop
        // box stays on the controller.
        {"detach refused",
         [](World& w) { w.rig.addFault({{"command", "0xA2"}, {"subcommand", 6}, {"call", 1}, {"completionCode", 1}}); },
         VRIM_DETACHFAILED, false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Rig rig;
        World w(rig);
        c.arrange(w);
        rig.package.write("fw.bin", "image bytes");
        ASSERT_TRUE(w.client->StartCopyFile());
        ASSERT_TRUE(w.client->AddFile("fw.bin", "tlm022/31/current/fw.bin", filecopy));
        EXPECT_FALSE(w.client->CompleteCopyFile());
        // A code of 0 in the table means that the row does not pin the stored code.
        if (c.code != 0) {
            EXPECT_EQ(c.code, w.client->getVRIMError());
        }
        // The copy session is over after a failure at whichever step, so a caller has to start a
        // new one and queue its files again.
        EXPECT_EQ(0u, w.client->copyState());
        const bool left = c.code == VRIM_DETACHFAILED;
        // The default covers a state without this key, as when no drop box was ever created.
        EXPECT_EQ(left, !w.state().value("dynamicPartitions", json::array()).empty());
        size_t deletes = 0, detaches = 0;
        for (const std::string& k : rig.journalKeys()) {
            // The comparison counts as 0 or 1, so the sum is the number of matching commands.
            deletes += k == "A2/08";
            detaches += k == "A2/06";
        }
        // One delete where the row expects a clean-up, none otherwise. None is right both when no
        // drop box was granted and when a refused detach leaves one behind.
        EXPECT_EQ(c.created ? 1u : 0u, deletes);
        if (left) {
            // The refused detach is not tried again, and the transfer stops before the hand-over.
            EXPECT_EQ(1u, detaches);
            EXPECT_EQ(0, w.state().value("handovers", 0));
            EXPECT_TRUE(rig.logHas("DetachPartition failed\n"));
        }
        if (c.detachedFirst) {
            const std::vector<std::string> keys = rig.journalKeys();
            // Guards the index below, which would wrap around with fewer than two commands.
            ASSERT_GE(keys.size(), 2u);
            EXPECT_EQ("A2/06", keys[keys.size() - 2]);
            EXPECT_EQ("A2/08", keys.back());
            // The failure is reported by each level it passes through, from doCopy over
            // populateDynPart to copyPayload, before the clean-up reports its own two steps.
            EXPECT_TRUE(rig.logHas("doCopy failed\n"));
            EXPECT_TRUE(rig.logHas("populateDynPart failed\n"));
            EXPECT_TRUE(rig.logHas("copyPayload failed\n"));
            EXPECT_TRUE(rig.logHas("DetachPartition succeeded\n"));
            EXPECT_TRUE(rig.logHas("DeleteDropBox succeeded\n"));
            EXPECT_EQ(0, w.state().value("handovers", 0));
        }
    }
}

// Follows one record through the controller: stored by UpdateTWL, read back by QueryTWL, then the
// drop-box size at its boundary, a record with a zero byte, and the dependency check. The steps
// share one session, so the log and the change log grow from step to step.
TEST(ChangeLogOnTheRepository, RecordQueryAndDependencyCheck)
{
    Rig rig;
    World w(rig);
    const std::string fragment = "<Device name=\"Ctl\"><Application version=\"2\"/></Device>";
    ASSERT_TRUE(w.client->UpdateTWL("0", twl_update_records, fragment)) << int(w.client->getVRIMError());
    // Building the record again from the same id and fragment must give the same text, which is
    // then compared with both the stored record and the file that was handed over.
    const std::string record = buildTwlRecord(*w.client, "0", fragment);
    EXPECT_EQ(record, w.state()["changeLog"][0]);
    EXPECT_EQ(record, rig.package.read("sim/handovers/1/input.xml"));
    EXPECT_TRUE(w.state()["dynamicPartitions"].empty());

    std::stringstream answer;
    // Text already in the stream shows that the answer is added behind it and does not replace it.
    answer << "before:";
    ASSERT_TRUE(w.client->QueryTWL(answer, twl_query_current_records)) << int(w.client->getVRIMError());
    EXPECT_EQ(0u, answer.str().find("before:<?xml"));
    EXPECT_NE(std::string::npos, answer.str().find("name=\"Ctl\""));
    EXPECT_TRUE(rig.logHas("QueryTWL succeeded"));

    // The record's drop box is its length plus 32,768 bytes, in whole
    // 32 KiB units: 2 units for a record of 32,768 bytes, 3 for one more.
    auto unitsOfLastDropBox = [&] {
        // The request is hex text with three characters to a byte, so positions 15 and 18 are
        // bytes 5 and 6, the low and high half of the size. "02" and "00" give 0 << 8 | 2 = 2
        // units. The loop runs on to the end, so the last create request counts.
        std::string hex;
        for (const json& line : rig.journal())
            if (line["key"] == "A2/07")
                hex = line["request"];
        return std::stoul(hex.substr(18, 2), nullptr, 16) << 8 | std::stoul(hex.substr(15, 2), nullptr, 16);
    };
    // The length of the record around a fragment of just "<Device ". Each added 'a' makes the
    // record one byte longer, so length - bare of them give exactly the wanted length.
    const size_t bare = buildTwlRecord(*w.client, "0", "<Device ").size();
    for (const size_t length : {size_t(32768), size_t(32769)}) {
        ASSERT_TRUE(w.client->UpdateTWL("0", twl_update_records, "<Device " + std::string(length - bare, 'a')));
        EXPECT_EQ(length == 32768 ? 2u : 3u, unitsOfLastDropBox()) << length;
    }

    // The answer ends at its first zero byte: a record that holds one cuts
    // off what follows it.
    ASSERT_TRUE(w.client->UpdateTWL("0", twl_update_records,
                                    std::string("<Device name=\"Cut\">") + '\0' + "hidden</Device>"));
    std::stringstream cut;
    ASSERT_TRUE(w.client->QueryTWL(cut, twl_query_current_records));
    EXPECT_NE(std::string::npos, cut.str().find("name=\"Cut\">"));
    EXPECT_EQ(std::string::npos, cut.str().find("hidden"));
    EXPECT_EQ(std::string::npos, cut.str().find('\0'));

    json d = json::parse(rig.package.read("wxipm-sim.json"));
    d["controller"]["capabilities"] = {{"depCheck", true}, {"modular", false}, {"major", 1}, {"minor", 30}};
    rig.describe(d);
    std::stringstream dep;
    EXPECT_TRUE(w.client->doDepCheck(dep, twl_query_dependency)) << int(w.client->getVRIMError());
    // A passed check writes nothing to the stream.
    EXPECT_TRUE(dep.str().empty());
    d["controller"]["dependencyStatus"] = 3;
    rig.describe(d);
    // The check now returns false and reports the status. The stream was still empty, so the whole
    // text can be compared.
    EXPECT_FALSE(w.client->doDepCheck(dep, twl_query_dependency));
    EXPECT_EQ("<DependencyCheck><status>3</status></DependencyCheck>", dep.str());
    EXPECT_TRUE(rig.logHas("doDepCheck succeeded"));
    EXPECT_TRUE(w.state()["dynamicPartitions"].empty());
}

TEST(ChangeLogOnTheRepository, MissingAnswerIsThirtyThreeAndCleansUp)
{
    Rig rig;
    World w(rig);
    // A hand-over the controller accepts without carrying it out leaves
    // no answer in the drop box.
    rig.addFault({{"command", "0xA2"}, {"subcommand", 9}, {"call", 5}, {"completionCode", 0}});
    std::stringstream answer;
    EXPECT_FALSE(w.client->QueryTWL(answer, twl_query_history_records));
    EXPECT_EQ(VRIM_NOFILEFOUND, w.client->getVRIMError());
    EXPECT_TRUE(rig.logHas("Output.xml file does NOT exist"));
    EXPECT_TRUE(w.state()["dynamicPartitions"].empty());
    EXPECT_EQ(0, w.state()["attached"]["dynamic"]);
    // Detached after the hand-over, attached again for the answer, and
    // detached once more by the clean-up before the delete.
    std::vector<std::string> steps;
    // Keeps only attach, detach and delete; the commands of the create and the hand-over would
    // otherwise stand between them and hide the order.
    for (const std::string& k : rig.journalKeys())
        if (k == "A2/05" || k == "A2/06" || k == "A2/08")
            steps.push_back(k);
    EXPECT_EQ((std::vector<std::string>{"A2/05", "A2/06", "A2/05", "A2/06", "A2/08"}), steps);
}

} // namespace

namespace {

// Refuses one controller command at a time and runs the record update and the query against it.
// Both store the same code for the same refused step, but they clean up differently when the
// delete is the step that fails.
TEST(ChangeLogOnTheRepository, FailureCodesOfTheRecordUpdateAndTheQuery)
{
    // Refuses one call of one 0xA2 subcommand: 5 is the attach, 6 the detach, 8 the delete and 9
    // the hand-over. The call number picks which call is hit, and the other calls go through.
    auto fault = [](int sub, int call, int code) {
        return json{{"command", "0xA2"}, {"subcommand", sub}, {"call", call}, {"completionCode", code}};
    };
    struct Case {
        const char* name;
        json fault;
        uint8_t updateCode;
        uint8_t queryCode;
        bool recordKept; // the controller had the record before the failure
    } table[] = {
        {"attach refused", fault(5, 1, 1), VRIM_NODYNPRESENT, VRIM_NODYNPRESENT, false},
        {"detach refused", fault(6, 1, 1), VRIM_DETACHFAILED, VRIM_DETACHFAILED, false},
        {"hand-over refused", fault(9, 5, 1), VRIM_SMCFAILED, VRIM_SMCFAILED, false},
        {"delete refused", fault(8, 1, 1), VRIM_DELETEDROPBOXERR, VRIM_DELETEDROPBOXERR, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        {
            // Update and query each get their own rig, so the fault's call count and the
            // controller's state start afresh.
            Rig rig;
            World w(rig);
            rig.addFault(c.fault);
            EXPECT_FALSE(w.client->UpdateTWL("0", twl_update_records, "<Device a=\"1\"></Device>"));
            EXPECT_EQ(c.updateCode, w.client->getVRIMError());
            EXPECT_TRUE(rig.logHas("UpdateTWL Failed."));
            // Only a refused delete comes after the hand-over, so only then does the change log
            // hold the record although the update reports failure.
            EXPECT_EQ(c.recordKept, w.state().contains("changeLog"));
            // The clean-up deletes the drop box after each failure but that
            // of the delete itself.
            EXPECT_EQ(c.updateCode == VRIM_DELETEDROPBOXERR, !w.state()["dynamicPartitions"].empty());
        }
        {
            Rig rig;
            World w(rig);
            // The fault hits the first delete alone, so a second one sent by the clean-up
            // succeeds.
            rig.addFault(c.fault);
            std::stringstream answer;
            EXPECT_FALSE(w.client->QueryTWL(answer, twl_query_event_records));
            EXPECT_EQ(c.queryCode, w.client->getVRIMError());
            EXPECT_TRUE(rig.logHas("QueryTWL failed"));
            // The clean-up deletes the query's drop box whatever failed,
            // also after the first delete was refused.
            EXPECT_TRUE(w.state()["dynamicPartitions"].empty());
        }
    }
}

} // namespace

namespace {

// Verification on its own: the repository's copies as the controller holds
// them, compared with the digests taken when the entries were queued.
TEST(CopyVerification, EachCopyAgainstItsQueuedDigest)
{
    struct Case {
        const char* name;
        std::vector<std::string> stored; // repository content of x, y, z ("" missing)
        bool ok;
        // The file named by the last "Verifying: " line. It shows where the check stopped: at
        // z.bin when all are equal, otherwise at the first file that differs.
        const char* lastVerified;
        // Rows that leave this out queue y as a plain copy; the last row shows that an appended
        // file is verified in the same way.
        exmlMode second = filecopy; // how y was queued
    } table[] = {
        {"all equal", {"x", "y", "z"}, true, "31/z.bin"},
        {"second differs", {"x", "Y", "z"}, false, "31/y.bin"},
        {"first missing", {"", "y", "z"}, false, "31/x.bin"},
        {"append differs", {"x", "Y", "z"}, false, "31/y.bin", fileappend},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Rig rig;
        World w(rig);
        ASSERT_TRUE(w.client->StartCopyFile());
        // A directory has no content to compare, so verification must pass over this entry without
        // failing.
        ASSERT_TRUE(w.client->AddFile("", "tlm022/31", dirmake));
        const char* names[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            // Each file holds its own name as content, so a stored "Y" differs from the queued "y"
            // in a single byte.
            rig.package.write(std::string(names[i]) + ".bin", names[i]);
            // The digest is taken when the entry is queued, so the source must be written before
            // this call.
            ASSERT_TRUE(w.client->AddFile(std::string(names[i]) + ".bin",
                                          std::string("tlm022/31/") + names[i] + ".bin", i == 1 ? c.second : filecopy));
            if (!c.stored[i].empty())
                w.repo(std::string("31/") + names[i] + ".bin", c.stored[i]);
        }
        // Nothing is transferred in this test: the stored copies were put in place by hand, so the
        // result depends on the comparison alone.
        EXPECT_EQ(c.ok, w.client->VerifyCopyFiles());
        const std::string log = rig.log();
        const size_t last = log.rfind("Verifying: ");
        ASSERT_NE(std::string::npos, last);
        // The 11 skips "Verifying: " itself, so the path after it must begin with the partition's
        // mount point.
        EXPECT_EQ(0u, log.compare(last + 11, std::string("/tmp/TLM022/").size(), "/tmp/TLM022/"));
        EXPECT_NE(std::string::npos, log.find(c.lastVerified, last));
        if (!c.ok) {
            EXPECT_EQ(VRIM_COPYVERIFYFAIL, w.client->getVRIMError());
            EXPECT_TRUE(rig.logHas("The file copied to the telmo did not match the original file."));
        }
        if (std::string(c.name) == "first missing") {
            // A copy that cannot be found gets -1 in place of a digest, so it fails as an ordinary
            // mismatch.
            EXPECT_TRUE(rig.logHas("Target File Hash: -1, Payload File Hash: "));
        }
        // Detached again on every outcome.
        EXPECT_EQ(0, w.state()["attached"]["static"]);
    }
}

} // namespace

namespace {

// The simulated host's own parts, throwing where a test arms them: the
// failures no operation foresees.
class Unforeseen : public platform::Processes, public platform::Clock, public platform::Files {
public:
    std::string program;   // a command of this name throws
    unsigned sleep = 0;    // a sleep of this many seconds throws
    std::string fileName;  // opening a path that ends in this throws

    // Keeps a reference only; the simulated host must outlive this object.
    explicit Unforeseen(simhost::SimulatedHost& host) : m_host(host) {}

    int run(const std::vector<std::string>& argv, const platform::ProcessOptions& options) override
    {
        // An empty command is ruled out before its first word is read. The throw comes before the
        // host sees the command, so nothing is run or journalled.
        arm(!argv.empty() && argv[0] == program);
        return m_host.run(argv, options);
    }
    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override
    {
        arm(!argv.empty() && argv[0] == program);
        return m_host.runCapture(argv, output, stderrToNull);
    }
    void sleepSeconds(unsigned seconds) override
    {
        arm(seconds == sleep);
        m_host.sleepSeconds(seconds);
    }
    long processorTicks() override { return m_host.processorTicks(); }
    long ticksPerSecond() override { return m_host.ticksPerSecond(); }
    int open(const std::string& path, int flags, mode_t mode) override
    {
        // Matches the end of the path, so a test need not know the mount directory. The empty name
        // is excluded because it would match any path, and the length check keeps the subtraction
        // from wrapping.
        arm(!fileName.empty() && path.size() >= fileName.size() &&
            path.compare(path.size() - fileName.size(), fileName.size(), fileName) == 0);
        return files().open(path, flags, mode);
    }
    // Only open can be armed; stat, statfs, unlink and list go straight through to the host.
    int stat(const std::string& path, struct stat64& st) override { return files().stat(path, st); }
    int lstat(const std::string& path, struct stat64& st) override { return files().lstat(path, st); }
    int statfs(const std::string& path, struct statfs& st) override { return files().statfs(path, st); }
    int unlink(const std::string& path) override { return files().unlink(path); }
    bool list(const std::string& directory, std::vector<std::string>& names) override
    {
        return files().list(directory, names);
    }

private:
    // The exception is a plain runtime_error, so an operation can handle it only as an unexpected
    // failure.
    static void arm(bool fires)
    {
        if (fires)
            throw std::runtime_error("unforeseen");
    }
    platform::Files& files() { return m_host.files(); }
    simhost::SimulatedHost& m_host;
};

// An operation's log lines from `from` on, each "<file>: <message>".
std::vector<std::string> linesWithoutNumbers(const std::string& log, size_t from)
{
    std::vector<std::string> lines;
    std::istringstream in(log.substr(from));
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        // Cuts out what stands between the first two colons, so "A.cpp:12: text" becomes "A.cpp:
        // text" and the expected lines survive edits to the sources. A line with fewer than two
        // colons is kept as it is.
        const size_t end = line.find(':', colon + 1);
        lines.push_back(colon == std::string::npos || end == std::string::npos
                            ? line
                            : line.substr(0, colon) + line.substr(end));
    }
    return lines;
}

// Whatever shape an operation's failure lines have, a throw inside it ends
// the operation there: the internal error logged under the operation's own
// source file, between its own failure lines, code 31 stored, false
// returned, and nothing after it run.
TEST(UnforeseenFailures, EndTheOperationAsAnInternalError)
{
    struct Case {
        const char* name;
        // Arms the throw and runs the operation, in that order; the host with the throws is
        // already in place by then.
        std::function<bool(World&, Unforeseen&)> run;
        // Compared with the end of the operation's log, in order. The internal error comes last
        // for most operations, but the record update logs its own failure line after it.
        std::vector<std::string> lastLines;
    } table[] = {
        {"policy install", [](World& w, Unforeseen& u) {
             u.program = "killall";
             return w.client->udevhalInstall();
         }, {"UdevHal.cpp: VRIM internal error"}},
        {"attach", [](World& w, Unforeseen& u) {
             // The attach waits ten seconds at some point, and the throw from that wait ends it.
             u.sleep = 10;
             const uint16_t index = w.client->getPartIndex("TLM022");
             return w.client->AttachPartition(telmoPartInfo[index].attachMask, 0, index);
         }, {"AttachDetach.cpp: AttachPartition failed", "AttachDetach.cpp: VRIM internal error"}},
        {"transfer", [](World& w, Unforeseen& u) {
             // Opening the manifest throws, which is before the hand-over, so the controller must
             // have seen none. The copy session is ended all the same.
             u.fileName = "/update.xml";
             const bool done = w.client->CompleteCopyFile();
             EXPECT_EQ(0u, w.client->copyState());
             EXPECT_EQ(0, w.state().value("handovers", 0));
             return done;
         }, {"CompleteCopyFile.cpp: copyPayload failed", "CompleteCopyFile.cpp: VRIM internal error"}},
        {"verification", [](World& w, Unforeseen& u) {
             // The leading slash matters: the path in the repository ends in "/fw.bin", while the
             // queued source is the bare "fw.bin" and does not match.
             u.fileName = "/fw.bin";
             return w.client->VerifyCopyFiles();
         }, {"VerifyCopyFiles.cpp: Verification failed.", "VerifyCopyFiles.cpp: VRIM internal error"}},
        {"record", [](World& w, Unforeseen& u) {
             u.fileName = "/update.xml";
             return w.client->UpdateTWL("0", twl_update_records, "<Device a=\"1\"></Device>");
         }, {"UpdateTWL.cpp: VRIM internal error", "UpdateTWL.cpp: UpdateTWL Failed."}},
        {"query", [](World& w, Unforeseen& u) {
             u.fileName = "/update.xml";
             std::stringstream answer;
             return w.client->QueryTWL(answer, twl_query_current_records);
         }, {"ChangeLogQuery.cpp: QueryTWL failed", "ChangeLogQuery.cpp: VRIM internal error"}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Rig rig;
        World w(rig);
        rig.package.write("fw.bin", "image bytes");
        ASSERT_TRUE(w.client->StartCopyFile());
        // Queued for each row, though only the transfer and the verification use it. It must
        // happen before the swap below, while files still open normally.
        ASSERT_TRUE(w.client->AddFile("fw.bin", "tlm022/31/current/fw.bin", filecopy));
        Unforeseen unforeseen(w.host);
        // Swapped in only after the setup, so a throw can come from nothing but the operation
        // under test.
        w.platform.withProcesses(unforeseen).withClock(unforeseen).withFiles(unforeseen);
        // Marks the end of the setup's log, so that only lines of the operation itself are
        // compared.
        const size_t before = rig.log().size();
        EXPECT_FALSE(c.run(w, unforeseen));
        EXPECT_EQ(VRIM_INTERROR, w.client->getVRIMError());
        const std::vector<std::string> lines = linesWithoutNumbers(rig.log(), before);
        // Without enough lines, the iterator below would point before the start of the vector.
        ASSERT_GE(lines.size(), c.lastLines.size());
        EXPECT_EQ(c.lastLines, std::vector<std::string>(lines.end() - c.lastLines.size(), lines.end()));
        // The throwing host is destroyed before the World, so the platform must point back to the
        // simulated host before the client is torn down.
        w.platform.withProcesses(w.host).withClock(w.host).withFiles(w.host.files());
    }
}

} // namespace
