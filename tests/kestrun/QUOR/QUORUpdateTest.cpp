// The RAID controller family's update operations against simulated
// controllers: image parse and checks, then the flash of every image, with
// the journal showing what reached the library and that nothing follows a
// failed check.
#include "kestrun/QUOR/QUORFWKDevice.h"
#include "kestrun/Common/ImageFiles.h"

#include "tests/support/ControllerSimRig.h"
#include "tests/support/RaidImageBuilder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

const std::string RAID_LIB = "libstorelib.so";
// The explicit length keeps the embedded zero bytes, where a plain literal would end at the first:
// 11 characters and a zero, then 29 characters and a zero, make 42.
const std::string TAGS("PACKAGE=1.0\0Flashable=1000:0060:1028:1F0A\0", 42);

// The level is a parameter because the number of images a controller accepts depends on it, as the
// level 5 test shows.
json raidController(const std::string& level = "12.10.0-0025")
{
    return {{"id", 0},
            {"info",
             {{"vendorId", "0x1000"}, {"deviceId", "0x60"}, {"subVendorId", "0x1028"}, {"subDeviceId", "0x1F0A"},
              {"productName", "RAID Adapter"}, {"packageVersion", level}}},
            {"pci", {{"bus", 16}}}};
}

// A simulated RAID controller with an image directory, driven through the
// family's operations in the order the update run calls them.
struct RaidUpdateRig {
    ControllerSimRig sim;
    std::vector<std::vector<uint8_t>> written;

    // Faults come first because most tests that deviate from the defaults change only them; the
    // level 5 test has to pass an empty array to reach the controller argument.
    explicit RaidUpdateRig(const json& faults = json::array(), const json& ctrl = raidController())
        : sim(RAID_LIB, ctrl, faults)
    {
    }

    // Must run before load(), which reads the directory these files are written to.
    void image(const std::string& name, const RaidImageBuilder& builder)
    {
        sim.package().tempDir().write("images/" + name, builder.text());
    }

    // The caller owns the returned files and must keep them alive through the update and through
    // any later comparison with the image buffers.
    std::unique_ptr<ImageFiles> load()
    {
        std::unique_ptr<ImageFiles> files(new ImageFiles(sim.package().tempDir().file("images")));
        // A template object is enough to collect the images, so loading adds no controller
        // commands to the journal.
        QUORFWKDevice family;
        EXPECT_EQ(0, family.getFWImageFiles(files.get()));
        return files;
    }

    // The journal also holds the information reads made by each constructor, so flashes are picked
    // out as command 3 of type 1.
    std::vector<SimCall> flashes() const
    {
        std::vector<SimCall> out;
        for (const SimCall& call : sim.controllerCommands())
            if (call.is(1, 3))
                out.push_back(call);
        return out;
    }
};

struct Outcome {
    // The -1 defaults match no expected result, so a step that left its field unset would show up
    // as a failure.
    int populate = -1;
    bool dep = false;
    int status = -1;
    bool reboot = false;
    std::string version, pciIds;
};

// populateFileVersion, depCheck, updateDevice, each only after the previous
// one passed, as the update run does.
Outcome runUpdate(QUORFWKDevice& ctrl, ImageFiles* files)
{
    Outcome o;
    o.populate = ctrl.populateFileVersion(files);
    // Version and PCI ids are taken even when populateFileVersion fails, because an image without
    // the Flashable= tag still yields its version.
    o.version = ctrl.getImageVersion();
    o.pciIds = ctrl.getImagePCIid();
    // Both 0 and 15 let the run go on. 15 does not prove the image good: one without a usable
    // header also returns 15 and is turned down by depCheck.
    if (o.populate == 0 || o.populate == 15) {
        o.dep = ctrl.depCheck();
        // The return value is not needed, as the result is read back through getUpdateStatus
        // below.
        if (o.dep)
            ctrl.updateDevice(files);
    }
    // Read last, so it holds the result of whichever step ended the run.
    o.status = static_cast<int>(ctrl.getUpdateStatus());
    o.reboot = ctrl.getRebootRequired();
    return o;
}

std::vector<uint8_t> bytesOf(const ImageFile* image)
{
    return std::vector<uint8_t>(image->getBuffer(), image->getBuffer() + image->getSize());
}

}  // namespace

