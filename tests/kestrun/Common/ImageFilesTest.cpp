/*
 * Exercises ImageFiles on real temporary directories: matching names against patterns, picking a
 * device family from the names present, loading files into memory and looking them up again.
 * Detection needs nothing but names, while loading opens the files and can fail for an entry that
 * matched. Loaded images pile up in one list that lookups search from the front. The order in
 * which a directory lists its entries is not fixed, so the tests sort it, avoid depending on it or
 * work out their expectation from it.
 */
#include "kestrun/Common/ImageFiles.h"

#include "kestrun/KVSASBP/KVSASBPFamily.h"
#include "kestrun/Mirelta/MireltaFamily.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"
#include "kestrun/SASExpander/SASExpanderFamily.h"
#include "kestrun/SASHDD/SASHardDriveFamily.h"
#include "kestrun/Tavik/TavikFamily.h"

#include "kestrun/Common/DebugLog.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testing_support::ScopedChdir;
using testing_support::TempDir;

namespace {

// Uses the stated size rather than a terminator, so images with NUL bytes compare in full.
std::string bytesOf(const ImageFile* image)
{
    return std::string(reinterpret_cast<const char*>(image->getBuffer()), static_cast<size_t>(image->getSize()));
}

// Logs to a file of its own for the test's lifetime.
class ScopedDebugLog {
public:
    // DebugLog is shared by the whole process, so the destructor must switch it off again. Declare
    // the TempDir first: it is then destroyed last, after logging into it has ended.
    explicit ScopedDebugLog(const TempDir& dir) : m_path(dir.file("debug.log"))
    {
        DebugLog::getInstance()->enable(m_path);
    }
    ~ScopedDebugLog() { DebugLog::getInstance()->disable(); }
    // Reads the file while logging is still on, so the tests rely on lines reaching it as they are
    // logged.
    std::string text() const { return testing_support::readFile(m_path); }

private:
    std::string m_path;
};

// The pattern is split at its first star; the name must begin with the front part, end with the
// back part and be at least as long as both together. For "FW*.rom" that is 2 + 4 = 6 characters,
// so "FWrom" with 5 fails. "a*b*c" has the back part "b*c", which "ab*c" ends with and "abxc" does
// not. An empty name matches nothing, not even "*".
TEST(ImageFiles, PatternMatchIgnoresCaseAndHoldsOneWildcard)
{
    TempDir dir;
    ImageFiles files(dir.path());
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"Fw123.ROM", "FW*.rom", true},      // case
        {"FW.rom", "FW*.rom", true},         // empty middle
        {"FWrom", "FW*.rom", false},         // shorter than pattern minus one
        {"FW.ro", "FW*.rom", false},
        {"xFW1.rom", "FW*.rom", false},      // front must begin the name
        {"FW1.rom.bak", "FW*.rom", false},   // back must end it
        {".fwh", "*.fwh", true},             // star at the start, whole name as back
        {"drive.FWH", "*.fwh", true},
        {"drive.fwh2", "*.fwh", false},
        {"sas", "SAS*", true},               // star at the end
        {"SASfoo.fw", "sas*", true},
        {"anything", "*", true},
        {"6gbpsas.fw", "6GBPSAS.FW", true},  // no star: equality
        {"6GBPSAS.FW.bak", "6GBPSAS.FW", false},
        {"6GBPSAS.F", "6GBPSAS.FW", false},
        {"ab*c", "a*b*c", true},             // a second star is an ordinary character
        {"abxc", "a*b*c", false},
        {"ab", "a*b", true},
        {"aXb", "a*b", true},
        {"a", "a*a", false},                 // parts may not overlap
        {"", "*", false},
        {"x", "", false},
        {"", "", false},
        {"É.fwh", "é.FWH", false},           // only A to Z fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, files.DoesFilenameMatchTemplate(c.name, c.pattern))
            << c.name << " ~ " << c.pattern;
    // The byte 0xC9 must come back unchanged, which shows that folding does not depend on a
    // locale.
    EXPECT_EQ("abc-\xC9z.fw", files.toLowerCase("AbC-\xC9Z.Fw"));
}

