// The simulated controller's side of the hand-over: it checks the drop box
// and the manifest's digest, then carries out the entries into its
// partitions, keeps change-log records and answers queries.
#include "tests/repository/TelmoRig.h"
#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using telmotest::Rig;

namespace {

// Fills the fields these tests need and fixes the algorithm to MD5, matching the md5wrapper
// digests passed as hash. The hash stays empty for entries that bring no content, such as deletes,
// moves and new directories.
cfgEntry entry(uint32_t order, exmlMode mode, std::string source, std::string destination, std::string hash = "")
{
    cfgEntry e;
    e.order = order;
    e.mode = mode;
    e.hashAlgorithm = HASH_MD5;
    e.source = std::move(source);
    e.destination = std::move(destination);
    e.hash = std::move(hash);
    return e;
}

// Opens a plain session without init and sets up the drop box by writing the simulator's files
// directly, so each test exercises the hand-over alone and not the creating, attaching or
// detaching of partitions.
class SimHandOver : public ::testing::Test {
public:
    Rig rig;
    // Declared after the rig and therefore destroyed before it: the client's teardown still has
    // its host and the simulated controller.
    std::unique_ptr<secureTelmo> client;
    md5wrapper md5;

    void SetUp() override
    {
        rig.libraryAsFirstName();
        client.reset(new secureTelmo(rig.host));
        ASSERT_TRUE(client->BeginTelmoSession(60));
        dropBox(40, false);
        // Set by hand, because beginning a session does not run the partition queries that would
        // fill this global table.
        telmoPartInfo[0].attachMask = slotMask(0);
    }
    // Reads the state, changes two entries and writes it back, so the open session and earlier
    // hand-over results survive. The attached value is a bitmap in which 1 is the bit of dynamic
    // slot 0.
    void dropBox(unsigned units, bool attached)
    {
        json st = rig.state();
        st["dynamicPartitions"] = json::array({{{"slot", 0}, {"label", "SECUPD"}, {"units", units}}});
        st["attached"] = {{"static", 0}, {"dynamic", attached ? 1 : 0}};
        rig.package.write("wxipm-sim-state.json", st.dump());
    }
    void inBox(const std::string& name, const std::string& content) const
    {
        rig.package.write("sim/partitions/SECUPD/" + name, content);
    }
    // Manifest paths spell the partition in lower case, while its directory here is in upper case:
    // tlm022/7/current/fw.bin is read back as 7/current/fw.bin under TLM022.
    std::string repo(const std::string& path) const { return rig.package.read("sim/partitions/TLM022/" + path); }
    bool repoHas(const std::string& path) const { return rig.package.exists("sim/partitions/TLM022/" + path); }
    // Builds the manifest, puts it in the box and only then sends the request. The digest is taken
    // from the same text that was written, so a refusal must have a cause other than the digest.
    // The last argument of AddCfgEntry is true for sources beginning with FileChunk, and an empty
    // source simply compares as false.
    bool handOver(const std::vector<cfgEntry>& entries)
    {
        std::ostringstream out;
        AddCfgHdr(&out);
        for (const cfgEntry& e : entries)
            AddCfgEntry(&out, e, e.source.compare(0, 9, "FileChunk") == 0);
        AddCfgFtr(&out);
        inBox("update.xml", out.str());
        return client->SecureTelmoCopy(client->session(), md5.getHashFromString(out.str()));
    }
};

TEST_F(SimHandOver, CarriesOutTheEntriesInOrder)
{
    rig.package.write("sim/partitions/TLM022/7/current/old.bin", "old");
    rig.package.write("sim/partitions/TLM022/7/previous/older.bin", "older");
    inBox("7/current/fw.bin", "new image");
    // The copy takes its bytes from the box at the destination's path without the partition name,
    // here 7/current/fw.bin; nothing is placed at /pkg/fw.bin. Its hash is that of the new
    // content.
    ASSERT_TRUE(handOver({entry(1, filedelete, "", "tlm022/7/previous/older.bin"),
                          entry(2, filemove, "tlm022/7/current/old.bin", "tlm022/7/previous/old.bin"),
                          entry(3, dirmake, "", "tlm022/8/current"),
                          entry(4, filecopy, "/pkg/fw.bin", "tlm022/7/current/fw.bin", md5.getHashFromString("new image"))}));
    EXPECT_EQ("new image", repo("7/current/fw.bin"));
    EXPECT_EQ("old", repo("7/previous/old.bin"));
    EXPECT_FALSE(repoHas("7/previous/older.bin"));
    EXPECT_FALSE(repoHas("7/current/old.bin"));
    EXPECT_TRUE(repoHas("8/current"));
    EXPECT_TRUE(rig.package.exists("sim/handovers/1/update.xml"));
}

TEST_F(SimHandOver, ChunksAreJoined)
{
    const std::string a = "first part ", b = "second part";
    inBox("FileChunk0", a);
    ASSERT_TRUE(handOver({entry(1, filecopy, "FileChunk0", "tlm022/7/current/big.bin", md5.getHashFromString(a))}));
    inBox("FileChunk1", b);
    // Each hash covers its own chunk, not the joined file. The second manifest replaces the first
    // in the box, while the controller keeps both under numbered directories.
    ASSERT_TRUE(handOver({entry(1, fileappend, "FileChunk1", "tlm022/7/current/big.bin", md5.getHashFromString(b))}));
    EXPECT_EQ(a + b, repo("7/current/big.bin"));
    EXPECT_TRUE(rig.package.exists("sim/handovers/2/update.xml"));
}

TEST_F(SimHandOver, Refusals)
{
    struct Case {
        const char* name;
        std::function<void(SimHandOver&)> arrange;
        const char* reason;
    } table[] = {
        {"still attached", [](SimHandOver& t) { t.dropBox(40, true); }, "drop box attached"},
        {"over its grant", [](SimHandOver& t) { t.dropBox(0, false); }, "drop box over its grant"},
        {"wrong hash of a copy", [](SimHandOver& t) { t.inBox("7/current/fw.bin", "other bytes"); }, "entry failed"},
        {"path leaving the partitions",
         [](SimHandOver& t) { t.inBox("7/current/fw.bin", "x"); }, "entry failed"},
    };
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
        const Case& c = table[i];
        SCOPED_TRACE(c.name);
        // Box state and file content carry over between cases, so both are put right first and
        // arrange then spoils just one thing.
        inBox("7/current/fw.bin", "image");
        dropBox(40, false);
        c.arrange(*this);
        const std::string dest = i == 3 ? "tlm022/../../escape" : "tlm022/7/current/fw.bin";
        const std::string hash = md5.getHashFromString(i == 3 ? "x" : "image");
        EXPECT_FALSE(handOver({entry(1, filecopy, "", dest, hash)}));
        // Results are appended for each hand-over, so the last one belongs to the call just made.
        EXPECT_EQ(c.reason, rig.state()["handoverResults"].back());
    }
    EXPECT_FALSE(rig.package.exists("escape"));