TEST(QUORImageChecks, TableOfImagesAgainstOneController)
{
    const long P = RaidImageBuilder::PAGE;
    // Wrap row: header position 0xFF80 plus offset 0xFFFFFF00 is 0x10000FE80, which cut to 32 bits
    // is 0xFE80, exactly where TAGS is placed. A 32-bit sum would find valid tags there, so the
    // expected 2 proves that the offset is rejected.
    struct Case {
        const char* what;
        // A header counts only at the accepted positions and with a known check word; 2108 also
        // needs the name APP. A rejected candidate does not end the search: with 2108 and BOOT at
        // 0, the DOB2 header at 0x20 is still used. A check word alone is not enough either, as
        // the row with just 40 bytes left after 0x1FF80 shows.
        RaidImageBuilder image;
        // A missing tag or an environment outside the file gives 2 at once, while a missing header
        // or unusable PCI ids give 15 and fail later in depCheck.
        int populate;
        bool dep;
        // 0 means flashed, 2 an image that cannot be used, and 7 well-formed PCI ids that belong
        // to another controller. Ids that are too short, such as 1000:0060:1028 or a last group
        // cut to 1F0, give 2 and not 7.
        int status;
        // Values are limited to 11 characters, so 12.10.2-0004-extra becomes 12.10.2-000, and
        // surrounding blanks are dropped, so " 13.0 " becomes 13.0.
        const char* version;
    } cases[] = {
        {"valid, DOB2 at 0", RaidImageBuilder(), 15, true, 0, "12.10.2-04"},
        {"1078 at 0x20", RaidImageBuilder().checkWord("1078").headerAt(0x20), 15, true, 0, "12.10.2-04"},
        {"2108 APP at 0xFF80 of page 2, environment from the header",
         RaidImageBuilder().checkWord("2108").headerAt(P + 0xFF80).environmentOffset(0x40), 15, true, 0, "12.10.2-04"},
        {"2108 at 0x1FF80", RaidImageBuilder().checkWord("2108").headerAt(0x1FF80), 15, true, 0, "12.10.2-04"},
        {"2108 not APP skipped, DOB2 at 0x20 taken",
         RaidImageBuilder().headerAt(0x20).patch(0, "2108").patch(16, "BOOT"), 15, true, 0, "12.10.2-04"},
        {"2108 not APP only: no header", RaidImageBuilder().checkWord("2108").name("BOOT"), 15, false, 2, ""},
        {"unknown check word: no header", RaidImageBuilder().checkWord("XXXX"), 15, false, 2, ""},
        {"header off the four places", RaidImageBuilder().headerAt(0x10), 15, false, 2, ""},
        {"header cut by the end of file", RaidImageBuilder().checkWord("").size(0x1FF80 + 40).patch(0x1FF80, "DOB2"),
         15, false, 2, ""},
        {"no PACKAGE=", RaidImageBuilder().noVersionTag(), 2, false, 2, ""},
        {"no Flashable=, version kept", RaidImageBuilder().noPciIdTag(), 2, false, 2, "12.10.2-04"},
        {"environment past the end",
         RaidImageBuilder().environmentOffset(0x7FFFFFF0).environment("").patch(0x100, TAGS), 2, false, 2, ""},
        {"environment offset that would wrap",
         RaidImageBuilder().headerAt(0xFF80).environmentOffset(0xFFFFFF00).environment("").patch(0xFE80, TAGS), 2,
         false, 2, ""},
        {"tags before the environment do not count",
         RaidImageBuilder().environmentOffset(0x200).patch(0x100, std::string("PACKAGE=1.0\0Flashable=x", 23))
             .environment("garbage"),
         2, false, 2, ""},
        {"version cut at 11", RaidImageBuilder().version("12.10.2-0004-extra"), 15, true, 0, "12.10.2-000"},
        {"first PACKAGE= wins",
         RaidImageBuilder().environment(std::string("PACKAGE= 13.0 \0PACKAGE=14.0\0Flashable=1000:0060:1028:1F0A", 57)),
         15, true, 0, "13.0"},
        {"PCI ids short", RaidImageBuilder().pciIds("1000:0060:1028"), 15, false, 2, "12.10.2-04"},
        {"PCI ids cut by the end of file",
         RaidImageBuilder().environment("PACKAGE=12.10.2-04 Flashable=1000:0060:1028:1F0").size(0), 15, false, 2,
         "12.10.2-04"},
        {"other separators", RaidImageBuilder().pciIds("1000-0060.1028 1f0a"), 15, true, 0, "12.10.2-04"},
        {"vendor differs", RaidImageBuilder().pciIds("1001:0060:1028:1F0A"), 15, false, 7, "12.10.2-04"},
        {"device differs", RaidImageBuilder().pciIds("1000:0061:1028:1F0A"), 15, false, 7, "12.10.2-04"},
        {"subsystem vendor differs", RaidImageBuilder().pciIds("1000:0060:1029:1F0A"), 15, false, 7, "12.10.2-04"},
        {"subsystem device differs", RaidImageBuilder().pciIds("1000:0060:1028:1F0B"), 15, false, 7, "12.10.2-04"},
        {"subsystem ids swapped", RaidImageBuilder().pciIds("1000:0060:1F0A:1028"), 15, false, 7, "12.10.2-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each row keeps images, journal and controller state from leaking into the
        // next one.
        RaidUpdateRig rig;
        rig.image("FW_A1.rom", c.image);
        std::unique_ptr<ImageFiles> files = rig.load();
        QUORFWKDevice ctrl(0, 0, rig.sim.talker());
        Outcome o = runUpdate(ctrl, files.get());
        EXPECT_EQ(c.populate, o.populate);
        EXPECT_EQ(c.dep, o.dep);
        EXPECT_EQ(c.status, o.status);
        EXPECT_EQ(c.version, o.version);
        // A reboot is asked for exactly when the flash succeeded.
        EXPECT_EQ(c.status == 0, o.reboot);

        std::vector<SimCall> flashes = rig.flashes();
        if (c.status != 0) {
            EXPECT_TRUE(flashes.empty()) << "nothing is sent after a failed check";
            continue;
        }
        // Has to be an ASSERT, since the checks below index the first element.
        ASSERT_EQ(1u, flashes.size());
        const std::vector<uint8_t> sent = bytesOf(files->getImage("FW_A1.rom"));
        // Size and digest together show that the whole image was sent unchanged, and not just that
        // some flash took place.
        EXPECT_EQ(sent.size(), flashes[0].dataSize);
        EXPECT_EQ(0u, flashes[0].byte16) << "firmware flash type";
        EXPECT_EQ(0u, flashes[0].ctrlId);
        EXPECT_EQ(0xFFFEu, flashes[0].deviceId);
        EXPECT_EQ(simDigestOf(sent), flashes[0].digest);
    }
}

TEST(QUORImageChecks, NoImageOrNoFiles)
{
    RaidUpdateRig rig;
    // The content is a valid image, so it is the file name alone that keeps it from being
    // collected.
    rig.image("notes.txt", RaidImageBuilder());
    // Built by hand because load() expects getFWImageFiles to return 0, while 9 is wanted here.
    std::unique_ptr<ImageFiles> files(new ImageFiles(rig.sim.package().tempDir().file("images")));
    QUORFWKDevice family;
    EXPECT_EQ(9, family.getFWImageFiles(files.get()));
    QUORFWKDevice ctrl(0, 0, rig.sim.talker());
    EXPECT_EQ(9, ctrl.populateFileVersion(files.get()));
    EXPECT_EQ(9u, ctrl.getUpdateStatus());
    // A second controller is used so that the status 9 left on the first cannot be what these
    // calls return.
    QUORFWKDevice other(0, 0, rig.sim.talker());
    EXPECT_EQ(9, other.populateFileVersion(nullptr));
    EXPECT_EQ(9, other.updateDevice(nullptr));
    EXPECT_TRUE(rig.flashes().empty());
}

TEST(QUORImageChecks, VersionFromTheFirstImageEndingInOne)
{
    // Two images with different versions show which file supplied the version; fw_a1 wins although
    // fw_b is written first.
    RaidUpdateRig rig;
    rig.image("fw_b.rom", RaidImageBuilder().version("B-VERSION"));
    rig.image("fw_a1.rom", RaidImageBuilder().version("A1-VERSION"));
    std::unique_ptr<ImageFiles> files = rig.load();
    QUORFWKDevice ctrl(0, 0, rig.sim.talker());
    EXPECT_EQ(15, ctrl.populateFileVersion(files.get()));
    EXPECT_EQ("A1-VERSION", ctrl.getImageVersion());

    // With no image name ending in 1, the remaining image supplies the version instead of the call
    // failing.
    RaidUpdateRig only;
    only.image("fw_b.rom", RaidImageBuilder().version("B-VERSION"));
    std::unique_ptr<ImageFiles> bFiles = only.load();
    QUORFWKDevice bCtrl(0, 0, only.sim.talker());
    EXPECT_EQ(15, bCtrl.populateFileVersion(bFiles.get()));
    EXPECT_EQ("B-VERSION", bCtrl.getImageVersion());
}

TEST(QUORImageChecks, ControllerWhoseInformationFailedReportsItsStatus)
{
    // Failing command 0 leaves the controller at status 1 from construction on;
    // populateFileVersion hands that status back although the image itself is good.
    json fault = {{"library", RAID_LIB}, {"cmdType", 1}, {"cmd", 0}, {"result", "0x8001"}};
    RaidUpdateRig rig(json::array({fault}));
    rig.image("FW_A1.rom", RaidImageBuilder());
    std::unique_ptr<ImageFiles> files = rig.load();
    QUORFWKDevice ctrl(0, 0, rig.sim.talker());
    EXPECT_EQ(1, ctrl.populateFileVersion(files.get()));
}

TEST(QUORImageChecks, LevelFiveTakesExactlyOneImage)
{
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        // The level starting with 5 triggers the rule; at the default 12.10.0-0025 the flash tests
        // send two and three images.
        RaidUpdateRig rig(json::array(), raidController("5.1.1-0040"));
        rig.image("FW_A1.rom", RaidImageBuilder());
        if (count == 2)
            rig.image("FW_B.rom", RaidImageBuilder().fill(1));
        std::unique_ptr<ImageFiles> files = rig.load();
        QUORFWKDevice ctrl(0, 0, rig.sim.talker());
        Outcome o = runUpdate(ctrl, files.get());
        // The second image is refused in depCheck, so the run ends with status 2 and not even the
        // first image is flashed.
        EXPECT_EQ(count == 1, o.dep);
        EXPECT_EQ(count == 1 ? 0 : 2, o.status);
        EXPECT_EQ(count == 1 ? 1u : 0u, rig.flashes().size());
    }
}

