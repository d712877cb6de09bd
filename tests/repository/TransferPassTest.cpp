// One drop-box pass at a time: the transfer size, what a pass places in
// the drop box and lists in its manifest, and files cut into chunks over
// several passes with the sizes, names and states the controller relies on.
#include "TelmoRig.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

using telmotest::Rig;

namespace {

TEST(TransferPass, DropBoxSizeOfAQueue)
{
    struct Case {
        std::vector<uint32_t> sizes;
        uint32_t expected;
    } table[] = {
        {{}, 1114112},
        {{1000}, 1114112},
        {{65535}, 1114112},
        {{65537}, 1146880},
        {{3000000}, 4063232},
        {{40000000}, 30408704},
        {{20000000, 20000000}, 30408704},
        {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 30408704}, // no wrap in 32 bits
    };
    for (const Case& c : table) {
        std::vector<cfgEntry> q;
        for (uint32_t s : c.sizes) {
            cfgEntry e;
            e.mode = filecopy;
            e.size = s;
            q.push_back(e);
        }
        cfgEntry append;
        append.mode = fileappend;
        append.size = 99999999;
        q.push_back(append); // only file copies count
        EXPECT_EQ(c.expected, copyTransferSize(q)) << c.sizes.size();
    }
}

std::string bytes(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + i % 7);
    return s;
}

struct Pass {
    std::string manifest;
    unsigned position;
};

class TransferPassTest : public ::testing::Test {
protected:
    Rig rig;
    secureTelmo client;
    const std::string box = "/tmp/SECUPD/";

    void SetUp() override
    {
        rig.host.root.write(box + ".keep", "");
        ASSERT_TRUE(client.StartCopyFile());
    }
    Pass pass(unsigned position, uint32_t granted)
    {
        std::ostringstream out;
        EXPECT_TRUE(client.populateDynPart(box, &out, position, granted));
        return {out.str(), position};
    }
    std::string inBox(const std::string& relative) const { return rig.host.root.dir().read("tmp/SECUPD/" + relative); }
};

TEST_F(TransferPassTest, LargeFileInChunksOverThreePasses)
{
    // A drop box with room for 1,000 payload bytes stands in for the
    // largest one: the same rule, smaller numbers.
    const uint32_t granted = eps + 1000;
    const std::string image = bytes(2500, 'a');
    rig.package.write("big.bin", image);
    ASSERT_TRUE(client.AddFile("", "tlm022/7/current", dirmake));
    ASSERT_TRUE(client.AddFile("big.bin", "tlm022/7/current/big.bin", filecopy));
    md5wrapper md5;

    Pass p = pass(0, granted);
    // The directory goes first; the chunk ends the pass.
    EXPECT_EQ(1u, p.position);
    EXPECT_NE(std::string::npos, p.manifest.find("<Destination>tlm022/7/current</Destination><Mode>dirmake</Mode>"));
    EXPECT_EQ(image.substr(0, 1000), inBox("FileChunk0"));
    EXPECT_NE(std::string::npos,
              p.manifest.find("\t<File order=\"1\"><Hash>" + md5.getHashFromString(image.substr(0, 1000)) +
                              "</Hash><Source>FileChunk0</Source><Destination>tlm022/7/current/big.bin"
                              "</Destination><Mode>filecopy</Mode>"));
    const cfgEntry& e = client.copyEntries()[1];
    EXPECT_EQ(XFER_PARTIAL, e.xferState());
    EXPECT_EQ(1, e.chunkNumber());
    EXPECT_EQ(1000, e.bytesTransferred);

    p = pass(p.position, granted);
    EXPECT_EQ(1u, p.position);
    EXPECT_EQ(image.substr(1000, 1000), inBox("FileChunk1"));
    EXPECT_NE(std::string::npos, p.manifest.find("<Source>FileChunk1</Source>"));
    EXPECT_NE(std::string::npos, p.manifest.find("<Mode>fileappend</Mode>"));
    EXPECT_EQ(std::string::npos, p.manifest.find("dirmake")); // only the chunk
    EXPECT_EQ(2, client.copyEntries()[1].chunkNumber());

    p = pass(p.position, granted);
    EXPECT_EQ(2u, p.position);
    EXPECT_EQ(image.substr(2000), inBox("FileChunk2"));
    EXPECT_EQ(XFER_DONE, client.copyEntries()[1].transferStatus);
    EXPECT_EQ(2500, client.copyEntries()[1].bytesTransferred);
    EXPECT_TRUE(rig.logHas("Last Split File Chunk"));
}

