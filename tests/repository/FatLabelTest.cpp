/*
 * Exercises the FAT label reader on images composed by the builder, on deliberately damaged copies
 * and, where available, on volumes from a real formatter. Most tests pass a geometry and directory
 * entries through the fixture, which writes a file in its temporary directory, and then through
 * readLabel(), which opens that file and records the return code apart from whether a label was
 * found. That split matters, because many broken volumes are expected to return 0 with no label.
 * The cache and release tests use the device handle directly and look at its head, window and
 * descriptor.
 */
#include "repository/FatLabel.h"
#include "repository/TelmoLog.h"

#include "tests/support/FakePlatform.h"
#include "tests/repository/FatImageBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace fatimage;
using testing_support::TempDir;

namespace {

const std::string kLabel = "TLM022     ";

// An rc of 99 remains only when the device could not be opened, so it cannot be mistaken for a
// result of getLabel().
struct LabelRead {
    int rc = 99;
    bool found = false;
    std::string label;
};

// Reads the label of the volume at offset; `found` tells whether the
// caller's pointer was set.
LabelRead readLabel(const std::string& path, uint64_t offset = 0)
{
    static char unset[] = "unset";
    LabelRead r;
    DeviceHandle dev = openDevice(path.c_str());
    if (!dev)
        return r;
    // The pointer starts at a known address, so a changed address shows that the reader set it,
    // whatever text it points to.
    char* label = unset;
    r.rc = getLabel(dev.get(), offset, &label);
    r.found = label != unset;
    if (r.found)
        r.label = label;
    return r;
}

class FatLabelTest : public ::testing::Test {
protected:
    // The default name is reused, so a second volume in the same test replaces the first; pass a
    // name to keep both.
    std::string write(const Image& image, const std::string& name = "volume.img") const
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(image.writeTo(path));
        return path;
    }
    std::string writeBytes(const std::string& bytes, const std::string& name = "raw.img") const
    {
        dir.write(name, bytes);
        return dir.file(name);
    }
    // A volume of the given geometry whose root directory holds `entries`
    // (FAT32: in its first root cluster).
    std::string volume(const Geometry& g, const std::vector<std::string>& entries) const
    {
        Image image(g);
        if (g.kind == FatKind::Fat32)
            image.setRootChain({g.rootCluster}, {entries});
        else
            image.setRootDirectory(entries);
        return write(image);
    }

    TempDir dir;
};

Geometry withType(Geometry g, const std::string& typeText)
{
    g.typeText = typeText;
    return g;
}

} // namespace

TEST_F(FatLabelTest, EachFatKindGivesItsRootDirectoryLabel)
{
    struct Case {
        const char* name;
        Geometry geometry;
    };
    Geometry fat32Far = fat32Volume();
    // The chain starts at cluster 1000 instead of the usual 2, so a reader that assumes the root
    // lies at the start of the data area finds nothing.
    fat32Far.rootCluster = 1000;
    const Case cases[] = {
        {"FAT12", fat12Floppy()},
        {"FAT16", fat16Volume()},
        {"FAT32", fat32Volume()},
        {"FAT32 root cluster far in", fat32Far},
        {"FAT16 named MSDOS", withType(fat16Volume(), "MSDOS5.0")},
        {"FAT32 named MSWIN", withType(fat32Volume(), "MSWIN4.1")},
        {"FAT16 with 4096-byte sectors", layout(FatKind::Fat16, 5120, 1, 1, 512, 4096)},
        {"FAT12 with 2048-byte sectors", layout(FatKind::Fat12, 1440, 1, 1, 64, 2048)},
        {"FAT16 root beyond the head", layout(FatKind::Fat16, 400000, 8, 4, 512)},
    };
    for (const Case& c : cases) {
        Geometry g = c.geometry;
        // The boot sector's label differs from the expected one, so a reader that took it from
        // there would fail the comparison.
        g.bootLabel = "BOOTSECTOR"; // only the root directory's entry counts
        const LabelRead r = readLabel(volume(g, {labelEntry(kLabel), fileEntry("FIRMWAREBIN")}));
        EXPECT_EQ(r.rc, 0) << c.name;
        EXPECT_TRUE(r.found) << c.name;
        EXPECT_EQ(r.label, kLabel) << c.name;
    }
}

