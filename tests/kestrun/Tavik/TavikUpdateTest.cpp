// The second external family's update through the stand-ins: the image
// checks, WRITE BUFFER pieces with their retries, the activation command and
// its status poll, the resets, and the versions read back.
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Tavik/TavikFWKDevice.h"

#include "tests/support/DriveImageBuilder.h"
#include "tests/support/EnclosureImageBuilder.h"
#include "tests/support/EnclosureSimRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIBRARY = "libstorelibir-2.so";
const char* const CTRL = "0x02000000";
const U32 CTRL_ID = 0x02000000;
const U16 DEVICE_ID = 0x1F;

json enclosure(const json& page4, const json& settings = json::object())
{
    return {{"id", DEVICE_ID},
            {"scsiDevType", 0x0D},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "ZT4866"}, {"serial", "ZT48SN01"}}},
            {"diag", {{"4", page4}}},
            {"enclosure", settings}};
}

const json BOTH = {{"emm0", "B01"}, {"emm1", "B01"}};

std::string digestOf(const std::vector<uint8_t>& bytes, size_t from, size_t n)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fnv1a64(bytes.data() + from, n)));
    return text;
}

std::string piece(const std::vector<uint8_t>& image, size_t offset, size_t length)
{
    return "wb buffer=0x2 offset=" + std::to_string(offset) + " length=" + std::to_string(length) +
           " digest=" + digestOf(image, offset, length);
}

const std::vector<uint8_t>& image40000()
{
    static const std::vector<uint8_t> image = tavikImage(40000, "B02");
    return image;
}

json writeBufferFault(const json& how)
{
    json fault = {{"opcode", "0x3B"}};
    fault.update(how);
    return json::array({fault});
}

}  // namespace

TEST(TavikUpdate, ImageChecks)
{
    const std::vector<uint8_t>& image = image40000();
    struct Case {
        const char* name;
        ImageSet files;
        int populated;
        unsigned status;
    } cases[] = {
        {"no image", {{"ZT46A.bin", image}}, 9, 9},
        {"two images", {{"ZT4801.bin", image}, {"zt4802.BIN", image}}, 0, 2},
    };
    for (const Case& c : cases) {
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
        auto images = loadEnclosureImages<TavikFWKDevice>(rig, c.files);
        const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
        EXPECT_EQ(c.populated, run.populated) << c.name;
        EXPECT_FALSE(run.passed) << c.name;
        EXPECT_EQ(c.status, run.status) << c.name;
        if (c.populated == 0) {
            EXPECT_EQ(c.status, encl.getUpdateStatus_Sim(0)) << c.name;
            EXPECT_EQ(c.status, encl.getUpdateStatus_Sim(1)) << c.name;
        }
        EXPECT_TRUE(rig.cdbsSent().empty()) << c.name;
    }
}

TEST(TavikUpdate, BothModulesFlashedResetAndReadBack)
{
    const std::vector<uint8_t>& image = image40000();
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
    auto images = loadEnclosureImages<TavikFWKDevice>(rig, {{"ZT4866_B02.bin", image}});
    const long t0 = rig.ticks();
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    const long spent = rig.ticks() - t0;
    ASSERT_TRUE(run.passed);
    EXPECT_EQ("B02", encl.getImageVersion());
    EXPECT_EQ(0u, run.status);
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(1));
    EXPECT_EQ("B02", encl.getFw_Sim_Initial(0));
    EXPECT_EQ("B02", encl.getFw_Sim_Initial(1));
    EXPECT_FALSE(encl.getRebootRequired());

    const std::vector<std::string> journal = {piece(image, 0, 16384),
                                              piece(image, 16384, 16384),
                                              piece(image, 32768, 7232),
                                              "reset emm0=B02 image=" + digestOf(image, 0, image.size()),
                                              "wb buffer=0xf2 offset=0 length=0 digest=" + digestOf(image, 0, 0),
                                              "reset emm1=B02"};
    EXPECT_EQ(journal, rig.enclosureJournal());
    const std::vector<std::string> cdbs = {
        "3b040200000000400000", "3b040200400000400000", "3b0402008000001c4000", "1d1000000500", "000000000000",
        STRING_IN_PAGE_READ,    "3b04f200000000000000", STRING_IN_PAGE_READ,    "1d1000000500", "000000000000",
        STRING_IN_PAGE_READ};
    EXPECT_EQ(cdbs, rig.cdbsSent());
    EXPECT_EQ(std::vector<unsigned>{1}, rig.sleeper().sleeps());
    // Two resets, each 3 s and one 1 s wait spun on processor time, and the
    // one-second poll sleep.
    EXPECT_EQ(10 + 2 * (310 + 110) + 100, spent);
}

