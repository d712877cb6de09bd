// The internal backplane's update through the stand-ins: one image for both
// modules, the drive bay and the backplane each in its download mode, the
// version check after the backplane, and the statuses the results map to.
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/KVSASBP/KVSASBPFWKDevice.h"

#include "tests/support/EnclosureImageBuilder.h"
#include "tests/support/EnclosureSimRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIBRARY = "libstorelibir.so";
const char* const CTRL = "0x01000002";
const U32 CTRL_ID = 0x01000002;
const U16 DEVICE_ID = 0x30;

// settings steers how the simulated enclosure behaves during an update, such as the versions it
// reports after flashing; the default leaves it empty.
json backplane(const json& page4, const json& settings = json::object())
{
    return {{"id", DEVICE_ID}, {"scsiDevType", 0x0D}, {"diag", {{"4", page4}}}, {"enclosure", settings}};
}

// The backplane is already at the image's 1.05 and the drive bay is one step behind, so the drive
// bay is the module whose version has to move.
const json OLD_BOTH = {{"backplane", "1.05"}, {"driveBay", "1.04"}};
// Versions the enclosure reports once flashed. They must equal the version in image(), or the
// check after the backplane would find a difference.
const json FLASHED = {{"flashed", {{"backplane", "1.05"}, {"driveBay", "1.05"}}}};

std::vector<uint8_t> image() { return EnclosureImageBuilder().version("1.05").build(); }

}  // namespace

TEST(KVSASBPUpdate, ImageTable)
{
    struct Case {
        const char* name;
        ImageSet files;
        // Result of looking for the image: 0 when a usable file was found, 9 when the name is
        // wrong or the file is too short, as with 12 bytes.
        int populated;
        // Checksum and declared length are not judged at this stage: both bad images still pass
        // here and fail later, in the update itself.
        bool passes;
        unsigned status;
        // Stays at its initial 15 when no image was found, but becomes 2 when the update rejects
        // the image's content.
        unsigned backplaneSim;
    } cases[] = {
        {"valid", {{"bpflsh.bin", image()}}, 0, true, 0, 0},
        {"other name", {{"bpflsh2.bin", image()}}, 9, false, 9, 15},
        {"12 bytes", {{"bpflsh.bin", std::vector<uint8_t>(12, 0x31)}}, 9, false, 9, 15},
        {"bad checksum", {{"bpflsh.bin", EnclosureImageBuilder().checksum(5).build()}}, 0, true, 1, 2},
        {"bad length", {{"bpflsh.bin", EnclosureImageBuilder().declaredLength(1).build()}}, 0, true, 1, 2},
    };
    for (const Case& c : cases) {
        EnclosureSimRig rig(LIBRARY, CTRL, backplane(OLD_BOTH, FLASHED));
        KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
        auto images = loadEnclosureImages<KVSASBPFWKDevice>(rig, c.files);
        const EnclosureUpdate run = runEnclosureUpdate(rig, bp, images.get());
        EXPECT_EQ(c.populated, run.populated) << c.name;
        EXPECT_EQ(c.passes, run.passed) << c.name;
        EXPECT_EQ(c.status, run.status) << c.name;
        EXPECT_EQ(c.backplaneSim, bp.getUpdateStatus_Sim(1)) << c.name;
        // A rejected image must stop the update before the first command reaches the enclosure.
        // The constructor's own page read is no longer in the list at this point.
        if (c.status != 0) {
            EXPECT_TRUE(rig.cdbsSent().empty()) << c.name;
        }
    }
}

