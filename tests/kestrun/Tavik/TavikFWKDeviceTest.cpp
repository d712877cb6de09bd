// The second external enclosure family at construction: the String In page
// with up to three attempts, the serial number and identifier, the names by
// enclosure type, and which modules count as present.
#include "kestrun/Tavik/TavikFWKDevice.h"

#include "tests/support/EnclosureSimRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIBRARY = "libstorelibir-2.so";
const char* const CTRL = "0x02000000";
const U32 CTRL_ID = 0x02000000;
const U16 DEVICE_ID = 0x1F;

json enclosure(const json& page4)
{
    return {{"id", DEVICE_ID},
            {"scsiDevType", 0x0D},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "ZT4866"}, {"revision", "B01"}, {"serial", "ZT48SN01"}}},
            {"vpd", {{"83", {{"tpi", "0x0000000000000300"}}}}},
            {"diag", {{"4", page4}}}};
}

json pageFault(int failures)
{
    return json::array({{{"opcode", "0x1C"}, {"page", 4}, {"result", "0x8017"}, {"failFirst", failures}}});
}

const json BOTH = {{"emm0", "B01"}, {"emm1", "B00"}};

std::string element(const std::string& component, const std::string& name, const std::string& sim,
                    const std::string& version)
{
    return "<Device componentID=\"" + component + "\" enum=\"CtrlId 2000000 DeviceId 1f " + sim + "\" display=\"" +
           name + " " + sim + "\"><Application componentType=\"FRMW\" version=\"" + version + "\" display=\"" +
           name + " " + sim + " Firmware\"/></Device>";
}

}  // namespace

TEST(TavikFWKDevice, ConstructionReadsPageSerialAndIdentifierInOrder)
{
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 2, rig.talker(), 84);

    const std::vector<std::string> expected = {STRING_IN_PAGE_READ, STANDARD_INQUIRY, IDENTIFICATION_PAGE_INQUIRY};
    EXPECT_EQ(expected, rig.cdbsSent());
    EXPECT_EQ(-7, encl.getDeviceType());
    EXPECT_FALSE(encl.TelmoRoolbackSupported());
    EXPECT_FALSE(encl.getRebootRequired());
    EXPECT_FALSE(encl.isSingleSecSlotEMM());
    EXPECT_EQ("ZT48SN01", encl.getSerialNumber());
    EXPECT_EQ(0x300u, encl.getTPI());
    EXPECT_EQ(0u, encl.getStorelibError());
    EXPECT_EQ("<Device componentID=\"22135\" enum=\"CtrlId 2000000 DeviceId 1f EMM-0\" display=\"Strandhold "
              "ZT4866-2 EMM-0\"><Application componentType=\"FRMW\" version=\"B01\" display=\"Strandhold ZT4866-2 "
              "EMM-0 Firmware\"/></Device>"
              "<Device componentID=\"22135\" enum=\"CtrlId 2000000 DeviceId 1f EMM-1\" display=\"Strandhold "
              "ZT4866-2 EMM-1\"><Application componentType=\"FRMW\" version=\"B00\" display=\"Strandhold ZT4866-2 "
              "EMM-1 Firmware\"/></Device>",
              EnclosureSimRig::inventoryOf(&encl));
    EXPECT_TRUE(rig.sleeper().sleeps().empty());
}

TEST(TavikFWKDevice, ComponentIdAndNameByEnclosureType)
{
    struct Case {
        int type;
        const char* componentId;
        const char* name;
    };
    const Case cases[] = {
        {84, "22135", "Strandhold ZT4866-5"},
        {85, "22136", "Strandhold ZT4886-5"},
        {86, "22136", "Strandhold ZT4886-5"},
        {87, "", ""},
    };
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 5, rig.talker(), c.type);
        EXPECT_EQ(c.componentId, encl.getstrIDriveId());
        EXPECT_EQ(c.name, encl.getDeviceName());
        EXPECT_EQ("EMM-0", encl.getSIM_Names(0));
        EXPECT_EQ("EMM-1", encl.getSIM_Names(1));
    }
}