// Priority comes from the pattern list, not from the directory: with "a.fwh" and "FW1.rom"
// present, "FW*.rom" stands earlier in the list, so the answer is QUOR_FAMILY whichever name is
// listed first.
TEST(ImageFiles, FamilyFromFileNames)
{
    struct Case {
        std::vector<std::string> names;
        int family;
    } cases[] = {
        {{"u746_01.fw"}, SASEXPANDER_FAMILY},
        {{"W546_x.FW"}, SASEXPANDER_FAMILY},
        {{"u346_.fw"}, SASEXPANDER_FAMILY},
        {{"sasxfwz.fw"}, SASEXPANDER_FAMILY},  // not -1 though it fits SAS*.FW
        {{"Fw123.ROM"}, QUOR_FAMILY},
        {{"SAS7Q.fw"}, SAS_FAMILY},
        {{"BPFLSH.BIN"}, BP_FAMILY},
        {{"ZT48x.bin", "ZT46y.bin"}, TAVIK_FAMILY},
        {{"ZT46y.bin"}, MIRELTA_FAMILY},
        {{"vl300.fwh"}, SASHDD_FAMILY},
        {{".fwh"}, SASHDD_FAMILY},
        {{"J8661.fw"}, SAS2_FAMILY},
        {{"6gbpsas.fw"}, SAS2_FAMILY},
        {{"6GBPSAS.FW.bak", "readme.txt", "FWrom"}, ImageFiles::IMAGE_NOT_FOUND},
        {{}, ImageFiles::IMAGE_NOT_FOUND},
        // Two families: the one whose pattern comes first wins.
        {{"a.fwh", "FW1.rom"}, QUOR_FAMILY},
        {{"J866.fw", "SAS1.fw", "u746_1.fw"}, SASEXPANDER_FAMILY},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The content is the same for all names, so nothing but the name can decide the family.
        for (const std::string& n : c.names)
            dir.write(n, "x");
        ImageFiles files(dir.path());
        EXPECT_EQ(c.family, files.getTargetDeviceFromImageFiles()) << (c.names.empty() ? "(empty)" : c.names[0]);
    }
}

TEST(ImageFiles, ListingHoldsEveryEntryAndMissingDirectoryIsEmpty)
{
    TempDir dir;
    dir.write("a.fwh", "1");
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0700));
    ImageFiles files(dir.path());
    std::vector<std::string> names = files.getFileNames();
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".", "..", "a.fwh", "sub"}), names);

    // Switched on after the listing was taken; earlier, debug.log would have appeared among the
    // names.
    ScopedDebugLog log(dir);
    ImageFiles missing(dir.file("nope"));
    EXPECT_TRUE(missing.getFileNames().empty());
    EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, missing.getTargetDeviceFromImageFiles());
    EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, missing.loadImageFile("*"));
    EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, missing.loadFileVector());
    EXPECT_NE(std::string::npos, log.text().find("pDir was NULL"));
}

TEST(ImageFiles, LoadsMatchingFilesAndLooksUpTheFirstLoaded)
{
    TempDir dir;
    dir.write("one.fwh", "first image");
    // The length of 6 is needed because the data starts with a NUL, where a plain literal would
    // end at once.
    dir.write("TWO.FWH", std::string("\0\1\2\r\n\x1A", 6));  // raw bytes, no translation
    dir.write("empty.fwh", "");
    dir.write("other.rom", "rom");
    ImageFiles files(dir.path());
    EXPECT_EQ(0, files.getCount());
    // Before the first successful load both lookups answer null, so callers must check before they
    // dereference.
    EXPECT_EQ(nullptr, files.getImage("*"));
    EXPECT_EQ(nullptr, files.getImageVector());

    // Three of the four files fit, regardless of case, and the empty one counts as loaded too.
    ASSERT_EQ(0, files.loadImageFile("*.FWH"));
    ASSERT_EQ(3, files.getCount());
    ImageFile* two = files.getImage("two.fwh");
    ASSERT_NE(nullptr, two);
    // The image keeps the spelling found on disk, not the one used in the lookup.
    EXPECT_EQ("TWO.FWH", two->getName());
    EXPECT_EQ(dir.path() + "/TWO.FWH", two->getFullPath());
    EXPECT_EQ(std::string("\0\1\2\r\n\x1A", 6), bytesOf(two));
    ImageFile* empty = files.getImage("EMPTY.fwh");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty->getSize());
    // Any of the three may have been listed first, so the test compares with the front of the list
    // instead of a name.
    EXPECT_EQ(files.getImageVector()->front(), files.getImage("*.fwh"));  // first in load order

    // Loads only append: a second load of the same file gives a second image,
    // and lookups keep answering with the first.
    ImageFile* firstOne = files.getImage("one.fwh");
    ASSERT_EQ(0, files.loadImageFile("one.*"));
    // Three images from the first load plus one from the second.
    EXPECT_EQ(4, files.getCount());
    EXPECT_EQ(firstOne, files.getImage("ONE.FWH"));
    EXPECT_EQ("first image", bytesOf(files.getImageVector()->back()));
    EXPECT_EQ(nullptr, files.getImage("*.bin"));

    EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, files.loadImageFile("*.bin"));
    EXPECT_EQ(4, files.getCount());
}

