// The RAID controller family at construction and in the inventory, through
// the real talker and the stand-in RAID library.
#include "kestrun/QUOR/QUORFWKDevice.h"
#include "kestrun/QUOR/QUORFamily.h"
#include "kestrun/Common/ImageFiles.h"

#include "tests/support/ControllerSimRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

const std::string RAID_LIB = "libstorelib.so";

json raidController(const std::string& sub = "0x1F0A")
{
    // The values are picked so that conversions show: bus 16 has to come out as hexadecimal 10 in
    // the inventory, and the blanks around the package version have to be trimmed to 12.10.0-0025.
    return {{"id", 0},
            {"info",
             {{"vendorId", "0x1000"}, {"deviceId", "0x60"}, {"subVendorId", "0x1028"}, {"subDeviceId", sub},
              {"productName", "RAID Adapter"}, {"packageVersion", " 12.10.0-0025 "}}},
            {"pci", {{"bus", 16}, {"device", 0}, {"function", 0}}}};
}

}  // namespace

TEST(QUORConstruction, ReadsControllerThenPciInformation)
{
    ControllerSimRig rig(RAID_LIB, raidController());
    QUORFWKDevice ctrl(0, 1, rig.talker());

    // No method of the device has been called yet, so both recorded commands come from the
    // constructor.
    std::vector<SimCall> calls = rig.controllerCommands();
    ASSERT_EQ(2u, calls.size());
    // Order matters here: command 0 of type 1 fetches the controller information, command 11 the
    // PCI information, with buffers of 2048 and 112 bytes.
    EXPECT_TRUE(calls[0].is(1, 0));
    EXPECT_EQ(2048u, calls[0].dataSize);
    EXPECT_TRUE(calls[1].is(1, 11));
    EXPECT_EQ(112u, calls[1].dataSize);
    for (const SimCall& call : calls) {
        EXPECT_EQ(RAID_LIB, call.library);
        EXPECT_EQ(0u, call.ctrlId);
    }

    EXPECT_EQ(QUOR_FAMILY, ctrl.getDeviceType());
    EXPECT_TRUE(ctrl.TelmoRoolbackSupported());
    // 15 is the status left when both reads succeed; a failed read leaves 1 instead.
    EXPECT_EQ(15u, ctrl.getUpdateStatus());
    // This id is not the PCI device id 0x60 from the controller information; flash commands carry
    // the same 0xFFFE.
    EXPECT_EQ(0xFFFE, ctrl.getDeviceId());
    EXPECT_EQ("CtrlId 0 DeviceId fffe", ctrl.getstrEnumId());
    EXPECT_EQ("", ctrl.getImagePCIid());
}

TEST(QUORConstruction, InventoryElementThroughTheWriter)
{
    ControllerSimRig rig(RAID_LIB, raidController());
    QUORFWKDevice ctrl(0, 1, rig.talker());
    // PCI ids are written as four lower-case hex digits without prefix, so 0x60 becomes 0060 and
    // 0x1F0A becomes 1f0a. The constructor's second argument supplies the 1 in "Controller 1".
    EXPECT_EQ("<Device vendorID=\"1000\" deviceID=\"0060\" subDeviceID=\"1f0a\" subVendorID=\"1028\" bus=\"10\" "
              "device=\"0\" function=\"0\" display=\"RAID Adapter Controller 1\" impactsTPMmeasurements=\"TRUE\">"
              "<Application componentType=\"FRMW\" version=\"12.10.0-0025\" "
              "display=\"RAID Adapter Controller 1 Firmware\"/></Device>",
              inventoryElementOf(&ctrl));
}

TEST(QUORConstruction, TemplateObjectSendsNothing)
{
    ControllerSimRig rig(RAID_LIB, raidController());
    QUORFWKDevice family;
    EXPECT_EQ(QUOR_FAMILY, family.getDeviceType());
    EXPECT_TRUE(family.TelmoRoolbackSupported());
    EXPECT_EQ("", family.getFirmwareLevel());
    // The whole journal is checked, not just the controller commands, so a template object may not
    // reach the simulated library in any way.
    EXPECT_TRUE(rig.package().journal().empty());
}

TEST(QUORConstruction, FailingReadsLeaveStatusOne)
{
    // Each row fails one of the two reads. Without command 0 there is no level or name, yet the
    // bus is still 16; without command 11 the level and name stay and the bus is 0.
    struct Case {
        unsigned cmd;
        const char* level;
        const char* name;
        int bus;
    } cases[] = {{0, "Not Defined", "", 16}, {11, "12.10.0-0025", "RAID Adapter Controller 0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        json fault = {{"library", RAID_LIB}, {"cmdType", 1}, {"cmd", c.cmd}, {"result", "0x8001"}};
        ControllerSimRig rig(RAID_LIB, raidController(), json::array({fault}));
        QUORFWKDevice ctrl(0, 0, rig.talker());
        EXPECT_EQ(1u, ctrl.getUpdateStatus());
        EXPECT_EQ(c.level, ctrl.getFirmwareLevel());
        EXPECT_EQ(c.name, ctrl.getDeviceName());
        EXPECT_EQ(c.bus, ctrl.getSCSIBus());
        // A failed first read does not stop the second one, so two commands are recorded in both
        // rows.
        EXPECT_EQ(2u, rig.controllerCommands().size());
    }
}

TEST(QUORConstruction, ControllerInformationTooShortForTheRecord)
{
    // The stand-in refuses a command whose buffer is smaller than its
    // answer; the RAID library may also simply list no such controller.
    ControllerSimRig rig(RAID_LIB, raidController());
    // The rig holds only controller 0, so asking for controller 5 makes the information read fail
    // without any injected fault.
    QUORFWKDevice ctrl(5, 0, rig.talker());
    EXPECT_EQ(1u, ctrl.getUpdateStatus());
    EXPECT_EQ("Not Defined", ctrl.getFirmwareLevel());
    EXPECT_EQ(0u, ctrl.getVendorPciId());
}

TEST(QUORHotPlug, OnlyTheOneModelWithAllFourIds)
{
    // Each of the four middle rows changes a single id by one. The last row holds the right
    // subsystem values in swapped places, which catches a comparison that ignores which field a
    // value came from.
    struct Case {
        const char* vendor;
        const char* device;
        const char* subVendor;
        const char* subDevice;
        bool hotPlug;
    } cases[] = {
        {"0x1000", "0x60", "0x1028", "0x1F0A", true},  {"0x1001", "0x60", "0x1028", "0x1F0A", false},
        {"0x1000", "0x61", "0x1028", "0x1F0A", false}, {"0x1000", "0x60", "0x1029", "0x1F0A", false},
        {"0x1000", "0x60", "0x1028", "0x1F0B", false}, {"0x1000", "0x60", "0x1F0A", "0x1028", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + " " + c.device + " " + c.subVendor + " " + c.subDevice);
        json ctrl = raidController();
        ctrl["info"]["vendorId"] = c.vendor;
        ctrl["info"]["deviceId"] = c.device;
        ctrl["info"]["subVendorId"] = c.subVendor;
        ctrl["info"]["subDeviceId"] = c.subDevice;
        ControllerSimRig rig(RAID_LIB, ctrl);
        QUORFWKDevice raid(0, 0, rig.talker());
        EXPECT_EQ(c.hotPlug, raid.isEnclosureHotPlugable());
    }
}
