// The copy queue: session order, the refusal codes of every queueing form,
// the fields each mode fills, numbering, duplicates and partition indexes.
#include "tests/repository/TelmoRig.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

using telmotest::Rig;

namespace {

TEST(CopyQueue, SessionOpensOnceAndClosesWithoutLosingEntries)
{
    Rig rig;
    secureTelmo client{rig.host};
    EXPECT_TRUE(client.EndCopyFile()); // no session: still true
    ASSERT_TRUE(client.StartCopyFile());
    ASSERT_TRUE(client.AddFile("", "tlm022/7", dirmake));
    // A second start is refused without touching the queue or the state: the entry added above
    // survives and copyState() stays 1.
    EXPECT_FALSE(client.StartCopyFile());
    EXPECT_EQ(VRIM_EWRONGORDER, client.getVRIMError());
    EXPECT_TRUE(rig.logHas("l_state != 0"));
    EXPECT_EQ(1u, client.copyEntries().size());
    EXPECT_EQ(1u, client.copyState());
    EXPECT_TRUE(client.EndCopyFile());
    EXPECT_EQ(1u, client.copyEntries().size()); // kept until the next session
    // Starting a session is what empties the queue, so a caller can still read the entries after
    // EndCopyFile() but must do so before this call.
    ASSERT_TRUE(client.StartCopyFile());
    EXPECT_TRUE(client.copyEntries().empty());
}

TEST(CopyQueue, RefusalCodesInTheirOrder)
{
    Rig rig;
    rig.package.write("fw.bin", "image");
    const std::string missing = rig.package.file("gone.bin");
    // The rows fix the order of the checks: empty paths first, then the session, then the source
    // file on disk. A copy without destination and without session thus reports VRIM_NODESTFILE,
    // not VRIM_ADDORDERERROR. The delete, dirmake and dirdelete modes accept two empty paths, so
    // only the session can refuse them here; ssib needs its source file but no destination.
    struct Case {
        const char* name;
        bool open;
        std::string source, destination;
        exmlMode mode;
        uint8_t code; // 0: queued
    } table[] = {
        {"copy without source", true, "", "tlm022/a", filecopy, VRIM_NOSRCFILE},
        {"copy without destination, no session", false, "fw.bin", "", filecopy, VRIM_NODESTFILE},
        {"move without source", true, "", "tlm022/a", filemove, VRIM_NOSRCFILE},
        {"dirmove without destination", true, "tlm022/a", "", dirmove, VRIM_NODESTFILE},
        {"append without source", true, "", "tlm022/a", fileappend, VRIM_NOSRCFILE},
        {"dircopy without destination", true, "tlm022/a", "", dircopy, VRIM_NODESTFILE},
        {"no session", false, "fw.bin", "tlm022/a", filecopy, VRIM_ADDORDERERROR},
        {"delete without paths, no session", false, "", "", filedelete, VRIM_ADDORDERERROR},
        {"missing source", true, missing, "tlm022/a", filecopy, VRIM_SRCFILEMISSING},
        {"missing append source", true, missing, "tlm022/a", fileappend, VRIM_SRCFILEMISSING},
        {"missing ssib source", true, missing, "", ssib, VRIM_SRCFILEMISSING},
        {"delete without paths", true, "", "", filedelete, 0},
        {"dirmake without paths", true, "", "", dirmake, 0},
        {"dirdelete without paths", true, "", "", dirdelete, 0},
    };
    for (const Case& c : table) {
        // A new client per row starts with no session and an empty queue, so the emptiness check
        // after a refusal cannot see an entry from an earlier row.
        secureTelmo client(rig.host);
        if (c.open) {
            ASSERT_TRUE(client.StartCopyFile());
        }
        const bool queued = client.AddFile(c.source, c.destination, c.mode);
        EXPECT_EQ(c.code == 0, queued) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(c.code, client.getVRIMError()) << c.name;
            EXPECT_TRUE(client.copyEntries().empty()) << c.name;
        }
    }
    // The bool form takes a bare partition number such as 22/a and runs its checks in the same
    // order. One client can serve for the whole sequence because each call fails one check later
    // than the call before it.
    secureTelmo plain(rig.host);
    EXPECT_FALSE(plain.AddFile("", "tlm022/a", true));
    EXPECT_EQ(VRIM_NOSRCFILE, plain.getVRIMError());
    EXPECT_FALSE(plain.AddFile("fw.bin", "", true));
    EXPECT_EQ(VRIM_NODESTFILE, plain.getVRIMError());
    EXPECT_FALSE(plain.AddFile("fw.bin", "22/a", true));
    EXPECT_EQ(VRIM_ADDORDERERROR, plain.getVRIMError());
    ASSERT_TRUE(plain.StartCopyFile());
    EXPECT_FALSE(plain.AddFile(missing, "22/a", true));
    EXPECT_EQ(VRIM_SRCFILEMISSING, plain.getVRIMError());
}