TEST(ImageFiles, PathsFollowTheDirectoryAsGiven)
{
    // The two directories hold different file names, so a path also shows which directory was
    // read.
    TempDir dir;
    dir.write("images/FW1.rom", "r");
    dir.write("FW2.rom", "w");
    ScopedChdir cd(dir.path());

    // A trailing slash must not be doubled in the full path, and the form without one below must
    // gain it.
    ImageFiles slash("images/");
    ASSERT_EQ(0, slash.loadImageFile("fw*.ROM"));
    EXPECT_EQ("images/FW1.rom", slash.getImage("*")->getFullPath());

    ImageFiles plain("images");
    ASSERT_EQ(0, plain.loadImageFile("fw*.ROM"));
    EXPECT_EQ("images/FW1.rom", plain.getImage("*")->getFullPath());

    // An empty name means the current directory, and the full path then has no prefix at all.
    ImageFiles here("");
    EXPECT_EQ(QUOR_FAMILY, here.getTargetDeviceFromImageFiles());
    ASSERT_EQ(0, here.loadImageFile("FW*.rom"));
    EXPECT_EQ("FW2.rom", here.getImage("*")->getFullPath());
}

// The result tells about the last matching name in listing order; entries
// that are not regular files count as not opened and never block.
TEST(ImageFiles, ResultFollowsLastMatchingNameAndSkipsWhatIsNotAFile)
{
    // Three kinds of entry that match by name but yield no image. Opening a FIFO without a writer
    // normally blocks, so a wrong open would show up as a hanging test.
    struct Case {
        const char* bad;  // "dir", "fifo" or "unreadable"
    } cases[] = {{"dir"}, {"fifo"}, {"unreadable"}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("good.fwh", "good");
        std::string badPath = dir.file("bad.fwh");
        std::string kind = c.bad;
        if (kind == "dir")
            ASSERT_EQ(0, mkdir(badPath.c_str(), 0700));
        else if (kind == "fifo")
            ASSERT_EQ(0, mkfifo(badPath.c_str(), 0600));
        else {
            // Dangling link: listed, but the open fails even for root.
            ASSERT_EQ(0, symlink(dir.file("gone").c_str(), badPath.c_str()));
        }
        ImageFiles files(dir.path());
        std::vector<std::string> names = files.getFileNames();
        // Works out the expected result from the actual listing: good then bad must give
        // IMAGE_NOT_FOUND, bad then good must give 0. The good file is loaded in both orders.
        bool badListedLast = false;
        for (const std::string& n : names) {
            if (n == "good.fwh")
                badListedLast = false;
            if (n == "bad.fwh")
                badListedLast = true;
        }
        int rc = files.loadImageFile("*.fwh");
        EXPECT_EQ(badListedLast ? ImageFiles::IMAGE_NOT_FOUND : 0, rc) << kind;
        ASSERT_EQ(1, files.getCount()) << kind;
        EXPECT_EQ("good", bytesOf(files.getImage("*")));
        EXPECT_EQ(nullptr, files.getImage("bad.fwh"));

        // With the bad name as the sole match it is also the last one, so the result no longer
        // depends on the listing order.
        ImageFiles only(dir.path());
        EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, only.loadImageFile("bad.FWH")) << kind;
        EXPECT_EQ(0, only.getCount());
    }
}

TEST(ImageFiles, FailedOpenIsLogged)
{
    TempDir dir;
    // A dangling link is listed under its own name, but opening it fails because the target does
    // not exist.
    ASSERT_EQ(0, symlink(dir.file("gone").c_str(), dir.file("x.fwh").c_str()));
    ScopedDebugLog log(dir);
    ImageFiles files(dir.path());
    EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, files.loadImageFile("*.fwh"));
    EXPECT_NE(std::string::npos, log.text().find("File non-existent or already open:  " + dir.file("x.fwh")));
    // Called for the log line it writes; the returned count is not needed here.
    files.getCount();
    EXPECT_NE(std::string::npos, log.text().find("ImageFiles::getCount count = 0"));
}