TEST_F(FatLabelTest, WhichRootEntryIsTheLabel)
{
    // The attribute byte has to be exactly 0x08. A label with the archive bit (0x28) and a
    // long-name entry (0x0F) both contain that bit and are still no labels. A deleted entry is
    // passed over, while an end entry stops the search, so nothing behind it counts.
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        const char* fixedRootLabel; // FAT12/16; null: none
        const char* fat32Label;
    };
    const Case cases[] = {
        {"label after files and a long name",
         {fileEntry("README  TXT"), longNameEntry(0x41, "image"), fileEntry("IMAGE   BIN"), labelEntry("FWIMAGES")},
         "FWIMAGES   ", "FWIMAGES   "},
        {"end of directory first", {endEntry(), labelEntry("HIDDEN")}, nullptr, nullptr},
        {"label after the end", {fileEntry("A"), endEntry(), labelEntry("HIDDEN")}, nullptr, nullptr},
        {"label with archive bit", {dirEntry("ARCHIVED", 0x28)}, nullptr, nullptr},
        {"long-name entry", {longNameEntry(0x41, "label")}, nullptr, nullptr},
        {"directory", {dirEntry("SUBDIR", 0x10)}, nullptr, nullptr},
        {"deleted label only", {deletedEntry("OLDLABEL", 0x08)}, nullptr, nullptr},
        {"deleted label, then the current one", {deletedEntry("OLDLABEL", 0x08), labelEntry("SECUPD")},
         "SECUPD     ", "SECUPD     "},
        // The fixed root keeps the last label before the end, the FAT32 walk
        // stops at the first.
        {"two labels", {labelEntry("FIRST"), fileEntry("B"), labelEntry("SECOND")}, "SECOND     ", "FIRST      "},
        {"label bytes beyond ASCII", {labelEntry(std::string("\xE4LABEL\x01\x7F", 8))},
         "\xE4LABEL\x01\x7F   ", "\xE4LABEL\x01\x7F   "},
    };
    for (const Case& c : cases) {
        for (const Geometry& g : {fat16Volume(), fat32Volume()}) {
            const bool fat32 = g.kind == FatKind::Fat32;
            const char* expected = fat32 ? c.fat32Label : c.fixedRootLabel;
            const LabelRead r = readLabel(volume(g, c.entries));
            // A directory without a label is not an error: the return code is 0 in every row and
            // only the pointer stays unset.
            EXPECT_EQ(r.rc, 0) << c.name;
            EXPECT_EQ(r.found, expected != nullptr) << c.name << (fat32 ? " (FAT32)" : " (FAT16)");
            // The null test keeps rows that expect no label from comparing a string with a null
            // pointer.
            if (expected && r.found) {
                EXPECT_EQ(r.label, expected) << c.name;
            }
        }
    }
}

// A fixed root directory beyond the head is read through the window: only
// its first 4,096 bytes are looked at.
TEST_F(FatLabelTest, FixedRootBeyondTheHeadIsReadThroughTheWindow)
{
    // Each FAT takes 196 sectors here, so the root starts at sector 4 + 2 * 196 = 396, byte
    // 202,752.
    const Geometry g = layout(FatKind::Fat16, 400000, 8, 4, 512);
    ASSERT_GT(Image(g).rootDirOffset(), fatlabel::kHeadSize);
    // The window covers 4,096 / 32 = 128 entries. Behind 127 fillers the label occupies bytes
    // 4,064 to 4,095 and is seen; behind 128 it starts at byte 4,096 and is missed, still with
    // return code 0.
    for (const auto& c : {std::make_pair(127, true), std::make_pair(128, false)}) {
        std::vector<std::string> entries(static_cast<size_t>(c.first), fileEntry("FILLER"));
        entries.push_back(labelEntry(kLabel));
        const LabelRead r = readLabel(volume(g, entries));
        EXPECT_EQ(r.rc, 0) << c.first;
        EXPECT_EQ(r.found, c.second) << "label after " << c.first << " entries";
    }
}

