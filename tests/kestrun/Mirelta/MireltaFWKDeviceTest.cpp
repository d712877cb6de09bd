// The first external enclosure family at construction: the String In page
// with up to three attempts, the serial number and identifier, the names by
// enclosure type, and the inventory elements of the present modules.
#include "kestrun/Mirelta/MireltaFWKDevice.h"

#include "kestrun/Common/DebugLog.h"

#include "tests/support/EnclosureSimRig.h"
#include "tests/support/LogText.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testing_support;
using nlohmann::json;

namespace {

const char* const LIBRARY = "libstorelib.so";
const char* const CTRL = "0x00000001";
const U32 CTRL_ID = 0x1;
const U16 DEVICE_ID = 0x40;

// The serial is eight characters wide with blanks on both sides of ABC, to show that the text is
// trimmed while its reported size is not.
json enclosure(const json& page4)
{
    return {{"id", DEVICE_ID},
            {"scsiDevType", 0x0D},
            {"inquiry", {{"vendor", "QORVA"}, {"product", "ZT4666"}, {"revision", "A04"}, {"serial", "  ABC   "}}},
            {"vpd", {{"83", {{"tpi", "0x11223344556677BB"}}}}},
            {"diag", {{"4", page4}}}};
}

// Makes the first reads of page 4 fail, as many as asked for, and lets later ones through. The
// page filter leaves other diagnostic pages alone.
json pageFault(int failures)
{
    return json::array({{{"opcode", "0x1C"}, {"page", 4}, {"result", "0x8009"}, {"failFirst", failures}}});
}

// Different versions, so that a mix-up of the two modules would show in the checks.
const json BOTH = {{"emm0", "A04"}, {"emm1", "A03"}};

}  // namespace

TEST(MireltaFWKDevice, ConstructionReadsPageSerialAndIdentifierInOrder)
{
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    // The third argument becomes the suffix of the device name ("ZT4666-3"), the flag comes back
    // from isHotPlugable, and the last one is the enclosure type that selects the model name and
    // component ID.
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 3, true, rig.talker(), 80);

    // The order is fixed: page 4 for the module versions, the standard inquiry for the serial
    // number, then the identification page for the identifier.
    const std::vector<std::string> expected = {STRING_IN_PAGE_READ, STANDARD_INQUIRY, IDENTIFICATION_PAGE_INQUIRY};
    EXPECT_EQ(expected, rig.cdbsSent());
    EXPECT_EQ(-4, encl.getDeviceType());
    EXPECT_FALSE(encl.TelmoRoolbackSupported());
    EXPECT_TRUE(encl.isHotPlugable());
    EXPECT_EQ(99, encl.getImageFileType());
    EXPECT_EQ("ABC", encl.getSerialNumber());
    // The size counts the field as it was read, 2 + 3 + 3 = 8 characters, not the three that
    // remain after trimming.
    EXPECT_EQ(8, encl.getSerialNumberSize());
    EXPECT_FALSE(encl.hasBlankSerialNumber());
    // The simulated identifier is 0x11223344556677BB, so the value kept here is only a part of it.
    EXPECT_EQ(0x700u, encl.getTPI());
    EXPECT_EQ(15u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(15u, encl.getUpdateStatus_Sim(1));
    EXPECT_EQ("<Device componentID=\"8529\" enum=\"CtrlId 1 DeviceId 40 EMM-0\" display=\"Strandhold ZT4666-3 "
              "EMM-0\"><Application componentType=\"FRMW\" version=\"A04\" display=\"Strandhold ZT4666-3 EMM-0 "
              "Firmware\"/></Device>"
              "<Device componentID=\"8529\" enum=\"CtrlId 1 DeviceId 40 EMM-1\" display=\"Strandhold ZT4666-3 "
              "EMM-1\"><Application componentType=\"FRMW\" version=\"A03\" display=\"Strandhold ZT4666-3 EMM-1 "
              "Firmware\"/></Device>",
              EnclosureSimRig::inventoryOf(&encl));
    EXPECT_TRUE(rig.sleeper().sleeps().empty());
}