TEST(KVSASBPUpdate, DriveBayThenBackplaneThenVersionCheck)
{
    EnclosureSimRig rig(LIBRARY, CTRL, backplane(OLD_BOTH, FLASHED));
    KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
    auto images = loadEnclosureImages<KVSASBPFWKDevice>(rig, {{"bpflsh.bin", image()}});
    const long t0 = rig.ticks();
    const EnclosureUpdate run = runEnclosureUpdate(rig, bp, images.get());
    // Each module: 5 s after entering and after leaving download mode.
    EXPECT_EQ(10 + 4 * 510, rig.ticks() - t0);
    EXPECT_TRUE(run.outOfDate);
    EXPECT_EQ("1.05", bp.getImageVersion());
    EXPECT_EQ(0u, run.status);
    EXPECT_EQ(0u, bp.getUpdateStatus_Sim(0));
    EXPECT_EQ(0u, bp.getUpdateStatus_Sim(1));
    const std::vector<std::string> journal = rig.enclosureJournal();
    // Five entries for each module: entering download mode, three sector pieces, and leaving it.
    // The drive bay takes indexes 0 to 4 and the backplane 5 to 9.
    ASSERT_EQ(10u, journal.size());
    // Entering and leaving use different module numbers: 5 and 6 for the drive bay, 2 and 3 for
    // the backplane.
    EXPECT_EQ("enter module=5", journal[0]);
    EXPECT_EQ(0u, journal[1].find("sector type=0x4 sector=16 length=64"));
    EXPECT_EQ("exit module=6", journal[4]);
    EXPECT_EQ("enter module=2", journal[5]);
    // The last piece carries what remains of the image, here 2 bytes in sector 18, where the first
    // piece had 64 bytes in sector 16.
    EXPECT_EQ(0u, journal[8].find("sector type=0x1 sector=18 length=2"));
    EXPECT_EQ("exit module=3", journal[9]);
    // The final command is the read of page 4 for the version check, so it has to come after the
    // backplane has left download mode.
    EXPECT_EQ("1c0104008000", rig.cdbsSent().back());
    EXPECT_FALSE(bp.getRebootRequired());
    // The waits show up in the tick count but not in the sleeper, so this path must not sleep
    // through the rig's sleeper.
    EXPECT_TRUE(rig.sleeper().sleeps().empty());
}

// Every download succeeds here; only the versions reported afterwards differ from the image's
// 1.05. A module missing from flashed keeps its old version, so the drive bay stays at 1.04 in the
// first and third rows.
TEST(KVSASBPUpdate, VersionCheckOutcomes)
{
    struct Case {
        const char* name;
        json flashed;
        // 14 marks a module whose version differs after flashing. In the first row the backplane
        // does report 1.05, yet it stays at 15, because the drive bay's difference keeps it from
        // being marked as updated.
        unsigned device, driveBay, backplane;
    } cases[] = {
        {"drive bay did not take it", {{"backplane", "1.05"}}, 1, 14, 15},
        {"backplane did not take it", {{"driveBay", "1.05"}, {"backplane", "1.04"}}, 1, 0, 14},
        {"neither", {{"backplane", "1.04"}}, 1, 14, 14},
    };
    for (const Case& c : cases) {
        EnclosureSimRig rig(LIBRARY, CTRL, backplane(OLD_BOTH, {{"flashed", c.flashed}}));
        KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
        auto images = loadEnclosureImages<KVSASBPFWKDevice>(rig, {{"bpflsh.bin", image()}});
        const EnclosureUpdate run = runEnclosureUpdate(rig, bp, images.get());
        EXPECT_EQ(c.device, run.status) << c.name;
        EXPECT_EQ(c.driveBay, bp.getUpdateStatus_Sim(0)) << c.name;
        EXPECT_EQ(c.backplane, bp.getUpdateStatus_Sim(1)) << c.name;
    }
}