TEST(TavikFWKDevice, PageReadIsTriedThreeTimes)
{
    for (int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), pageFault(failures));
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 0, rig.talker(), 85);
        std::vector<std::string> expected(failures + 1, STRING_IN_PAGE_READ);
        expected.push_back(STANDARD_INQUIRY);
        expected.push_back(IDENTIFICATION_PAGE_INQUIRY);
        EXPECT_EQ(expected, rig.cdbsSent());
        EXPECT_EQ("B01", encl.getFw_Sim_Initial(0));
        EXPECT_EQ(0u, encl.getStorelibError());
    }

    // Three failures: both modules show "NONE" and still count as present;
    // the library's code is kept.
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), pageFault(3));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 0, rig.talker(), 85);
    const std::vector<std::string> expected = {STRING_IN_PAGE_READ, STRING_IN_PAGE_READ, STRING_IN_PAGE_READ,
                                               STANDARD_INQUIRY, IDENTIFICATION_PAGE_INQUIRY};
    EXPECT_EQ(expected, rig.cdbsSent());
    EXPECT_EQ(0x8017u, encl.getStorelibError());
    EXPECT_EQ(15u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(15u, encl.getUpdateStatus_Sim(1));
    EXPECT_EQ(element("22136", "Strandhold ZT4886-0", "EMM-0", "NONE") +
                  element("22136", "Strandhold ZT4886-0", "EMM-1", "NONE"),
              EnclosureSimRig::inventoryOf(&encl));
    EXPECT_TRUE(rig.sleeper().sleeps().empty());
}

TEST(TavikFWKDevice, OnlyAnEmptyVersionMeansAbsent)
{
    struct Case {
        const char* name;
        json page4;
        unsigned emm0Status;
        unsigned emm1Status;
        bool singleSecondSlot;
    };
    const Case cases[] = {
        {"NONE and 0.00 are versions", {{"emm0", "NONE"}, {"emm1", "0.00"}}, 15, 15, false},
        {"only the second slot", {{"emm0", "    "}, {"emm1", "B00"}}, 7, 15, true},
        {"only the first slot", {{"emm0", "B01"}}, 15, 7, false},
        {"no module", json::object(), 7, 7, false},
        {"short page ends before the versions", {{"emm0", "B01"}, {"emm1", "B00"}, {"length", 12}}, 7, 7, false},
        {"short page ends after EMM-0", {{"emm0", "B01"}, {"emm1", "B00"}, {"length", 20}}, 15, 7, false},
        {"page length beyond the buffer", {{"emm0", "B01"}, {"emm1", "B00"}, {"set", {{"2", "ffff"}}}}, 15, 15,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(c.page4));
        TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 0, rig.talker(), 84);
        EXPECT_EQ(c.emm0Status, encl.getUpdateStatus_Sim(0));
        EXPECT_EQ(c.emm1Status, encl.getUpdateStatus_Sim(1));
        EXPECT_EQ(c.singleSecondSlot, encl.isSingleSecSlotEMM());
    }

    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm0", "    "}, {"emm1", "B00"}}));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 1, rig.talker(), 86);
    EXPECT_EQ(element("22136", "Strandhold ZT4886-1", "EMM-1", "B00"), EnclosureSimRig::inventoryOf(&encl));
}

TEST(TavikFWKDevice, TemplateObjectAndDependencyCheck)
{
    TavikFWKDevice family;
    EXPECT_EQ(-7, family.getDeviceType());
    EXPECT_EQ(0, family.getnumberOfSims());

    // No image loaded: the device and its present modules take status 2.
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    TavikFWKDevice encl(CTRL_ID, DEVICE_ID, 0, rig.talker(), 84);
    EXPECT_FALSE(encl.depCheck());
    EXPECT_EQ(2u, encl.getUpdateStatus());
    EXPECT_EQ(2u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(2u, encl.getUpdateStatus_Sim(1));
}