TEST(QUORFlash, EveryImageInLoadOrder)
{
    RaidUpdateRig rig;
    rig.image("fw_a1.rom", RaidImageBuilder());
    // Different fill and size give the two images different digests, so swapped or repeated
    // flashes would be noticed.
    rig.image("fw_b.rom", RaidImageBuilder().fill(0xAA).size(0x800));
    std::unique_ptr<ImageFiles> files = rig.load();
    QUORFWKDevice ctrl(0, 0, rig.sim.talker());
    Outcome o = runUpdate(ctrl, files.get());
    EXPECT_EQ(0, o.status);
    EXPECT_TRUE(o.reboot);

    // The expected order is taken from the loaded list itself, so the test does not depend on the
    // order in which the directory is read.
    const std::vector<ImageFile*>& loaded = *files->getImageVector();
    std::vector<SimCall> flashes = rig.flashes();
    ASSERT_EQ(2u, loaded.size());
    ASSERT_EQ(2u, flashes.size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(static_cast<uint32_t>(loaded[i]->getSize()), flashes[i].dataSize);
        EXPECT_EQ(simDigestOf(bytesOf(loaded[i])), flashes[i].digest);
        EXPECT_EQ(0u, flashes[i].byte16);
    }
}

TEST(QUORFlash, LibraryResultsAndTheImagesLeftUnflashed)
{
    // The status depends on the library result: 0x800F, 0x8014 and 0x8010 give 2, while 0x800E,
    // 0x8015 and 0x1 give 1. The reboot flag depends on progress instead, and is set once at least
    // one image has gone through.
    struct Case {
        const char* result;
        unsigned skip;  // flashes that go through before the failing one
        int status;
        bool reboot;
    } cases[] = {
        {"0x800F", 0, 2, false}, {"0x8014", 0, 2, false}, {"0x800E", 0, 1, false},
        {"0x8015", 0, 1, false}, {"0x8010", 1, 2, true},  {"0x1", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.result) + " after " + std::to_string(c.skip));
        // With skipFirst 1 the first flash passes and the second fails. The third image is never
        // sent, which leaves two recorded flashes.
        json fault = {{"library", RAID_LIB}, {"cmdType", 1}, {"cmd", 3}, {"result", c.result}, {"skipFirst", c.skip}};
        RaidUpdateRig rig(json::array({fault}));
        rig.image("fw_a1.rom", RaidImageBuilder());
        rig.image("fw_b.rom", RaidImageBuilder().fill(1));
        rig.image("fw_c.rom", RaidImageBuilder().fill(2));
        std::unique_ptr<ImageFiles> files = rig.load();
        QUORFWKDevice ctrl(0, 0, rig.sim.talker());
        Outcome o = runUpdate(ctrl, files.get());
        EXPECT_EQ(c.status, o.status);
        EXPECT_EQ(c.reboot, o.reboot);
        std::vector<SimCall> flashes = rig.flashes();
        ASSERT_EQ(c.skip + 1, flashes.size()) << "the flash stops at the failing image";
        // The failing flash is the last one recorded. Base 0 lets strtoul accept the 0x prefix, so
        // "0x8010" becomes 32784.
        EXPECT_EQ(std::strtoul(c.result, nullptr, 0), flashes.back().result);
    }
}