TEST_F(FatLabelTest, Fat32RootChains)
{
    const Geometry g = fat32Volume();
    const uint32_t entriesPerCluster = static_cast<uint32_t>(Image(g).clusterSize() / 32);
    // Full clusters hold no zero entry, which would end the directory before the walk reached the
    // FAT. With 512-byte clusters that takes 16 entries.
    const std::vector<std::string> fullOfFiles(entriesPerCluster, fileEntry("FILLER  BIN"));

    struct Case {
        const char* name;
        std::vector<uint32_t> chain;           // the label lies in the last cluster
        std::vector<std::pair<uint32_t, uint32_t>> fatOverrides;
        bool found;
    };
    std::vector<uint32_t> longChain;
    // Clusters 2 to 100 make 99 links; the extra cluster 200 becomes the 100th, one more than the
    // walk follows.
    for (uint32_t c = 2; c < 2 + 99; c++)
        longChain.push_back(c);
    std::vector<uint32_t> tooLong = longChain;
    tooLong.push_back(200);
    // Most chains run 2, 7, 5 with the label in 5, so changing the entry of cluster 7 cuts or
    // diverts the walk before it gets there. 0x0FFFFFF0 lies below the end marks and is followed
    // as a cluster number far outside the image. The two loops can end only through the limit on
    // links. 0xF0000005 must be read as 5.
    const Case cases[] = {
        {"label in the third cluster", {2, 7, 5}, {}, true},
        {"label in the 99th cluster", longChain, {}, true},
        {"label in the 100th cluster", tooLong, {}, false},
        {"chain ends early", {2, 7, 5}, {{7, 0x0FFFFFFF}}, false},
        {"free entry in the chain", {2, 7, 5}, {{7, 0}}, false},
        {"entry of 1", {2, 7, 5}, {{7, 1}}, false},
        {"chain points outside the image", {2, 7, 5}, {{7, 0x0FFFFFF0}}, false},
        {"chain loops", {2, 7, 5}, {{7, 2}}, false},
        {"cluster points to itself", {2, 7, 5}, {{2, 2}}, false},
        {"upper four bits are ignored", {2, 7, 5}, {{7, 0xF0000005}}, true},
    };
    for (const Case& c : cases) {
        Image image(g);
        std::vector<std::vector<std::string>> entries(c.chain.size(), fullOfFiles);
        entries.back() = {fileEntry("LAST"), labelEntry(kLabel)};
        image.setRootChain(c.chain, entries);
        // The overrides have to come after setRootChain(), because a later stretch replaces an
        // earlier one in the image.
        for (const auto& o : c.fatOverrides)
            image.setFat32Entry(o.first, o.second);
        const LabelRead r = readLabel(write(image));
        // A broken chain still returns 0; the only sign of it is the missing label.
        EXPECT_EQ(r.rc, 0) << c.name;
        EXPECT_EQ(r.found, c.found) << c.name;
        if (c.found && r.found) {
            EXPECT_EQ(r.label, kLabel) << c.name;
        }
    }
}

TEST_F(FatLabelTest, RootClusterOutsideTheChainRange)
{
    // 0 and 1 lie below the first data cluster; 0x0FFFFFF8 begins the range of end marks.
    for (uint32_t root : {0u, 1u, 0x0FFFFFF8u, 0xFFFFFFFFu}) {
        Geometry g = fat32Volume();
        Image image(g);
        image.setRootChain({2}, {{labelEntry(kLabel)}});
        g.rootCluster = root;
        Image broken(g);
        // The label is still placed in cluster 2, so a reader that fell back to the usual root
        // cluster would find it and fail the test.
        broken.put(image.clusterOffset(2), labelEntry(kLabel));
        const LabelRead r = readLabel(write(broken));
        EXPECT_EQ(r.rc, 0) << root;
        EXPECT_FALSE(r.found) << root;
    }
}