TEST(MireltaFWKDevice, ComponentIdAndNameByEnclosureType)
{
    struct Case {
        int type;
        const char* componentId;
        const char* name;
    };
    // Types 81 and 83 share both name and component ID. 82 has the same ID under another name, and
    // 80 is the one type with 8529.
    const Case cases[] = {
        {80, "8529", "Strandhold ZT4666-0"},
        {82, "17189", "Strandhold ZT4466-0"},
        {83, "17189", "Strandhold ZT4486-0"},
        {81, "17189", "Strandhold ZT4486-0"},
    };
    // One rig can serve all four devices because the enclosure type is a constructor argument and
    // not something read from the enclosure.
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 0, false, rig.talker(), c.type);
        EXPECT_EQ(c.componentId, encl.getstrIDriveId());
        EXPECT_EQ(c.name, encl.getDeviceName());
        EXPECT_EQ("EMM-0", encl.getSIM_Names(0));
        EXPECT_EQ("EMM-1", encl.getSIM_Names(1));
    }
}

TEST(MireltaFWKDevice, PageReadIsTriedThreeTimes)
{
    struct Case {
        int failures;
        // One read more than the failures, up to the limit of three: one failure gives 2 reads,
        // two give 3, and three also give 3.
        size_t pageReads;
        const char* emm0;
        unsigned status;
    };
    const Case cases[] = {
        {1, 2, "A04", 15},
        {2, 3, "A04", 15},
        // The third failure gives up: no module is present.
        {3, 3, "NONE", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), pageFault(c.failures));
        MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 83);
        // The repeated page reads come first and without other commands between them; the two
        // identity inquiries follow once, even when the page was given up.
        std::vector<std::string> expected(c.pageReads, STRING_IN_PAGE_READ);
        expected.push_back(STANDARD_INQUIRY);
        expected.push_back(IDENTIFICATION_PAGE_INQUIRY);
        EXPECT_EQ(expected, rig.cdbsSent());
        EXPECT_EQ(c.emm0, encl.getFw_Sim_Initial(0));
        EXPECT_EQ(c.status, encl.getUpdateStatus_Sim(0));
        EXPECT_EQ(c.status, encl.getUpdateStatus_Sim(1));
        // The identity is read whatever the page did.
        EXPECT_EQ("ABC", encl.getSerialNumber());
        // The attempts follow one another at once, with no sleep between them.
        EXPECT_TRUE(rig.sleeper().sleeps().empty());
    }
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), pageFault(3));
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 83);
    EXPECT_EQ("", EnclosureSimRig::inventoryOf(&encl));
    // With neither module present, the enclosure must not count as out of date.
    EXPECT_FALSE(encl.isOutOfDate());
}

TEST(MireltaFWKDevice, RetriesAreLoggedAsSecondAndThirdTry)
{
    TempDir logDir;
    // The log is a single shared object, so the test has to switch it off again before it reads
    // the file and before other tests run.
    DebugLog* log = DebugLog::getInstance();
    {
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), pageFault(2));
        // Enabled after the rig is built and before the device, so the file covers the
        // constructor's work.
        log->enable(logDir.file("debug.log"));
        MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 83);
        log->disable();
    }
    // The family's own lines, without the talker's between them.
    std::istringstream lines(maskTimePrefixes(readFile(logDir.file("debug.log"))));
    std::string own, line;
    while (std::getline(lines, line)) {
        // The prefix is 21 characters long: the 3 of the masked time plus the 18 of the name the
        // enclosure code logs under. A change to either needs a new count.
        if (line.compare(0, 21, "<T>FWKEnclosureDevice") == 0)
            own += line.substr(3) + "\n";
    }
    // The two failed reads produce the "second try" and "third try" lines. The last four lines are
    // one pair for each present module, so an absent module would change this text.
    EXPECT_EQ("FWKEnclosureDevice::SetEnclosureInfo: Begin\n"
              "FWKEnclosureDevice: ReceiveDiagnosticResult, second try\n"
              "FWKEnclosureDevice: ReceiveDiagnosticResult, third try\n"
              "FWKEnclosureDevice::SetEnclosureInfo:after ReceiveDiagnostic.\n"
              "FWKEnclosureDevice: good setting version\n"
              "FWKEnclosureDevice: FW SIM0:A04\n"
              "FWKEnclosureDevice: FW SIM1:A03\n"
              "FWKEnclosureDevice: After this try here 2\n"
              "FWKEnclosureDevice: scanning sims\n"
              "FWKEnclosureDevice: setting FWKSTATUS_NOTUPDATED\n"
              "FWKEnclosureDevice: scanning sims\n"
              "FWKEnclosureDevice: setting FWKSTATUS_NOTUPDATED\n",
              own);
}