TEST(QUORFlash, FlashedControllerReportsTheNewVersion)
{
    RaidUpdateRig rig;
    rig.image("FW_A1.rom", RaidImageBuilder().version("12.10.2-04"));
    std::unique_ptr<ImageFiles> files = rig.load();
    {
        // The inner block ends this device's life before the next one is built, so the new version
        // can only come from the simulated controller in the rig.
        QUORFWKDevice ctrl(0, 0, rig.sim.talker());
        EXPECT_EQ("12.10.0-0025", ctrl.getFirmwareLevel());
        EXPECT_EQ(15, ctrl.populateFileVersion(files.get()));
        ASSERT_TRUE(ctrl.depCheck());
        EXPECT_TRUE(ctrl.isOutOfDate());
        EXPECT_EQ(0, ctrl.updateDevice(files.get()));
    }
    // The firmware level is read during construction, so a new object is needed to see the flashed
    // version.
    QUORFWKDevice after(0, 0, rig.sim.talker());
    EXPECT_EQ("12.10.2-04", after.getFirmwareLevel());
    EXPECT_EQ(15, after.populateFileVersion(files.get()));
    EXPECT_FALSE(after.isOutOfDate());
}

TEST(QUORImageValue, TagSearchStaysInsideTheBlock)
{
    QUORFWKDevice family;
    std::string value = "unchanged";
    // 24 bytes with the tag at offsets 7 to 14. The partial PACK before it must not count as a
    // match, and the explicit length keeps the zero byte inside the block.
    const std::string block("xxPACKxPACKAGE=  7.1 \0zz", 24);
    EXPECT_TRUE(family.getFWImageValue(value, "PACKAGE=", 11, static_cast<long>(block.size()), block.data()));
    EXPECT_EQ("7.1", value);
    // 17 bytes hold the tag and two blanks, so the tag is found but its value is empty. The 7.1
    // lying just past the limit must not be read.
    EXPECT_TRUE(family.getFWImageValue(value, "PACKAGE=", 11, 17, block.data()));
    EXPECT_EQ("", value) << "nothing behind the tag inside the block";
    value = "unchanged";
    // 14 bytes cut off the tag's last character, so there is no match. Unlike the empty value
    // above, a failed search leaves the output string as it was.
    EXPECT_FALSE(family.getFWImageValue(value, "PACKAGE=", 11, 14, block.data()));
    EXPECT_FALSE(family.getFWImageValue(value, "PACKAGE=", 11, 0, block.data()));
    EXPECT_FALSE(family.getFWImageValue(value, "PACKAGE=", 11, 24, nullptr));
    EXPECT_EQ("unchanged", value);
}
