// The internal backplane family at construction: one read of the String In
// page, the two module versions from its BCD bytes, and the inventory
// elements of the present modules.
#include "kestrun/KVSASBP/KVSASBPFWKDevice.h"

#include "tests/support/EnclosureSimRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIBRARY = "libstorelibir.so";
const char* const CTRL = "0x01000002";
// The same number as CTRL: the rig takes the text and the device takes the value, so the two must
// change together. The inventory prints it in bare hexadecimal, as "CtrlId 1000002".
const U32 CTRL_ID = 0x01000002;
// Appears as "DeviceId 30" in the inventory because it is printed in hexadecimal; in decimal it
// would read 48.
const U16 DEVICE_ID = 0x30;

// page4 is the content of diagnostic page 4, the part that varies between tests. A module left out
// of it reads as version 0.00 and counts as absent.
json backplane(const json& page4)
{
    return {{"id", DEVICE_ID},
            {"scsiDevType", 0x0D},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "BP"}, {"serial", "BPSERIAL"}}},
            {"diag", {{"4", page4}}}};
}

// Elements come in module order, drive bay (index 0) and then backplane (index 1). Both share the
// component ID, so the module name at the end of enum is what tells them apart.
const std::string BOTH_MODULES =
    "<Device componentID=\"11204\" enum=\"CtrlId 1000002 DeviceId 30 Tarnoke\" display=\"SAS/SATA Backplane 2:1 "
    "Tarnoke\"><Application componentType=\"FRMW\" version=\"2.10\" display=\"SAS/SATA Backplane 2:1 Tarnoke "
    "Firmware\"/></Device>"
    "<Device componentID=\"11204\" enum=\"CtrlId 1000002 DeviceId 30 Backplane\" display=\"SAS/SATA Backplane 2:1 "
    "Backplane\"><Application componentType=\"FRMW\" version=\"1.05\" display=\"SAS/SATA Backplane 2:1 Backplane "
    "Firmware\"/></Device>";

}  // namespace

TEST(KVSASBPFWKDevice, ConstructionReadsThePageOnceAndNamesBothModules)
{
    // The two versions differ on purpose: if the modules were swapped, 2.10 would turn up at index
    // 1 and the checks below would fail.
    EnclosureSimRig rig(LIBRARY, CTRL, backplane({{"backplane", "1.05"}, {"driveBay", "2.10"}}));
    KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());

    // No serial number or identifier is read for a backplane.
    EXPECT_EQ(std::vector<std::string>{STRING_IN_PAGE_READ}, rig.cdbsSent());
    EXPECT_EQ("", bp.getSerialNumber());
    EXPECT_EQ(0, bp.getSerialNumberSize());
    EXPECT_EQ(0u, bp.getTPI());

    EXPECT_EQ(-3, bp.getDeviceType());
    EXPECT_TRUE(bp.TelmoRoolbackSupported());
    EXPECT_EQ("11204", bp.getstrIDriveId());
    EXPECT_EQ("SAS/SATA Backplane 2:1", bp.getDeviceName());
    EXPECT_EQ(2, bp.getnumberOfSims());
    EXPECT_EQ("Tarnoke", bp.getSIM_Names(0));
    EXPECT_EQ("Backplane", bp.getSIM_Names(1));
    EXPECT_EQ("2.10", bp.getFw_Sim_Initial(0));
    EXPECT_EQ("1.05", bp.getFw_Sim_Initial(1));
    // A present module starts at status 15 and an absent one at 7; the device as a whole starts at
    // 15 here too.
    EXPECT_EQ(15u, bp.getUpdateStatus_Sim(0));
    EXPECT_EQ(15u, bp.getUpdateStatus_Sim(1));
    EXPECT_EQ(15u, bp.getUpdateStatus());
    EXPECT_EQ(BOTH_MODULES, EnclosureSimRig::inventoryOf(&bp));
    EXPECT_TRUE(rig.sleeper().sleeps().empty());
}