TEST(MireltaFWKDevice, AbsentModulesAndBadPages)
{
    struct Case {
        const char* name;
        json page4;
        const char* emm0;
        unsigned emm0Status;
        const char* emm1;
        unsigned emm1Status;
    };
    // EMM-0's version starts at byte 16 and EMM-1's at byte 20: a page of 16 bytes holds neither
    // and one of 20 holds only the first. A zero at byte 17 ends "A04" after its first letter, and
    // the remaining "A" still counts as present. Blank, NONE and 0.00 all count as absent.
    const Case cases[] = {
        {"blank EMM-0", {{"emm0", "    "}, {"emm1", "A03"}}, "", 7, "A03", 15},
        {"NONE and 0.00", {{"emm0", "NONE"}, {"emm1", "0.00"}}, "NONE", 7, "0.00", 7},
        {"short page ends before the versions", {{"emm0", "A04"}, {"emm1", "A03"}, {"length", 16}}, "", 7, "", 7},
        {"short page ends after EMM-0", {{"emm0", "A04"}, {"emm1", "A03"}, {"length", 20}}, "A04", 15, "", 7},
        {"page length beyond the buffer", {{"emm0", "A04"}, {"emm1", "A03"}, {"set", {{"2", "ffff"}}}}, "A04", 15,
         "A03", 15},
        {"NUL inside a version", {{"emm0", "A04"}, {"set", {{"17", "00"}}}, {"emm1", "A03"}}, "A", 15, "A03", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnclosureSimRig rig(LIBRARY, CTRL, enclosure(c.page4));
        MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 1, false, rig.talker(), 83);
        EXPECT_EQ(c.emm0, encl.getFw_Sim_Initial(0));
        EXPECT_EQ(c.emm0Status, encl.getUpdateStatus_Sim(0));
        EXPECT_EQ(c.emm1, encl.getFw_Sim_Initial(1));
        EXPECT_EQ(c.emm1Status, encl.getUpdateStatus_Sim(1));
    }

    // The blank EMM-0 is skipped in the inventory, and EMM-1 keeps its own name rather than moving
    // up to the free place.
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm0", "    "}, {"emm1", "A03"}}));
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 2, false, rig.talker(), 82);
    EXPECT_EQ("<Device componentID=\"17189\" enum=\"CtrlId 1 DeviceId 40 EMM-1\" display=\"Strandhold ZT4466-2 "
              "EMM-1\"><Application componentType=\"FRMW\" version=\"A03\" display=\"Strandhold ZT4466-2 EMM-1 "
              "Firmware\"/></Device>",
              EnclosureSimRig::inventoryOf(&encl));
}

TEST(MireltaFWKDevice, FailedIdentityReadsLeaveNoSerialAndNoIdentifier)
{
    // Without failFirst the fault stays in force, so both inquiries fail, the one for the serial
    // number and the one for the identifier.
    json faults = json::array({{{"opcode", "0x12"}, {"result", "0x8009"}}});
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure(BOTH), faults);
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 0, false, rig.talker(), 80);
    EXPECT_EQ("", encl.getSerialNumber());
    EXPECT_EQ(0, encl.getSerialNumberSize());
    EXPECT_TRUE(encl.hasBlankSerialNumber());
    EXPECT_EQ(0u, encl.getTPI());
    // The page read uses another opcode and is not touched by the fault: a lost identity does not
    // cost the module versions.
    EXPECT_EQ("A04", encl.getFw_Sim_Initial(0));
}

TEST(MireltaFWKDevice, TemplateObjectAndDependencyCheck)
{
    // The default-constructed object stands for the family: type and image file type are known,
    // but there are no modules yet.
    MireltaFWKDevice family;
    EXPECT_EQ(-4, family.getDeviceType());
    EXPECT_EQ(0, family.getnumberOfSims());
    EXPECT_EQ(99, family.getImageFileType());

    // No image loaded: the device and its present modules take status 2.
    EnclosureSimRig rig(LIBRARY, CTRL, enclosure({{"emm1", "A03"}}));
    MireltaFWKDevice encl(CTRL_ID, DEVICE_ID, 0, false, rig.talker(), 80);
    EXPECT_FALSE(encl.depCheck());
    EXPECT_EQ(2u, encl.getUpdateStatus());
    // EMM-0 was left out of the page, so it stays at 7 and does not take the failure status.
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(0));
    EXPECT_EQ(2u, encl.getUpdateStatus_Sim(1));
}