TEST(CopyQueue, FieldsOfEveryModeAndTheirNumbering)
{
    Rig rig;
    rig.package.write("fw.bin", "firmware image bytes");
    md5wrapper md5;
    // The bare name resolves against the working directory, so this test relies on the rig having
    // made its package directory the current one.
    const std::string digest = md5.getHashFromFile("fw.bin");
    secureTelmo client{rig.host};
    ASSERT_TRUE(client.StartCopyFile());
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/fw.bin", filecopy));
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm005/x", fileappend));
    // The destination passed here is dropped: the table expects an empty one and partition index 0
    // for ssib.
    ASSERT_TRUE(client.AddFile(rig.package.file("fw.bin"), "ignored", ssib));
    ASSERT_TRUE(client.AddFile("tlm022/7/current/a", "tlm022/7/previous/a", filemove));
    ASSERT_TRUE(client.AddFile("tlm022/7/old", "", dirdelete));
    ASSERT_TRUE(client.AddFile("", "tlm022/7/previous", dirmake));
    ASSERT_TRUE(client.AddFile("", "TLM02/short", filedelete));
    ASSERT_TRUE(client.AddFile("", "tlmabc/x", filedelete));

    // The index comes from the three digits after the tlm label: tlm022 gives 22 and tlm005 gives
    // 5. A label with two digits or with letters gives 0 and is still queued. For dirdelete the
    // label is read from the source, since the destination is empty.
    struct Expect {
        exmlMode mode;
        const char* source; // "*" the host file as given
        const char* destination;
        uint16_t partIndex;
        bool hashed;
    } table[] = {
        {filecopy, "fw.bin", "tlm022/7/current/fw.bin", 22, true},
        {fileappend, "fw.bin", "tlm005/x", 5, true},
        {ssib, "*", "", 0, true},
        {filemove, "tlm022/7/current/a", "tlm022/7/previous/a", 22, false},
        {dirdelete, "tlm022/7/old", "", 22, false},
        {dirmake, "", "tlm022/7/previous", 22, false},
        {filedelete, "", "TLM02/short", 0, false},
        {filedelete, "", "tlmabc/x", 0, false},
    };
    const std::vector<cfgEntry>& q = client.copyEntries();
    // This must stop the test on a mismatch, because the loop indexes the table by the queue's
    // size.
    ASSERT_EQ(sizeof table / sizeof table[0], q.size());
    for (size_t i = 0; i < q.size(); ++i) {
        const Expect& e = table[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(i + 1, q[i].order);
        EXPECT_EQ(e.mode, q[i].mode);
        EXPECT_EQ(std::string(e.source) == "*" ? rig.package.file("fw.bin") : e.source, q[i].source);
        EXPECT_EQ(e.destination, q[i].destination);
        EXPECT_EQ(e.partIndex, q[i].partIndex);
        // The algorithm is set even for modes that leave the hash empty.
        EXPECT_EQ(HASH_MD5, q[i].hashAlgorithm);
        EXPECT_EQ(e.hashed ? digest : "", q[i].hash);
        // The text written to fw.bin is 20 bytes long. Modes that name no host file leave size,
        // hash and file mode unset.
        EXPECT_EQ(e.hashed ? 20u : 0u, q[i].size);
        EXPECT_EQ(e.hashed, q[i].fileMode != 0);
        EXPECT_EQ(0, q[i].bytesTransferred);
        EXPECT_EQ(0, q[i].transferStatus);
    }
}

TEST(CopyQueue, DuplicatesAndTheOtherQueueingForms)
{
    Rig rig;
    rig.package.write("fw.bin", "x");
    secureTelmo client{rig.host};
    ASSERT_TRUE(client.StartCopyFile());
    // The older forms advance before numbering: their first entry is 2.
    ASSERT_TRUE(client.DeleteTelmoFile("tlm022/7/a"));
    EXPECT_EQ(2u, client.copyEntries().back().order);
    EXPECT_EQ(22, client.copyEntries().back().partIndex);
    ASSERT_TRUE(client.AddFile("fw.bin", "22/fw.bin", true));
    EXPECT_EQ(3u, client.copyEntries().back().order);
    // Here the 22 comes from the leading number of the path; the same parser gives 0 for a tlm022
    // label.
    EXPECT_EQ(22, client.copyEntries().back().partIndex); // by number, not label
    EXPECT_EQ(filecopy, client.copyEntries().back().mode);
    // A duplicate reports success but neither adds an entry nor advances the counter; otherwise
    // the next entry would not get 3.
    ASSERT_TRUE(client.AddFile("fw.bin", "22/fw.bin", true)); // duplicate
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/fw.bin", filecopy));
    EXPECT_EQ(3u, client.copyEntries().back().order);
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/fw.bin", filecopy)); // duplicate
    // The counter goes 1, 2 (delete), 3 (bool form); the mode form then uses 3 and moves to 4,
    // which this entry takes. Names are compared with case, so it is not a duplicate.
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/FW.bin", filecopy)); // case differs
    // The mode form takes the counter before advancing: after the older
    // forms it repeats the last order number.
    EXPECT_EQ(4u, client.copyEntries().size());
    EXPECT_EQ(4u, client.copyEntries().back().order);
}

TEST(CopyQueue, PartitionNumbersReadAsAtoiReadsThem)
{
    // Leading blanks and a sign are accepted and reading stops at the first character that is not
    // a digit, so 12ab gives 12 and a label gives 0. The result is narrowed to 16 bits, which
    // turns -1 into 65535.
    struct Case {
        const char* path;
        uint16_t number;
    } table[] = {{"", 0}, {"22/x", 22}, {"tlm022/x", 0}, {"  7", 7}, {"+5/a", 5}, {"12ab/c", 12}, {"-1/x", 65535}};
    for (const Case& c : table)
        EXPECT_EQ(c.number, GetPartNum(c.path)) << c.path;
}

} // namespace
