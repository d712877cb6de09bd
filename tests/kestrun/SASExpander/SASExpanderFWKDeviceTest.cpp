// Expander identity at construction, through the real talker and the
// stand-ins: the physical-device information read, the kind, component id
// and display it gives, and the inventory element.
#include "kestrun/SASExpander/SASExpanderFWKDevice.h"
#include "kestrun/Common/XMLWriter.h"

#include "tests/support/CaptureStdout.h"
#include "tests/support/ControllerSimRig.h"
#include "tests/support/DriveSimRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

// Checks how an expander's identity follows from a single physical-device information read at
// construction. This helper describes one simulated expander by its inquiry texts, and the rig
// serves a list of them behind a controller. Each test builds the device object with a controller
// id and a device id, then reads back the kind, component id, status and inventory element.
// Failing, missing and unreadable answers must all end as an unknown kind with status 21.
json expander(int id, const char* product, const char* revision, const char* serial = "")
{
    return {{"id", id},
            {"scsiDevType", 0x0D},
            {"inquiry", {{"vendor", "QORVA"}, {"product", product}, {"revision", revision}, {"serial", serial}}}};
}

std::string inventoryOf(FWKDevice* device)
{
    return testing_support::inventoryElementOf(device);
}

}  // namespace

TEST(SASExpanderIdentity, KindsFromTheInquiryText)
{
    struct Case {
        // Feeds the simulation and also supplies the device id and revision expected later, so the
        // two cannot drift apart.
        json device;
        // Product text alone does not settle the kind: the same W546 product is a U746 when the
        // serial reads U746 with revision 0114, and a W546 with an empty serial and revision A05B.
        int kind;
        // Not unique to a kind, as U346 and U746 share 21952. An unknown kind has an empty id.
        const char* componentId;
        // 15 for a recognised kind and 21 for an unknown one. SAS BP is enough for the 3GB kind,
        // but SAS2 BP without a model name is not supported.
        unsigned status;
    } cases[] = {
        {expander(1, "SAS2 BP U346", "0114"), SASExpanderFWKDevice::SAS_EXPANDER_6GB_U346, "21952", 15},
        {expander(2, "SAS2 BP W546", "0114", "U746"), SASExpanderFWKDevice::SAS_EXPANDER_6GB_U746, "21952", 15},
        {expander(3, "SAS2 BP W546", "A05B"), SASExpanderFWKDevice::SAS_EXPANDER_6GB_W546, "22812", 15},
        {expander(4, "SAS BP", "0114"), SASExpanderFWKDevice::SAS_EXPANDER_3GB, "21335", 15},
        {expander(5, "SAS2 BP", "0114"), SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, "", 21},
        {expander(6, "SAS2 EXPANDER", "0114"), SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, "", 21},
    };
    json devices = json::array();
    for (const Case& c : cases)
        devices.push_back(c.device);
    // All expanders sit behind one controller, and the device id alone selects the one to read.
    DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000", devices));
    for (const Case& c : cases) {
        const U16 id = static_cast<U16>(c.device["id"].get<int>());
        // Clears what earlier rows recorded, so that exactly one call can be expected from this
        // construction.
        rig.clearJournal();
        SASExpanderFWKDevice exp(0x01000000, id, rig.talker());
        EXPECT_EQ(c.kind, exp.getExpanderType()) << id;
        EXPECT_EQ(c.componentId, exp.getIDriveID()) << id;
        EXPECT_EQ(c.status, exp.getUpdateStatus()) << id;
        // Checked for unknown kinds too, because the revision is kept even when the expander is
        // not supported.
        EXPECT_EQ(c.device["inquiry"]["revision"].get<std::string>(), exp.getFirmwareVersion()) << id;
        EXPECT_EQ(-9, exp.getDeviceType());
        if (c.status == 15) {
            EXPECT_EQ("SAS BP Expander", exp.getProductID());
        }
        std::vector<SimCall> calls = rig.deviceCalls();
        // Stops the test on a wrong count before the first call is indexed.
        ASSERT_EQ(1u, calls.size());
        EXPECT_TRUE(calls[0].is(2, 0));
        EXPECT_EQ(512u, calls[0].dataSize);
        EXPECT_EQ(id, calls[0].deviceId);
    }
}

TEST(SASExpanderIdentity, InventoryElement)
{
    DriveSimRig rig(DriveSimRig::server("libstorelibir-2.so", "0x02000000",
                                        json::array({expander(0x1F, "SAS2 BP U746", "0207")})));
    // Both ids appear in the enum text in hexadecimal without prefix or padding: 0x02000000
    // becomes 2000000 and 0x1F becomes 1f.
    SASExpanderFWKDevice exp(0x02000000, 0x1F, rig.talker());
    EXPECT_TRUE(exp.getRebootRequired());
    EXPECT_TRUE(exp.isPowerCycleRebootRequired());
    EXPECT_TRUE(exp.TelmoRoolbackSupported());
    EXPECT_EQ("<Device componentID=\"21952\" enum=\"CtrlId 2000000 DeviceId 1f\" display=\"SAS BP Expander\">"
              "<Application componentType=\"FRMW\" version=\"0207\" display=\"SAS BP Expander Firmware\"/></Device>",
              inventoryOf(&exp));
}

TEST(SASExpanderIdentity, BadAnswersAreNotSupported)
{
    // This device does answer the read, but its altered inquiry bytes give no kind, which is a
    // different path from a failing command.
    json garbage = {{"id", 3}, {"scsiDevType", 0x0D}, {"inquiry", {{"set", {{"16", "ffffffffffffffff"}}}}}};
    // Limited to device 1, whose SAS BP text would otherwise be recognised, so its status 21 comes
    // from the failed read alone.
    json faults = json::array({{{"cmdType", 2}, {"cmd", 0}, {"deviceId", 1}, {"result", "0x8009"}}});
    DriveSimRig rig(DriveSimRig::server("libstorelib.so", 0, json::array({expander(1, "SAS BP", "0114"), garbage}),
                                        faults));
    SASExpanderFWKDevice failing(0, 1, rig.talker());
    EXPECT_EQ(21u, failing.getUpdateStatus());
    EXPECT_EQ(SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, failing.getExpanderType());
    EXPECT_EQ("", failing.getIDriveID());

    // Id 9 is not among the served devices.
    SASExpanderFWKDevice absent(0, 9, rig.talker());
    EXPECT_EQ(21u, absent.getUpdateStatus());

    SASExpanderFWKDevice unreadable(0, 3, rig.talker());
    EXPECT_EQ(21u, unreadable.getUpdateStatus());
    EXPECT_EQ(SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, unreadable.getExpanderType());

    // Built without a talker, so there is no answer to derive a kind from. The device type and the
    // reboot flag are set regardless.
    SASExpanderFWKDevice family;
    EXPECT_EQ(-9, family.getDeviceType());
    EXPECT_EQ(SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, family.getExpanderType());
    EXPECT_TRUE(family.getRebootRequired());
}