TEST(KVSASBPUpdate, FailedDriveBayStillFlashesTheBackplane)
{
    // The drive bay's first sector piece fails (second String Out command).
    json faults = json::array({{{"opcode", "0x1D"}, {"skipFirst", 1}, {"failFirst", 1}, {"scsiStatus", 2}}});
    json settings = FLASHED;
    settings["requestSense"] = {"", "", "70000400000000000000000044000000"};
    EnclosureSimRig rig(LIBRARY, CTRL, backplane(OLD_BOTH, settings), faults);
    KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
    auto images = loadEnclosureImages<KVSASBPFWKDevice>(rig, {{"bpflsh.bin", image()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, bp, images.get());
    EXPECT_EQ(1u, run.status);
    // Bytes 0, 2, 12 and 13 of the sense data are 70, 04, 44 and 00, which make the code
    // 0x70044400. It belongs to none of the groups with a status of their own, so the module gets
    // the general failure status 1.
    EXPECT_EQ(1u, bp.getUpdateStatus_Sim(0));
    // The drive bay never left download mode and kept 1.04: the backplane's
    // check reports the drive bay different, which leaves the failed drive
    // bay at 1 and the backplane at its status before the update.
    EXPECT_EQ(15u, bp.getUpdateStatus_Sim(1));
    const std::vector<std::string> journal = rig.enclosureJournal();
    EXPECT_EQ("enter module=5", journal[0]);
    // The backplane's entry follows directly: the failed piece left no journal line, and no exit
    // was sent for the drive bay.
    EXPECT_EQ("enter module=2", journal[1]);
    EXPECT_EQ("exit module=3", journal.back());
}

// The backplane's own result table, fed through the sense code of a failed
// drive-bay transfer (REQUEST SENSE bytes 0, 2, 12 and 13 make the code); it
// is wider than the first external family's in the 0x3000008..0x300000D rows.
TEST(KVSASBPUpdate, DriveBayResultCodes)
{
    // Codes that differ only in the last byte can map differently, so the rows include the
    // neighbours: 0x02000002 gives 3 but 0x02000003 gives 1, and 0x03000005 gives 4 but 0x03000006
    // gives 1.
    const struct {
        U32 code;
        unsigned driveBay;
    } rows[] = {
        {0x01000000, 2}, {0x01000002, 2}, {0x02000000, 3}, {0x02000002, 3}, {0x02000003, 1}, {0x03000000, 4},
        {0x03000004, 4}, {0x03000005, 4}, {0x03000006, 1}, {0x03000007, 4}, {0x03000008, 4}, {0x03000009, 4},
        {0x0300000A, 4}, {0x0300000B, 4}, {0x0300000D, 4}, {0x0300000E, 1}, {0x03000011, 1}, {0x04000000, 4},
        {0x04000001, 1},
    };
    for (const auto& row : rows) {
        std::vector<uint8_t> sense(18, 0);
        // Takes the code apart in the way the device puts it together. 0x0300000D becomes byte 0 =
        // 03, bytes 2 and 12 = 00 and byte 13 = 0D; the other bytes stay zero and do not affect
        // the result.
        sense[0] = static_cast<uint8_t>(row.code >> 24);
        sense[2] = static_cast<uint8_t>(row.code >> 16);
        sense[12] = static_cast<uint8_t>(row.code >> 8);
        sense[13] = static_cast<uint8_t>(row.code);
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : sense) {
            // High half first, so that 0x0D becomes "0d" and each byte fills two characters.
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        // The drive bay's first sector piece fails (second String Out command).
        json faults = json::array({{{"opcode", "0x1D"}, {"skipFirst", 1}, {"failFirst", 1}, {"scsiStatus", 2}}});
        json settings = FLASHED;
        settings["requestSense"] = {"", "", hex};
        EnclosureSimRig rig(LIBRARY, CTRL, backplane(OLD_BOTH, settings), faults);
        KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
        auto images = loadEnclosureImages<KVSASBPFWKDevice>(rig, {{"bpflsh.bin", image()}});
        const EnclosureUpdate run = runEnclosureUpdate(rig, bp, images.get());
        // The device status is 1 for each row; the kind of failure shows only in the module's
        // status.
        EXPECT_EQ(1u, run.status) << std::hex << row.code;
        EXPECT_EQ(row.driveBay, bp.getUpdateStatus_Sim(0)) << std::hex << row.code;
    }
}

TEST(KVSASBPUpdate, AbsentDriveBayIsNotFlashed)
{
    // FLASHED also reports a drive bay at 1.05 afterwards. The module was absent at construction,
    // so that later version must not bring it into the update.
    EnclosureSimRig rig(LIBRARY, CTRL, backplane({{"backplane", "1.04"}}, FLASHED));
    KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
    ASSERT_EQ(7u, bp.getUpdateStatus_Sim(0));
    auto images = loadEnclosureImages<KVSASBPFWKDevice>(rig, {{"bpflsh.bin", image()}});
    const EnclosureUpdate run = runEnclosureUpdate(rig, bp, images.get());
    // A missing drive bay is no failure: the device status is 0 as long as the present module
    // succeeds.
    EXPECT_EQ(0u, run.status);
    EXPECT_EQ(7u, bp.getUpdateStatus_Sim(0));
    EXPECT_EQ(0u, bp.getUpdateStatus_Sim(1));
    EXPECT_EQ("enter module=2", rig.enclosureJournal().front());
}