TEST_F(TransferPassTest, FilesThatDoNotFitWaitForTheNextPass)
{
    const uint32_t granted = eps + 1500;
    rig.package.write("a.bin", bytes(1000, 'a'));
    rig.package.write("b.bin", bytes(1000, 'b'));
    ASSERT_TRUE(client.AddFile("a.bin", "tlm022/7/current/a.bin", filecopy));
    ASSERT_TRUE(client.AddFile("b.bin", "tlm022/7/current/b.bin", filecopy));

    Pass p = pass(0, granted);
    EXPECT_EQ(1u, p.position);
    EXPECT_EQ(bytes(1000, 'a'), inBox("7/current/a.bin"));
    EXPECT_FALSE(rig.host.root.dir().exists("tmp/SECUPD/7/current/b.bin"));
    EXPECT_TRUE(rig.logHas("FileSize > AvailableSpace"));
    p = pass(p.position, granted);
    EXPECT_EQ(2u, p.position);
    EXPECT_EQ(bytes(1000, 'b'), inBox("7/current/b.bin"));
    EXPECT_EQ(std::string::npos, p.manifest.find("a.bin"));
}

TEST_F(TransferPassTest, ModesThePassListsAndSkips)
{
    rig.package.write("fw.bin", "x");
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/fw.bin", fileappend));
    ASSERT_TRUE(client.AddFile("tlm022/7/a", "tlm022/7/b", dircopy));
    ASSERT_TRUE(client.AddFile("tlm022/7/current/x", "tlm022/7/previous/x", filemove));
    ASSERT_TRUE(client.AddFile(rig.package.file("fw.bin"), "", ssib));
    ASSERT_TRUE(client.AddFile("", "tlm022/7/previous/y", filedelete));
    Pass p = pass(0, eps + 100000);
    EXPECT_EQ(5u, p.position);
    EXPECT_TRUE(rig.logHas("fileappend ignored"));
    EXPECT_TRUE(rig.logHas("Unhandled mode"));
    EXPECT_EQ(std::string::npos, p.manifest.find("fileappend"));
    EXPECT_EQ(std::string::npos, p.manifest.find("dircopy"));
    EXPECT_NE(std::string::npos, p.manifest.find("<Mode>filemove</Mode>"));
    EXPECT_NE(std::string::npos, p.manifest.find("<Source>fw.bin</Source>\n<Mode>ssib</Mode>"));
    EXPECT_EQ("x", inBox("fw.bin"));
    EXPECT_EQ(0, client.copyEntries()[0].transferStatus); // append: unchanged
    EXPECT_EQ(XFER_DONE, client.copyEntries()[2].transferStatus);
    EXPECT_EQ(0, client.copyEntries()[3].transferStatus); // ssib: unchanged
}

TEST_F(TransferPassTest, VanishedSources)
{
    rig.package.write("gone.bin", "soon gone");
    rig.package.write("big.bin", bytes(3000, 'c'));
    ASSERT_TRUE(client.AddFile("gone.bin", "tlm022/7/current/gone.bin", filecopy));
    ASSERT_TRUE(client.AddFile("big.bin", "tlm022/7/current/big.bin", filecopy));
    std::remove("gone.bin");
    std::remove("big.bin");
    // The whole-file copy fails without failing the pass; the chunk of a
    // vanished file cannot be cut.
    std::ostringstream out;
    unsigned position = 0;
    EXPECT_FALSE(client.populateDynPart(box, &out, position, eps + 1000));
    EXPECT_EQ(0u, position);
    EXPECT_TRUE(rig.logHas("Could not read file"));
    EXPECT_NE(std::string::npos, out.str().find("gone.bin"));
    EXPECT_EQ(0, client.copyEntries()[1].bytesTransferred);
}

TEST_F(TransferPassTest, DropBoxFilesNeverFollowLinks)
{
    rig.package.write("fw.bin", "new image");
    rig.host.root.write("/etc/precious", "kept");
    rig.host.root.write(box + "7/current/.keep", "");
    ASSERT_EQ(0, ::symlink(rig.host.root.path("/etc/precious").c_str(),
                           rig.host.root.path(box + "7/current/fw.bin").c_str()));
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/fw.bin", filecopy));
    pass(0, eps + 100000);
    EXPECT_EQ("kept", rig.host.root.dir().read("etc/precious"));
}

} // namespace

namespace {

// A drop box granted no room beyond its margin cannot take any chunk: the
// pass fails instead of repeating without progress.
TEST_F(TransferPassTest, NoRoomBeyondTheMarginFailsThePass)
{
    rig.package.write("fw.bin", "x");
    ASSERT_TRUE(client.AddFile("fw.bin", "tlm022/7/current/fw.bin", filecopy));
    std::ostringstream out;
    unsigned position = 0;
    EXPECT_FALSE(client.populateDynPart(box, &out, position, eps));
    EXPECT_EQ(0u, position);
    EXPECT_TRUE(rig.logHas("populateDynPart failed"));
}

} // namespace
