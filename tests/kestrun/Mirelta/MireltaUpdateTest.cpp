// The first external family's update through the stand-ins: image choice
// and checks, the String Out download per module, the reset after a fully
// good download, and the statuses the results map to.
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Mirelta/MireltaFWKDevice.h"

#include "tests/support/EnclosureImageBuilder.h"
#include "tests/support/EnclosureSimRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIBRARY = "libstorelib.so";
const char* const CTRL = "0x00000001";
const U32 CTRL_ID = 0x1;
const U16 DEVICE_ID = 0x40;

json enclosure(const json& page4, const json& settings = json::object())
{
    return {{"id", DEVICE_ID},
            {"scsiDevType", 0x0D},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "ZT4666"}, {"serial", "ZT46SN01"}}},
            {"diag", {{"4", page4}}},
            {"enclosure", settings}};
}

// Both modules are one version behind the A04 of the default image.
const json BOTH = {{"emm0", "A03"}, {"emm1", "A03"}};

// The payload of 600 bytes sets the number of download pieces: the image comes to 628 bytes and
// goes out as 256 + 256 + 116.
std::vector<uint8_t> image(const char* version = "A04") { return EnclosureImageBuilder().version(version).payloadOfSize(600).build(); }

// Counts journal lines that begin with the ten characters "string-out"; the comparison yields 0 or
// 1, which is added to the total.
size_t stringOuts(const std::vector<std::string>& journal)
{
    size_t n = 0;
    for (const std::string& line : journal)
        n += line.compare(0, 10, "string-out") == 0;
    return n;
}

}  // namespace

TEST(MireltaUpdate, ImageTable)
{
    struct Case {
        const char* name;
        int type;
        ImageSet files;
        // Tells only whether an image file was found. An image for the other model, or two images
        // at once, still gives 0 here and is refused by the later check.
        int populated;
        bool passes;
        unsigned status;
        // Expected for both modules alike. They follow the device status except where no image was
        // found (they stay at 15) or where the content is bad (device 1, modules 2).
        unsigned simStatus;
    } cases[] = {
        {"ZT4666 with its image", 80, {{"ZT4666_A04.bin", image()}}, 0, true, 0, 0},
        {"ZT4486 with its image", 83, {{"ZT4486_A04.bin", image()}}, 0, true, 0, 0},
        {"ZT4666 with the other model's image", 80, {{"ZT4486_A04.bin", image()}}, 0, false, 7, 7},
        {"ZT4486 with the other model's image", 83, {{"ZT4666_A04.bin", image()}}, 0, false, 7, 7},
        {"two images", 80, {{"ZT4666_A04.bin", image()}, {"ZT4486_A04.bin", image()}}, 0, false, 2, 2},
        {"no image", 80, {{"ZT4866.txt", image()}}, 9, false, 9, 15},
        {"bad checksum", 80, {{"ZT4666.bin", EnclosureImageBuilder().checksum(1).build()}}, 0, true, 1, 2},
        {"bad length", 80, {{"ZT4666.bin", EnclosureImageBuilder().declaredLength(7).build()}}, 0, true, 1, 2},
    };
    for (const Case& c : cases) {
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
        MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), c.type);
        auto images = loadEnclosureImages<MireltaFWKDevice>(rig, c.files);
        const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
        EXPECT_EQ(c.populated, run.populated) << c.name;
        EXPECT_EQ(c.passes, run.passed) << c.name;
        EXPECT_EQ(c.status, run.status) << c.name;
        EXPECT_EQ(c.simStatus, encl.getUpdateStatus_Sim(0)) << c.name;
        EXPECT_EQ(c.simStatus, encl.getUpdateStatus_Sim(1)) << c.name;
        // In this table a reboot is asked for only where the download took place; a refused image
        // must leave the enclosure as it was.
        EXPECT_EQ(c.status == 0, encl.getRebootRequired()) << c.name;
        // None of the refusals may send a command, including those found only when the update
        // itself starts.
        if (c.status != 0) {
            EXPECT_TRUE(rig.cdbsSent().empty()) << c.name;
        }
    }
}