TEST(TavikUpdate, SingleModuleInTheSecondSlotTakesTheImageItself)
{
    const std::vector<uint8_t>& image = image40000();
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm0", "    "}, {"emm1", "B01"}}));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 85);
    ASSERT_TRUE(encl.isSingleSecSlotEMM());
    auto images = loadEnclosureImages<TavikFWKDevice>(rig, {{"ZT4886.bin", image}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    EXPECT_EQ(0u, run.status);
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(1));
    const std::vector<std::string> journal = {piece(image, 0, 16384), piece(image, 16384, 16384),
                                              piece(image, 32768, 7232),
                                              "reset emm1=B02 image=" + digestOf(image, 0, image.size())};
    EXPECT_EQ(journal, rig.enclosureJournal());
    EXPECT_TRUE(rig.sleeper().sleeps().empty());
}

TEST(TavikUpdate, WriteBufferRetries)
{
    struct Case {
        const char* name;
        json fault;
        int status;
        std::vector<unsigned> sleeps;
        size_t sent;
    } cases[] = {
        {"busy throughout", {{"result", "0x8017"}}, 2, {3, 3, 3}, 4},
        {"retry throughout", {{"result", "0x8009"}}, 18, {3, 3, 3}, 4},
        {"write failed", {{"result", 46}}, 18, {}, 1},
        {"other code", {{"result", "0x800C"}}, 2, {}, 1},
        {"busy twice", {{"result", "0x8017"}, {"failFirst", 2}}, 0, {3, 3}, 4},
        {"bad SCSI status", {{"scsiStatus", 2}, {"sense", "70000500"}}, 2, {}, 1},
    };
    for (const Case& c : cases) {
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), writeBufferFault(c.fault));
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
        rig.clearJournals();
        const std::vector<uint8_t> image = tavikImage(20000, "B02");  // two pieces
        EXPECT_EQ(c.status, encl.writeBuffer(image.data(), static_cast<long>(image.size()), 0)) << c.name;
        EXPECT_EQ(static_cast<unsigned>(c.status), encl.getUpdateStatus()) << c.name;
        EXPECT_EQ(c.sleeps, rig.sleeper().sleeps()) << c.name;
        EXPECT_EQ(c.sent, rig.cdbsSent().size()) << c.name;
    }
}

TEST(TavikUpdate, FirstModuleFailingAbortsTheSecond)
{
    const std::vector<uint8_t>& image = image40000();
    {
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), writeBufferFault({{"result", 46}}));
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
        auto images = loadEnclosureImages<TavikFWKDevice>(rig, {{"ZT4866.bin", image}});
        const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
        // The closing comparison turns every module still at its old version to 3.
        EXPECT_EQ(3u, run.status);
        EXPECT_EQ(3u, encl.getUpdateStatus_Sim(0));
        EXPECT_EQ(3u, encl.getUpdateStatus_Sim(1));
        EXPECT_EQ(std::vector<std::string>{"3b040200000000400000"}, rig.cdbsSent());
    }

    // An absent second module stays absent.
    EnclosureSimRig single(LIBRARY, CTRL, enclosure({{"emm0", "B01"}}), writeBufferFault({{"result", 46}}));
    TavikFWKDevice one(CTRL_ID, DEVICE_ID, 1, single.talker(), 84);
    auto more = loadEnclosureImages<TavikFWKDevice>(single, {{"ZT4866.bin", image}});
    runEnclosureUpdate(single, one, more.get());
    EXPECT_EQ(3u, one.getUpdateStatus_Sim(0));
    EXPECT_EQ(7u, one.getUpdateStatus_Sim(1));
}

TEST(TavikUpdate, DownloadStatusIsPolledSecondApart)
{
    struct Case {
        json activation;
        std::vector<unsigned> sleeps;
    } cases[] = {
        {{0, 3, 7}, {1, 1, 1}},
        {{0}, std::vector<unsigned>(60, 1)},
    };
    for (const Case& c : cases) {
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH, {{"activation", c.activation}}));
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
        auto images = loadEnclosureImages<TavikFWKDevice>(rig, {{"ZT4866.bin", image40000()}});
        const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
        EXPECT_EQ(c.sleeps, rig.sleeper().sleeps());
        // A status that never reaches 7 still ends in the reset.
        EXPECT_EQ("reset emm1=B02", rig.enclosureJournal().back());
        EXPECT_EQ(0u, run.status);
    }
}

TEST(TavikUpdate, VersionsReadBackDecide)
{
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH, {{"stuck", {"emm1"}}}));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
    auto images = loadEnclosureImages<TavikFWKDevice>(rig, {{"ZT4866.bin", image40000()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    EXPECT_EQ(3u, run.status);
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(3u, encl.getUpdateStatus_Sim(1));
    EXPECT_EQ("B01", encl.getFw_Sim_Initial(1));
}

TEST(TavikUpdate, EnclosureNotReadyAfterResetIsATimeout)
{
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm0", "B01"}}),
                        json::array({{{"opcode", "0x00"}, {"result", "0x800C"}}}));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
    auto images = loadEnclosureImages<TavikFWKDevice>(rig, {{"ZT4866.bin", image40000()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, encl, images.get());
    EXPECT_EQ(8u, run.status);
    EXPECT_EQ(0u, encl.getUpdateStatus_Sim(0));
}

TEST(TavikUpdate, ImagePastTheCdbOffsetFieldIsRefusedBeforeSending)
{
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 84);
    rig.clearJournals();
    const std::vector<uint8_t> image(0x1000001, 0x11);
    EXPECT_EQ(2, encl.writeBuffer(image.data(), static_cast<long>(image.size()), 0));
    EXPECT_TRUE(rig.cdbsSent().empty());
}