// The data behind a descriptor ending before the size taken at the start
// (a file that shrank, a failing device) must not count as read.
TEST(ImageFiles, ReadWholeRefusesShortData)
{
    struct Case {
        std::string written;
        size_t wanted;
        bool whole;
    } cases[] = {
        {"abcdef", 6, true},
        {"abcdef", 4, true},
        {"abc", 6, false},
        {"", 1, false},
        {"", 0, true},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        // A few bytes fit into the pipe's buffer, so this write cannot block although nobody is
        // reading yet.
        ASSERT_EQ(static_cast<ssize_t>(c.written.size()), write(fds[1], c.written.data(), c.written.size()));
        // Closing the write end makes the reader see the end of the data. Otherwise the case that
        // wants 6 bytes and has 3 would wait forever.
        close(fds[1]);
        // The extra byte keeps the buffer non-empty for the case that wants 0 bytes.
        std::vector<unsigned char> buffer(c.wanted + 1, 0xEE);
        EXPECT_EQ(c.whole, ImageFiles::readWhole(fds[0], buffer.data(), c.wanted)) << c.written << "/" << c.wanted;
        close(fds[0]);
    }
    // A descriptor that cannot be read at all.
    TempDir dir;
    dir.write("w", "data");
    // The file holds exactly the four bytes asked for, so the refusal below can come only from the
    // failing read, not from missing data.
    int wfd = open(dir.file("w").c_str(), O_WRONLY);
    ASSERT_GE(wfd, 0);
    unsigned char b[4];
    EXPECT_FALSE(ImageFiles::readWhole(wfd, b, sizeof b));
    close(wfd);
}

// A file that claims more bytes than it yields: kernel attribute files state
// a size of a page and hold a few bytes. Skipped where none presents so.
TEST(ImageFiles, FileReadShortIsNotLoaded)
{
    const char* candidates[] = {"/sys/kernel/uevent_seqnum", "/sys/kernel/profiling", "/sys/kernel/address_bits"};
    std::string source;
    for (const char* c : candidates) {
        struct stat st;
        // Accepts a candidate only if it is a regular file whose stated size exceeds the number of
        // bytes it really delivers.
        if (stat(c, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) > testing_support::readFile(c).size()) {
            source = c;
            break;
        }
    }
    if (source.empty())
        GTEST_SKIP() << "no attribute file that reads short";
    TempDir dir;
    // The link gives the attribute file a name that fits "*.fwh", while opening it reaches the
    // kernel's file.
    ASSERT_EQ(0, symlink(source.c_str(), dir.file("short.fwh").c_str()));
    ScopedDebugLog log(dir);
    ImageFiles files(dir.path());
    // Detection succeeds although the load below fails, so a known family does not promise a
    // loaded image.
    EXPECT_EQ(SASHDD_FAMILY, files.getTargetDeviceFromImageFiles());
    EXPECT_EQ(ImageFiles::IMAGE_NOT_FOUND, files.loadImageFile("*.fwh"));
    EXPECT_EQ(0, files.getCount());
    EXPECT_EQ(nullptr, files.getImageVector());
    EXPECT_NE(std::string::npos, log.text().find("error reading " + dir.file("short.fwh")));
}

TEST(ImageFiles, AddImageOwnsAndIgnoresNull)
{
    TempDir dir;
    ImageFiles files(dir.path());
    // A null image is dropped without creating the list, so getImageVector still answers null.
    files.addImage(nullptr);
    EXPECT_EQ(nullptr, files.getImageVector());
    // Image and buffer are both handed over here; the test must not delete them.
    files.addImage(new ImageFile(3, new unsigned char[3]{'a', 'b', 'c'}, "Made.FW", "made"));
    // The same name in another case, with no data. Both stay in the list, but lookups return the
    // first, which is why the path is "made" and not "second".
    files.addImage(new ImageFile(0, nullptr, "made.fw", "second"));
    ASSERT_EQ(2, files.getCount());
    EXPECT_EQ("made", files.getImage("MADE.fw")->getFullPath());
    EXPECT_EQ("abc", bytesOf(files.getImage("*.fw")));
}

}  // namespace