TEST_F(FatLabelTest, BrokenBootSectors)
{
    // The text ends with the root directory: 84 sectors before it and 32 for it make 59,392 bytes,
    // far less than the nominal size in the boot sector. It holds a valid label, so each patched
    // copy misses it because of its patch.
    const std::string good = [] {
        Image image(fat16Volume());
        image.setRootDirectory({labelEntry(kLabel)});
        return image.bytes();
    }();
    // As many bytes are replaced as are given, so the offsets behind the patch do not move.
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* name;
        std::string image;
        int rc;
    };
    // Offsets are those of the FAT16 boot sector: 11 bytes per sector, 13 sectors per cluster, 14
    // reserved sectors, 17 root entries, 19 total sectors, 54 type text. A device without a full
    // first sector or with a bad sector size gives -1; the other rows give 0. B8 0B is 0x0BB8, or
    // 3,000. The cut at 20,000 bytes lies before the root directory at 43,008.
    const Case cases[] = {
        {"empty device", "", -1},
        {"shorter than a sector", good.substr(0, 511), -1},
        {"no FAT type text", patched(54, "EXT2    "), 0},
        {"zeros", std::string(4096, '\0'), 0},
        {"3000 bytes per sector", patched(11, std::string("\xB8\x0B", 2)), -1},
        {"0 bytes per sector", patched(11, std::string("\0\0", 2)), -1},
        {"256 bytes per sector", patched(11, std::string("\0\x01", 2)), -1},
        {"0 sectors per cluster", patched(13, std::string("\0", 1)), 0},
        {"root directory beyond the end", patched(14, std::string("\xFF\xFF", 2)), 0},
        // The root read is cut to the window, and even that runs past the end.
        {"more root entries than the device holds",
         patched(17, std::string("\xFF\xFF", 2)).substr(0, Image(fat16Volume()).rootDirOffset() + 512), 0},
        {"cut before the root directory", good.substr(0, 20000), 0},
        {"total sectors below the used ones", patched(19, std::string("\x10\0", 2)), 0},
    };
    for (const Case& c : cases) {
        const LabelRead r = readLabel(writeBytes(c.image));
        EXPECT_EQ(r.rc, c.rc) << c.name;
        EXPECT_FALSE(r.found) << c.name;
    }
}

TEST_F(FatLabelTest, VolumeInsideALargerDevice)
{
    Image image(fat32Volume());
    // Sixteen files fill cluster 2, so the label in cluster 3 is reached only if the FAT lookup
    // and the cluster position both add the volume's start.
    image.setRootChain({2, 3}, {std::vector<std::string>(16, fileEntry("A")), {labelEntry(kLabel)}});
    const uint64_t start = 1 << 20;
    // The filler in front is no boot sector, so reading at offset 0 must find no label.
    const std::string device = std::string(start, '\x5A') + image.bytes();
    const std::string path = writeBytes(device);
    EXPECT_EQ(readLabel(path, start).label, kLabel);
    EXPECT_EQ(readLabel(path, 0).found, false);
    EXPECT_EQ(readLabel(path, uint64_t{1} << 62).rc, -1);
    // This offset is so close to the top of the range that adding 512 wraps round to 411. An end
    // check done by plain addition would accept it.
    EXPECT_EQ(readLabel(path, ~uint64_t{0} - 100).rc, -1);
}