TEST(MireltaUpdate, BothModulesThenOneResetAndTheNewVersions)
{
    const std::vector<uint8_t> bytes = image();
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 80);
    auto images = loadEnclosureImages<MireltaFWKDevice>(rig, {{"ZT4666_A04.bin", bytes}});
    const long t0 = rig.ticks();
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    // 430 ticks in all, and the same however many pieces are sent only if the waits stay as they
    // are: 10, then 310, then 110.
    EXPECT_EQ(10 + 310 + 110, rig.ticks() - t0);
    ASSERT_TRUE(run.passed);
    EXPECT_EQ("A04", encl.getImageVersion());
    EXPECT_EQ(0u, run.status);
    const std::vector<std::string> journal = rig.enclosureJournal();
    // Three pieces for each of the two modules and one reset at the end. The reset must come last,
    // after both downloads are complete.
    ASSERT_EQ(7u, journal.size());
    EXPECT_EQ(0u, journal[0].find("string-out type=0x1 offset=0 length=256"));
    // The third piece starts at 512 and carries the remaining 116 of the 628 bytes.
    EXPECT_EQ(0u, journal[2].find("string-out type=0x1 offset=512 length=116"));
    // The second present module gets its own download type, 0x32, and its offsets start again from
    // 0.
    EXPECT_EQ(0u, journal[3].find("string-out type=0x32 offset=0 length=256"));
    EXPECT_EQ(0u, journal[6].find("reset emm0=A04 emm1=A04 image="));
    // Six zero bytes are TEST UNIT READY: after the reset the enclosure is asked whether it is
    // ready again.
    EXPECT_EQ("000000000000", rig.cdbsSent().back());
    EXPECT_TRUE(rig.sleeper().sleeps().empty());

    // The stand-in now reports the new versions.
    MireltaFWKDevice again(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 80);
    EXPECT_EQ("A04", again.getFw_Sim_Initial(0));
    EXPECT_EQ("A04", again.getFw_Sim_Initial(1));
}

// The download type follows the order of the present modules and not their index: EMM-1 alone is
// sent with 0x1, the type EMM-0 has when both are there.
TEST(MireltaUpdate, OnlyTheSecondModuleTakesTheFirstDownloadSet)
{
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm1", "A03"}}));
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 80);
    auto images = loadEnclosureImages<MireltaFWKDevice>(rig, {{"ZT4666_A04.bin", image()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    EXPECT_EQ(0u, run.status);
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(1));
    const std::vector<std::string> journal = rig.enclosureJournal();
    EXPECT_EQ(3u, stringOuts(journal));
    EXPECT_EQ(0u, journal[0].find("string-out type=0x1 "));
    // The reset reports the new version for EMM-1 alone, as EMM-0 was never part of the download.
    EXPECT_EQ(0u, journal.back().find("reset emm1=A04 image="));
}

TEST(MireltaUpdate, FailedFirstModuleStillFlashesTheSecondButSendsNoReset)
{
    // The second String Out command fails; its REQUEST SENSE gives the code.
    json faults = json::array({{{"opcode", "0x1D"}, {"skipFirst", 1}, {"failFirst", 1}, {"scsiStatus", 2}}});
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH, {{"requestSense", {"70000400000000000000000044000000"}}}),
                        faults);
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 80);
    auto images = loadEnclosureImages<MireltaFWKDevice>(rig, {{"ZT4666_A04.bin", image()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    EXPECT_EQ(1u, run.status);
    // The sense bytes make the code 0x70044400, which has no status of its own and so becomes the
    // general failure status 1.
    EXPECT_EQ(1u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(1));
    // The second module did take its image, so a reboot is still needed even though no reset was
    // sent.
    EXPECT_TRUE(encl.getRebootRequired());
    const std::vector<std::string> journal = rig.enclosureJournal();
    EXPECT_EQ(4u, stringOuts(journal));  // one of the first module, three of the second
    // The second module keeps type 0x32 although the first one failed. Its last piece ends the
    // journal, which shows that no reset followed.
    EXPECT_EQ(0u, journal.back().find("string-out type=0x32 offset=512"));
    // TEST UNIT READY belongs to the reset, so without a reset it must not appear either.
    for (const std::string& cdb : rig.cdbsSent())
        EXPECT_NE("000000000000", cdb);
}

TEST(MireltaUpdate, EnclosureNotReadyAfterResetMarksEveryPresentModule)
{
    // The fault has no failFirst and so hits every TEST UNIT READY. The download and the reset go
    // through, and only the wait for the enclosure fails.
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm0", "A03"}}),
                        json::array({{{"opcode", "0x00"}, {"result", "0x800C"}}}));
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 80);
    auto images = loadEnclosureImages<MireltaFWKDevice>(rig, {{"ZT4666_A04.bin", image()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    EXPECT_EQ(8u, run.status);
    // 8 replaces the success of the download, since the module cannot be confirmed after the
    // reset; the absent EMM-1 keeps 7.
    EXPECT_EQ(8u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(1));
    EXPECT_TRUE(encl.getRebootRequired());
}

TEST(MireltaUpdate, ResultCodesToModuleStatuses)
{
    // Neighbouring codes can differ: 0x300000C gives 4, but 0x3000008 and 0x300000D give 1, where
    // the backplane family's table gives 4 for both. Codes outside the listed groups, such as
    // 0x70062900 and 0x8017, fall back to 1.
    struct Case {
        U32 result;
        unsigned status;
    } cases[] = {{0, 0},         {0x1000000, 2}, {0x1000002, 2}, {0x2000002, 3}, {0x2000003, 1},
                 {0x3000007, 4}, {0x3000008, 1}, {0x300000C, 4}, {0x300000D, 1}, {0x4000000, 4},
                 {0x70062900, 1}, {0x8017, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.status, MireltaFWKDevice::simStatusOf(c.result)) << std::hex << c.result;
}