    // The manifest itself: missing, digest differing, not well-formed.
    std::remove(rig.package.file("sim/partitions/SECUPD/update.xml").c_str());
    EXPECT_FALSE(client->SecureTelmoCopy(client->session(), md5.getHashFromString("")));
    EXPECT_EQ("manifest missing", rig.state()["handoverResults"].back());
    inBox("update.xml", "<TELMO_Update>");
    // The text is both unclosed and sent with another text's digest. The digest is reported, which
    // shows it is checked before parsing; the next call sends the right digest and gets as far as
    // the parser.
    EXPECT_FALSE(client->SecureTelmoCopy(client->session(), md5.getHashFromString("<TELMO_Update/>")));
    EXPECT_EQ("digest differs", rig.state()["handoverResults"].back());
    EXPECT_FALSE(client->SecureTelmoCopy(client->session(), md5.getHashFromString("<TELMO_Update>")));
    EXPECT_EQ("manifest not well-formed", rig.state()["handoverResults"].back());
}

TEST_F(SimHandOver, ChangeLogRecordsAndQueries)
{
    const std::string record = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Records><Device AgentID=\"3\" "
                               "a=\"1\"></Device></Records>";
    inBox("input.xml", record);
    std::ostringstream out;
    // CreateTWLConfigFile writes a complete manifest by itself, so handOver with its header and
    // footer is not used here.
    CreateTWLConfigFile(&out, {entry(1, twl_update_records, "input.xml", "")});
    inBox("update.xml", out.str());
    ASSERT_TRUE(client->SecureTelmoCopy(client->session(), md5.getHashFromString(out.str())));
    EXPECT_EQ(record, rig.state()["changeLog"][0]);
    EXPECT_EQ(record, rig.package.read("sim/handovers/1/input.xml"));

    std::ostringstream query;
    CreateTWLConfigFile(&query, {entry(1, twl_query_current_records, "", "")});
    inBox("update.xml", query.str());
    ASSERT_TRUE(client->SecureTelmoCopy(client->session(), md5.getHashFromString(query.str())));
    // The query's answer is left in the drop box as output.xml. Finding the attribute there shows
    // that the record stored by the first hand-over is returned by the second.
    EXPECT_NE(std::string::npos, rig.package.read("sim/partitions/SECUPD/output.xml").find("a=\"1\""));
}

} // namespace