// The FATs of a 2 GiB FAT32 volume with one sector per cluster take more than
// 65,535 sectors; the data area must still be found behind them.
TEST_F(FatLabelTest, LargeFat32VolumeOnASparseImage)
{
    const Geometry g = fat32Large();
    // Each FAT takes 33,077 sectors, 66,154 for both, which no longer fits 16 bits. A reader that
    // kept the sum in 16 bits would look for the data area too early.
    ASSERT_GT(uint64_t{g.fatCount} * g.sectorsPerFat, 65535u);
    Image image(g);
    image.setRootChain({2, 4000000}, {{fileEntry("A"), longNameEntry(0x41, "abc")},
                                      {fileEntry("B"), labelEntry(kLabel)}});
    // The first cluster is full, so the walk has to follow the chain.
    std::string full;
    for (int i = 0; i < 16; i++)
        full += fileEntry("FILLER");
    // Put after setRootChain(), this replaces all 512 bytes of the first cluster; its link to
    // cluster 4,000,000 in the FAT stays.
    image.put(image.clusterOffset(2), full);
    const std::string path = write(image);

    DeviceHandle dev = openDevice(path.c_str());
    ASSERT_TRUE(dev);
    char* label = nullptr;
    EXPECT_EQ(getLabel(dev.get(), 0, &label), 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label), kLabel);
    // Only the boot sector and the FAT entries near the start went through the
    // head; the clusters were each read into the window.
    EXPECT_LE(dev->headLength, (uint32_t{g.reservedSectors} * 512) + 4 * 3);
    EXPECT_EQ(dev->windowOffset, image.clusterOffset(4000000));
    EXPECT_EQ(dev->windowLength, 512u);
}

TEST_F(FatLabelTest, LabelIsTerminatedAndStaysReadable)
{
    // The label entry is the very last one the window holds.
    const Geometry g = layout(FatKind::Fat32, 600000, 8, 32, 0);
    const uint32_t entries = 4096 / 32;
    std::vector<std::string> cluster(entries - 1, fileEntry("FILLER"));
    // The name uses all 11 characters and is followed directly by the attribute byte. Ending the
    // string in place would overwrite the 0x08 that a second look through the same handle has to
    // find.
    cluster.push_back(labelEntry("NOTERMINATE"));
    const std::string path = volume(g, cluster);

    DeviceHandle dev = openDevice(path.c_str());
    ASSERT_TRUE(dev);
    char* label = nullptr;
    ASSERT_EQ(getLabel(dev.get(), 0, &label), 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::strlen(label), 11u);
    EXPECT_EQ(std::string(label), "NOTERMINATE");
    // A second look through the same handle finds the same entry.
    char* again = nullptr;
    ASSERT_EQ(getLabel(dev.get(), 0, &again), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again), "NOTERMINATE");
}

TEST_F(FatLabelTest, HeadAndWindowCaches)
{
    std::string bytes(2 << 20, '\0');
    // The bytes change with their position, so data read from a wrong offset is likely to show in
    // the comparisons.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>((i * 13) >> 4);
    const std::string path = writeBytes(bytes);
    DeviceHandle dev = openDevice(path.c_str());
    ASSERT_TRUE(dev);

    unsigned char* first = get_buffer(dev.get(), 0, 512);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dev->headLength, 512u);
    // The request ends at 16,896 + 16,384 = 33,280. The head grows to that length from byte 0, so
    // the stretch between 512 and 16,896 is read as well.
    unsigned char* second = get_buffer(dev.get(), 16896, 16384);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, dev->head + 16896);
    EXPECT_EQ(dev->headLength, 33280u);
    EXPECT_EQ(std::memcmp(second, bytes.data() + 16896, 16384), 0);
    // The whole head still holds the device's first bytes.
    EXPECT_EQ(std::memcmp(dev->head, bytes.data(), 33280), 0);
    // A request that ends exactly at the head's limit is still served from the head.
    EXPECT_EQ(get_buffer(dev.get(), fatlabel::kHeadSize - 8, 8), dev->head + fatlabel::kHeadSize - 8);

    // A request for 8,192 bytes succeeds but leaves only kWindowSize bytes in the window, so a
    // caller must not rely on the full length it asked for.
    unsigned char* far = get_buffer(dev.get(), 1048576, 8192);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far, dev->window);
    EXPECT_EQ(dev->windowOffset, 1048576u);
    EXPECT_EQ(dev->windowLength, fatlabel::kWindowSize);
    EXPECT_EQ(std::memcmp(far, bytes.data() + 1048576, 4096), 0);
    // Straddling the end of the head goes to the window too.
    unsigned char* straddle = get_buffer(dev.get(), fatlabel::kHeadSize - 8, 16);
    ASSERT_NE(straddle, nullptr);
    EXPECT_EQ(dev->windowOffset, fatlabel::kHeadSize - 8u);
    EXPECT_EQ(std::memcmp(straddle, bytes.data() + fatlabel::kHeadSize - 8, 16), 0);

    // Stretches already cached are served without reading the device again:
    // changed bytes on disk stay unseen.
    get_buffer(dev.get(), 1048576, 4096);
    std::string changed = bytes;
    std::memset(&changed[0], 0x77, changed.size());
    // The open handle sees the new bytes only because the same file is rewritten in place.
    dir.write("raw.img", changed);
    // 4,000 + 96 ends exactly at the window's 4,096 bytes, so the old byte 0xB2 comes back.
    EXPECT_EQ(*get_buffer(dev.get(), 1048576 + 4000, 96), static_cast<unsigned char>(bytes[1048576 + 4000]));
    EXPECT_EQ(*get_buffer(dev.get(), 100, 400), static_cast<unsigned char>(bytes[100]));
    // One byte more runs past the window and forces a new read, which brings the changed 0x77.
    EXPECT_EQ(*get_buffer(dev.get(), 1048576 + 4000, 97), 0x77);

    // Beyond the end of the device.
    EXPECT_EQ(get_buffer(dev.get(), bytes.size() - 100, 200), nullptr);
    EXPECT_EQ(get_buffer(dev.get(), bytes.size() + 4096, 1), nullptr);
    EXPECT_EQ(get_buffer(nullptr, 0, 1), nullptr);
}

