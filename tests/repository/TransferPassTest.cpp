// One drop-box pass at a time: the transfer size, what a pass places in
// the drop box and lists in its manifest, and files cut into chunks over
// several passes with the sizes, names and states the controller relies on.
#include "tests/repository/TelmoRig.h"
#include "repository/CopyQueue.h"
#include "repository/Md5Wrapper.h"
#include "repository/secureTelmo.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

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
    secureTelmo client{rig.host};
    const std::string box = "/tmp/SECUPD/";

    void SetUp() override
    {
        rig.host.root.write(box + ".keep", "");
        // The system's cp and mkdir, on the fake root.
        const testing_support::TempRoot& root = rig.host.root;
        testing_support::RecordingRunner::Script cp;
        cp.effect = [&root](const std::vector<std::string>& argv) {
            std::filesystem::path to = root.path(argv[2]);
            if (std::filesystem::is_directory(to))
                to /= std::filesystem::path(argv[1]).filename();
            std::error_code ec;
            std::filesystem::copy_file(argv[1], to, std::filesystem::copy_options::overwrite_existing, ec);
        };
        rig.host.runner.script("/bin/cp", cp);
        testing_support::RecordingRunner::Script mkdir;
        mkdir.effect = [&root](const std::vector<std::string>& argv) {
            std::error_code ec;
            std::filesystem::create_directories(root.path(argv.back()), ec);
        };
        rig.host.runner.script("mkdir", mkdir);
        rig.host.runner.script("/bin/mkdir", mkdir);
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

// Chunks of several megabytes, larger than what the transfer reads at a
// time: every chunk holds exactly its stretch of the file, whether the
// chunk ends on, just past or inside a read of the copy, and its manifest
// digest is that of those bytes.
TEST_F(TransferPassTest, LargeChunksHoldExactlyTheirStretchOfTheFile)
{
    const size_t MiB = 1 << 20;
    struct Case {
        const char* what;
        size_t chunk;
        size_t file;
    } cases[] = {
        {"chunk of whole megabytes, short last chunk", 2 * MiB, 5 * MiB + 123},
        {"chunk a byte past a megabyte", MiB + 1, 3 * MiB},
        {"chunk inside a megabyte, file ends on a chunk", 2 * MiB + MiB / 2 + 7, 2 * (2 * MiB + MiB / 2 + 7)},
        {"chunk below a megabyte", 300000, 700001},
    };
    md5wrapper md5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No stretch of the file repeats, so a chunk cut from the wrong
        // offset cannot look right.
        std::string image(c.file, '\0');
        uint32_t state = 12345;
        for (char& b : image) {
            state = state * 1103515245u + 12345u;
            b = static_cast<char>(state >> 23);
        }
        rig.package.write("big.bin", image);
        ASSERT_TRUE(client.EndCopyFile());
        ASSERT_TRUE(client.StartCopyFile());
        ASSERT_TRUE(client.AddFile("big.bin", "tlm022/7/current/big.bin", filecopy));
        const uint32_t granted = static_cast<uint32_t>(eps + c.chunk);
        unsigned position = 0;
        for (size_t at = 0, n = 0; at < c.file; at += c.chunk, ++n) {
            const Pass p = pass(position, granted);
            position = p.position;
            const std::string expected = image.substr(at, c.chunk);
            const std::string name = "FileChunk" + std::to_string(n);
            EXPECT_TRUE(inBox(name) == expected) << name;
            EXPECT_NE(std::string::npos, p.manifest.find("<Hash>" + md5.getHashFromString(expected) +
                                                         "</Hash><Source>" + name + "</Source>"))
                << name;
            EXPECT_EQ(static_cast<int32_t>(std::min(c.file, at + c.chunk)), client.copyEntries()[0].bytesTransferred);
        }
        EXPECT_EQ(1u, position);
        EXPECT_EQ(XFER_DONE, client.copyEntries()[0].transferStatus);
    }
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

    // An append carries nothing into the drop box, yet its size counts
    // against the free space all the same.
    EXPECT_TRUE(client.EndCopyFile());
    ASSERT_TRUE(client.StartCopyFile());
    ASSERT_TRUE(client.AddFile("a.bin", "tlm022/7/current/a.bin", fileappend));
    ASSERT_TRUE(client.AddFile("b.bin", "tlm022/7/current/c.bin", filecopy));
    p = pass(0, granted);
    EXPECT_EQ(1u, p.position);
    EXPECT_FALSE(rig.host.root.dir().exists("tmp/SECUPD/7/current/c.bin"));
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

TEST_F(TransferPassTest, FilesTheClientWritesNeverFollowLinks)
{
    rig.package.write("big.bin", bytes(3000, 'c'));
    rig.host.root.write("/etc/precious", "kept");
    ASSERT_EQ(0, ::symlink(rig.host.root.path("/etc/precious").c_str(), rig.host.root.path(box + "FileChunk0").c_str()));
    ASSERT_TRUE(client.AddFile("big.bin", "tlm022/7/current/big.bin", filecopy));
    std::ostringstream out;
    unsigned position = 0;
    EXPECT_FALSE(client.populateDynPart(box, &out, position, eps + 1000));
    EXPECT_EQ("kept", rig.host.root.dir().read("etc/precious"));
    EXPECT_TRUE(rig.logHas("Could not write chunk file"));
}

// What doCopy runs for each mode: the levels one by one with mkdir, then
// the system's cp or mkdir -p, every path one argument; only a command
// that could not be started fails, whatever a command exits with.
TEST_F(TransferPassTest, DoCopyRunsTheSystemsCopyAndMkdir)
{
    struct Case {
        const char* what;
        std::string repositoryPath;
        std::string source;
        exmlMode mode;
        int status; // what the last command answers
        std::vector<std::string> commands;
        bool errorsKept; // the last command's standard error
    } cases[] = {
        {"file copy", "tlm022/7/cur rent/a \"b\".bin", "my fw.bin", filecopy, 0,
         {"mkdir /tmp/SECUPD/7", "mkdir /tmp/SECUPD/7/cur rent",
          "/bin/cp my fw.bin /tmp/SECUPD/7/cur rent/a \"b\".bin"},
         true},
        {"directory", "tlm022/7/current", "", dirmake, 0,
         {"mkdir /tmp/SECUPD/7", "/bin/mkdir -p /tmp/SECUPD/7/current"}, false},
        {"ssib", "", "/pkg/dir/ssib.bin", ssib, 0, {"/bin/cp /pkg/dir/ssib.bin /tmp/SECUPD/"}, true},
        {"copy that exits 1", "tlm022/a.bin", "a.bin", filecopy, 1, {"/bin/cp a.bin /tmp/SECUPD/a.bin"}, true},
        {"cp not there", "tlm022/a.bin", "a.bin", filecopy, platform::kNotFound, {"/bin/cp a.bin /tmp/SECUPD/a.bin"},
         true},
        {"cp cannot start", "tlm022/a.bin", "a.bin", filecopy, platform::kNotStarted,
         {"/bin/cp a.bin /tmp/SECUPD/a.bin"}, true},
        {"mkdir -p cannot start", "tlm022/d", "", dirmake, platform::kNotStarted, {"/bin/mkdir -p /tmp/SECUPD/d"}, false},
        {"other modes run nothing", "tlm022/7/x", "", filedelete, 0, {"mkdir /tmp/SECUPD/7"}, false},
    };
    for (const Case& c : cases) {
        rig.host.runner.clear();
        testing_support::RecordingRunner::Script last;
        last.status = c.status;
        rig.host.runner.script(c.commands.back(), last);
        const int status = client.doCopy(box, c.repositoryPath, c.source, c.mode);
        EXPECT_EQ(c.mode == filedelete ? 0 : c.status, status) << c.what;
        EXPECT_EQ(c.commands, rig.host.runner.texts()) << c.what;
        const auto& calls = rig.host.runner.calls();
        ASSERT_FALSE(calls.empty()) << c.what;
        for (const auto& call : calls)
            EXPECT_TRUE(call.options.stdoutToNull) << c.what;
        EXPECT_EQ(!c.errorsKept, calls.back().options.stderrToNull) << c.what;
        if (c.source == "my fw.bin") {
            EXPECT_EQ(3u, calls.back().argv.size()) << c.what;
        }
        if (c.mode != filedelete) {
            EXPECT_TRUE(rig.logHas("Executing command " + c.commands.back() + "\n")) << c.what;
        }
    }
    EXPECT_TRUE(rig.logHas("Cmd: /bin/mkdir -p /tmp/SECUPD/7/current\n"));

    // In a pass: a copy that could not be started ends it, one that ran and
    // failed (or whose program is not there) does not.
    rig.package.write("a.bin", "a");
    ASSERT_TRUE(client.AddFile("a.bin", "tlm022/a.bin", filecopy));
    for (const int status : {1, platform::kNotFound, platform::kNotStarted}) {
        rig.host.runner.script("/bin/cp a.bin /tmp/SECUPD/a.bin", status);
        std::ostringstream out;
        unsigned position = 0;
        const bool filled = client.populateDynPart(box, &out, position, eps + 100000);
        EXPECT_EQ(status != platform::kNotStarted, filled) << status;
        EXPECT_EQ(filled ? 1u : 0u, position) << status;
    }
    EXPECT_TRUE(rig.logHas("doCopy failed"));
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