TEST(KVSASBPFWKDevice, VersionTextsAndAbsentModules)
{
    struct Case {
        const char* name;
        json page4;
        // Expected values for module index 0; the backplane fields below belong to index 1,
        // although the backplane's bytes come first in the page.
        const char* driveBay;
        unsigned driveBayStatus;
        const char* backplane;
        unsigned backplaneStatus;
    };
    // The backplane version sits at bytes 5 and 6, the drive bay's at bytes 8 and 9, major byte
    // before minor. So 1a 09 at offset 5 gives "1a.09" and 00 99 at offset 8 gives "0.99". A page
    // cut to 8 bytes still holds the first pair but not the second, which then reads 0.00; cut to
    // 4 bytes it holds neither.
    const Case cases[] = {
        // The major byte is written in hexadecimal without leading zeros.
        {"major 0x1a", {{"set", {{"5", "1a09"}, {"8", "0099"}}}}, "0.99", 15, "1a.09", 15},
        {"drive bay reports nothing", {{"backplane", "1.05"}}, "0.00", 7, "1.05", 15},
        {"nothing reported", json::object(), "0.00", 7, "0.00", 7},
        // A page that ends after the backplane group: the drive-bay bytes
        // never arrive.
        {"short page", {{"backplane", "1.05"}, {"driveBay", "2.10"}, {"length", 8}}, "0.00", 7, "1.05", 15},
        {"header only", {{"backplane", "1.05"}, {"driveBay", "2.10"}, {"length", 4}}, "0.00", 7, "0.00", 7},
        // A page length beyond the buffer changes nothing: fixed offsets only.
        {"length beyond the buffer", {{"backplane", "1.05"}, {"driveBay", "2.10"}, {"set", {{"2", "ffff"}}}},
         "2.10", 15, "1.05", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnclosureSimRig rig(LIBRARY, CTRL, backplane(c.page4));
        KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 0, rig.talker());
        EXPECT_EQ(c.driveBay, bp.getFw_Sim_Initial(0));
        // Presence follows from the version text: 0.00 gives status 7, and the other versions in
        // the table give 15.
        EXPECT_EQ(c.driveBayStatus, bp.getUpdateStatus_Sim(0));
        EXPECT_EQ(c.backplane, bp.getFw_Sim_Initial(1));
        EXPECT_EQ(c.backplaneStatus, bp.getUpdateStatus_Sim(1));
    }
}

// An absent module is left out of the inventory altogether rather than listed with version 0.00.
TEST(KVSASBPFWKDevice, OnlyThePresentBackplaneYieldsAnElement)
{
    EnclosureSimRig rig(LIBRARY, CTRL, backplane({{"backplane", "1.05"}}));
    KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
    EXPECT_EQ("<Device componentID=\"11204\" enum=\"CtrlId 1000002 DeviceId 30 Backplane\" display=\"SAS/SATA "
              "Backplane 2:1 Backplane\"><Application componentType=\"FRMW\" version=\"1.05\" display=\"SAS/SATA "
              "Backplane 2:1 Backplane Firmware\"/></Device>",
              EnclosureSimRig::inventoryOf(&bp));
}

TEST(KVSASBPFWKDevice, UnreadablePageMeansNoModulesWithoutARetry)
{
    struct Case {
        const char* name;
        json fault;
    };
    // failFirst 1 spoils a single read, so a second attempt would succeed and bring both versions
    // back. The expected NONE therefore proves, along with the command list, that no retry is
    // made.
    const Case cases[] = {
        {"library failure", {{"opcode", "0x1C"}, {"result", "0x8009"}, {"failFirst", 1}}},
        {"check condition", {{"opcode", "0x1C"}, {"scsiStatus", 2}, {"sense", "70000500"}, {"failFirst", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnclosureSimRig rig(LIBRARY, CTRL, backplane({{"backplane", "1.05"}, {"driveBay", "2.10"}}),
                            json::array({c.fault}));
        KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
        EXPECT_EQ(std::vector<std::string>{STRING_IN_PAGE_READ}, rig.cdbsSent());
        // NONE means the page was never read, while 0.00 comes from a page that was read but held
        // no version. Both lead to status 7.
        EXPECT_EQ("NONE", bp.getFw_Sim_Initial(0));
        EXPECT_EQ("NONE", bp.getFw_Sim_Initial(1));
        EXPECT_EQ(7u, bp.getUpdateStatus_Sim(0));
        EXPECT_EQ(7u, bp.getUpdateStatus_Sim(1));
        EXPECT_EQ("", EnclosureSimRig::inventoryOf(&bp));
        // With no module present there is nothing to compare with an image, so the device must not
        // ask for an update.
        EXPECT_FALSE(bp.isOutOfDate());
    }
}

TEST(KVSASBPFWKDevice, TemplateObjectAndDependencyCheck)
{
    // A default-constructed object has no controller or talker behind it. It still answers
    // questions about the family, but has no modules.
    KVSASBPFWKDevice family;
    EXPECT_EQ(-3, family.getDeviceType());
    EXPECT_TRUE(family.TelmoRoolbackSupported());
    EXPECT_EQ(0, family.getnumberOfSims());

    // No image loaded: the device and its present module take status 2.
    EnclosureSimRig rig(LIBRARY, CTRL, backplane({{"backplane", "1.05"}}));
    KVSASBPFWKDevice bp(CTRL_ID, DEVICE_ID, 1, rig.talker());
    EXPECT_FALSE(bp.depCheck());
    EXPECT_EQ(2u, bp.getUpdateStatus());
    // The absent drive bay keeps 7: a failed dependency check must not overwrite the mark that the
    // module is missing.
    EXPECT_EQ(7u, bp.getUpdateStatus_Sim(0));
    EXPECT_EQ(2u, bp.getUpdateStatus_Sim(1));
}