TEST_F(FatLabelTest, HeadShortReadGivesNull)
{
    const std::string path = writeBytes(std::string(1000, 'x'));
    DeviceHandle dev = openDevice(path.c_str());
    ASSERT_TRUE(dev);
    // The request would end at 1,024 on a device of 1,000 bytes. It fails, but what was read stays
    // counted in headLength, so the last check can be served in full.
    EXPECT_EQ(get_buffer(dev.get(), 512, 512), nullptr);
    EXPECT_EQ(dev->headLength, 1000u);
    EXPECT_NE(get_buffer(dev.get(), 0, 1000), nullptr);
}

TEST_F(FatLabelTest, OpeningAndReleasing)
{
    EXPECT_EQ(open_dev((dir.path() + "/missing").c_str()), nullptr);
    EXPECT_EQ(open_dev(nullptr), nullptr);
    close_dev(nullptr);

    const std::string path = volume(fat12Floppy(), {labelEntry(kLabel)});
    // The number is kept outside the block so that the descriptor can be probed after the handle
    // is gone.
    int fd;
    {
        DeviceHandle dev = openDevice(path.c_str());
        ASSERT_TRUE(dev);
        fd = dev->fd;
        // Opening allocates no buffers; both pointers are null until something is read.
        EXPECT_EQ(dev->head, nullptr);
        EXPECT_EQ(dev->window, nullptr);
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
    }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);

    // With standard input closed the device gets descriptor 0, a valid one.
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    // open() returns the lowest free number, so the device now gets 0. Code that took 0 for a
    // failed open would refuse or leak it.
    close(0);
    device* dev = open_dev(path.c_str());
    // The value -2 marks a failed open, distinct from the -1 that getLabel() returns.
    const int got = dev ? dev->fd : -2;
    char* label = nullptr;
    const int rc = dev ? getLabel(dev, 0, &label) : -2;
    // The results are copied into locals and checked only after standard input is restored, so a
    // failing check does not leave the process without it. The text is taken before close_dev().
    const std::string text = label ? label : "";
    close_dev(dev);
    dup2(savedStdin, 0);
    close(savedStdin);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text, kLabel);
}

TEST_F(FatLabelTest, LogsItsEntry)
{
    const std::string log = dir.file("debug.log");
    ASSERT_TRUE(telmolog::open(log));
    // Five bytes are too few for a boot sector, so this also shows that a failing read adds no
    // line beyond the entry one.
    readLabel(writeBytes("short"));
    telmolog::close();
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(line.rfind("FatLabel.cpp:", 0), 0u) << line;
    EXPECT_NE(line.find(": getLabel"), std::string::npos) << line;
    EXPECT_FALSE(std::getline(in, line)) << "nothing else is logged";
}

namespace {

// Runs the program named by args[0] with its output discarded; true means it started, ended
// normally and returned 0. posix_spawn() does not search PATH, so a full path is needed. argv only
// borrows the strings, which the caller's args keep alive until the call is done.
bool runFormatter(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), nullptr);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads what the builder's putLe() writes, for n up to 4. Without the cast to unsigned char a byte
// such as 0xF8 would be sign-extended and set the upper bits of the result.
uint32_t le(const std::string& b, size_t at, unsigned n)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < n; i++)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

} // namespace

// Volumes made by dosfstools, where it is installed: the reader finds their
// labels, and the builder places the root directory where the formatter does
// for the same geometry.
TEST_F(FatLabelTest, CrossCheckWithMkfsFat)
{
    const char* mkfs = nullptr;
    for (const char* p : {"/usr/sbin/mkfs.fat", "/sbin/mkfs.fat"})
        if (access(p, X_OK) == 0) {
            mkfs = p;
            break;
        }
    if (!mkfs)
        GTEST_SKIP() << "mkfs.fat is not installed";

    struct Case {
        const char* bits;
        const char* kib;
        FatKind kind;
    };
    for (const Case& c : {Case{"12", "1440", FatKind::Fat12}, Case{"16", "20480", FatKind::Fat16},
                          Case{"32", "70000", FatKind::Fat32}}) {
        const std::string path = dir.file(std::string("mkfs") + c.bits + ".img");
        // The size is given in KiB, and -C makes the formatter create the file itself, so each
        // width has a file name of its own.
        ASSERT_TRUE(runFormatter({mkfs, "-C", "-F", c.bits, "-n", "TLM022", path, c.kib})) << c.bits;
        const LabelRead r = readLabel(path);
        EXPECT_EQ(r.rc, 0) << c.bits;
        EXPECT_EQ(r.label, kLabel) << c.bits;

        std::string boot(512, '\0');
        std::ifstream(path, std::ios::binary).read(&boot[0], 512);
        // The geometry is read from the formatter's boot sector and not computed by layout(), so
        // this checks the builder's offsets and not its FAT sizing.
        Geometry g;
        g.kind = c.kind;
        g.bytesPerSector = static_cast<uint16_t>(le(boot, 11, 2));
        g.sectorsPerCluster = static_cast<uint8_t>(le(boot, 13, 1));
        g.reservedSectors = static_cast<uint16_t>(le(boot, 14, 2));
        g.fatCount = static_cast<uint8_t>(le(boot, 16, 1));
        g.rootEntries = static_cast<uint16_t>(le(boot, 17, 2));
        // A zero in the 16-bit field means that the 32-bit one applies; the FAT size on the next
        // line follows the same rule.
        g.totalSectors = le(boot, 19, 2) ? le(boot, 19, 2) : le(boot, 32, 4);
        g.sectorsPerFat = le(boot, 22, 2) ? le(boot, 22, 2) : le(boot, 36, 4);
        // On FAT12 and FAT16 these bytes belong to the boot label, so the value is used only for
        // FAT32.
        g.rootCluster = le(boot, 44, 4);
        const Image mine(g);
        const uint64_t root = c.kind == FatKind::Fat32 ? mine.clusterOffset(g.rootCluster) : mine.rootDirOffset();
        std::string entry(32, '\0');
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(root));
        in.read(&entry[0], 32);
        // The formatter puts the label first in the root directory, so the 11 name bytes and the
        // attribute 0x08 must stand exactly at the computed offset.
        EXPECT_EQ(entry.substr(0, 12), kLabel + "\x08") << c.bits;
    }
}
