// Both SAS adapter generations at construction and in the inventory, through
// the real talker and the stand-in IR libraries.
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"
#include "kestrun/SASCtrl/SAS2ControllerFamily.h"
#include "kestrun/SASCtrl/SASControllerFamily.h"
#include "kestrun/Common/ImageFiles.h"

#include "tests/support/ControllerSimRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

// Builds both adapter generations against a simulated library and checks what construction reads,
// what survives a failed read and what reaches the inventory. This helper describes the one
// adapter each rig serves, and a Generation row supplies the functions that create and query the
// matching device class. The tests loop over those rows and work through the common base pointer,
// going back to the concrete class only for the driver version calls. A rig is declared before its
// device, so the talker the device was given outlives it.
json adapter(const std::string& id, const std::string& sub, const std::string& driver)
{
    return {{"id", id},
            {"info",
             {{"vendorId", "0x1000"}, {"deviceId", "0x7E72"}, {"subVendorId", "0x1028"}, {"subDeviceId", sub},
              {"productName", "SAS Adapter"}, {"imageComponents", {{{"name", "APP"}, {"version", "07.15.08.00"}}}}}},
            {"pci", {{"bus", 5}, {"device", 0}, {"function", 1}}},
            {"driverVersion", driver}};
}

// One adapter generation: its library, tag and how to build its objects.
struct Generation {
    const char* name;
    const char* library;
    // Used both as the simulated adapter's id and as the constructor argument, and the two have to
    // agree for the identity read to succeed.
    U32 ctrlId;
    int family;
    // Tells whether a failed driver version read leaves its library code in getStorelibError or
    // leaves 0 there.
    bool keepsDriverError;
    // Plain function pointers let one table hold both classes. The caller owns the returned
    // device, while the talker stays with the rig.
    std::unique_ptr<FWKControllerDevice> (*make)(int ctrlId, int index, FWKStoreLibTalker* talker);
    std::unique_ptr<FWKControllerDevice> (*makeTemplate)();
    // Must come from the same row as make, because it casts the base pointer back to that row's
    // class.
    std::string (*driverOf)(FWKControllerDevice* device);
};

template <class Device>
std::unique_ptr<FWKControllerDevice> makeDevice(int ctrlId, int index, FWKStoreLibTalker* talker)
{
    return std::unique_ptr<FWKControllerDevice>(new Device(ctrlId, index, talker));
}

template <class Device>
std::unique_ptr<FWKControllerDevice> makeTemplateDevice()
{
    return std::unique_ptr<FWKControllerDevice>(new Device());
}

template <class Device>
std::string driverText(FWKControllerDevice* device)
{
    // The cast is unchecked, so a device of the other generation here would be undefined
    // behaviour.
    return static_cast<Device*>(device)->getDriverVersion();
}

const Generation GENERATIONS[] = {
    {"first", "libstorelibir.so", 0x01000000, SAS_FAMILY, false, makeDevice<SASControllerFWKDevice>,
     makeTemplateDevice<SASControllerFWKDevice>, driverText<SASControllerFWKDevice>},
    {"second", "libstorelibir-2.so", 0x02000000, SAS2_FAMILY, true, makeDevice<SAS2ControllerFWKDevice>,
     makeTemplateDevice<SAS2ControllerFWKDevice>, driverText<SAS2ControllerFWKDevice>},
};

std::string hexId(U32 id)
{
    // The text takes 11 bytes with its NUL: 0x, eight digits and the terminator. Padding keeps the
    // leading zero, so 0x01000000 comes out as 0x01000000.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

}  // namespace

TEST(SASAdapterConstruction, IdentityThenDriverVersion)
{
    for (const Generation& g : GENERATIONS) {
        SCOPED_TRACE(g.name);
        ControllerSimRig rig(g.library, adapter(hexId(g.ctrlId), "0x1F1C", "01.24.04.40"));
        std::unique_ptr<FWKControllerDevice> ctrl = g.make(static_cast<int>(g.ctrlId), 2, rig.talker());

        std::vector<SimCall> calls = rig.controllerCommands();
        // Stops the test on a wrong count, as the next lines index three calls.
        ASSERT_EQ(3u, calls.size());
        EXPECT_TRUE(calls[0].is(1, 0));
        EXPECT_TRUE(calls[1].is(1, 11));
        // Command 19 is the driver version read and comes last, after the identity reads.
        EXPECT_TRUE(calls[2].is(1, 19));
        EXPECT_EQ(112u, calls[2].dataSize);
        for (const SimCall& call : calls) {
            EXPECT_EQ(g.library, call.library);
            // The mask clears only the top four bits, so both ids used here pass through it
            // unchanged.
            EXPECT_EQ(g.ctrlId & 0x0FFFFFFFu, call.ctrlId);
        }

        EXPECT_EQ("01.24.04.40", g.driverOf(ctrl.get()));
        EXPECT_EQ(g.family, ctrl->getDeviceType());
        EXPECT_TRUE(ctrl->TelmoRoolbackSupported());
        // 15 is the status of an adapter that was read successfully but not updated. An unknown
        // adapter has 1 instead.
        EXPECT_EQ(15u, ctrl->getUpdateStatus());
        EXPECT_EQ(0u, ctrl->getStorelibError());
        EXPECT_EQ("07.15.08.00", ctrl->getFirmwareLevel());
    }
}

TEST(SASAdapterConstruction, InventoryElementThroughTheWriter)
{
    ControllerSimRig rig("libstorelibir.so", adapter("0x01000000", "0x1F1C", "1.0"));
    // The index 2 ends up in both display names. The ids lose their 0x and turn lower case, so
    // 0x7E72 is written as 7e72.
    SASControllerFWKDevice ctrl(0x01000000, 2, rig.talker());
    EXPECT_EQ("<Device vendorID=\"1000\" deviceID=\"7e72\" subDeviceID=\"1f1c\" subVendorID=\"1028\" bus=\"5\" "
              "device=\"0\" function=\"1\" display=\"SAS Adapter Controller 2\" impactsTPMmeasurements=\"TRUE\">"
              "<Application componentType=\"FRMW\" version=\"07.15.08.00\" "
              "display=\"SAS Adapter Controller 2 Firmware\"/></Device>",
              inventoryElementOf(&ctrl));
}

TEST(SASAdapterConstruction, FailedDriverReadKeepsTheAdapter)
{
    for (const Generation& g : GENERATIONS) {
        SCOPED_TRACE(g.name);
        // Fails only the driver version read. The identity reads still succeed, which is why the
        // status below stays 15.
        json fault = {{"library", g.library}, {"cmdType", 1}, {"cmd", 19}, {"result", "0x8009"}};
        ControllerSimRig rig(g.library, adapter(hexId(g.ctrlId), "0x1F1C", "01.24.04.40"), json::array({fault}));
        std::unique_ptr<FWKControllerDevice> ctrl = g.make(static_cast<int>(g.ctrlId), 0, rig.talker());
        EXPECT_EQ("", g.driverOf(ctrl.get()));
        EXPECT_EQ(15u, ctrl->getUpdateStatus());
        // Only the second generation keeps the library's code for the document.
        EXPECT_EQ(g.keepsDriverError ? 0x8009u : 0u, ctrl->getStorelibError());
    }
}

TEST(SASAdapterConstruction, UnknownAdapterGivesStatusOne)
{
    for (const Generation& g : GENERATIONS) {
        SCOPED_TRACE(g.name);
        ControllerSimRig rig(g.library, adapter(hexId(g.ctrlId), "0x1F1C", "1.0"));
        // Adding 7 gives an id such as 0x01000007, which the simulation does not serve.
        std::unique_ptr<FWKControllerDevice> ctrl = g.make(static_cast<int>(g.ctrlId + 7), 0, rig.talker());
        EXPECT_EQ(1u, ctrl->getUpdateStatus());
        EXPECT_EQ("Not Defined", ctrl->getFirmwareLevel());
        EXPECT_EQ("", g.driverOf(ctrl.get()));
        // Both generations report status 1, but only the second also keeps the library code
        // 0x800A.
        EXPECT_EQ(g.keepsDriverError ? 0x800Au : 0u, ctrl->getStorelibError());
    }
}

TEST(SASAdapterConstruction, TemplateObjectsSendNothing)
{
    for (const Generation& g : GENERATIONS) {
        SCOPED_TRACE(g.name);
        // No talker is passed on from this rig. It exists so that its journal can show that
        // building the object sent nothing.
        ControllerSimRig rig(g.library, adapter(hexId(g.ctrlId), "0x1F1C", "1.0"));
        std::unique_ptr<FWKControllerDevice> family = g.makeTemplate();
        EXPECT_EQ(g.family, family->getDeviceType());
        EXPECT_TRUE(family->TelmoRoolbackSupported());
        EXPECT_TRUE(rig.package().journal().empty());
    }
}

TEST(SASDriverVersion, ResetMinimumIsOnePointTwentyFourFourForty)
{
    struct Case {
        const char* version;
        bool enough;
    } cases[] = {{"01.24.04.40", true}, {"1.24.4", false},   {"2.0", true},
                 {"1.23.9.99", false},  {"1.24.4.41", true}, {"", false},
                 {"12345678901234567890", false}, {"v1-24_04.40-rc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        for (const Generation& g : GENERATIONS) {
            SCOPED_TRACE(g.name);
            ControllerSimRig rig(g.library, adapter(hexId(g.ctrlId), "0x1F1C", c.version));
            std::unique_ptr<FWKControllerDevice> ctrl = g.make(static_cast<int>(g.ctrlId), 0, rig.talker());
            // The family value has to select the same class that make created, since the casts are
            // not checked.
            bool enough = g.family == SAS_FAMILY
                              ? static_cast<SASControllerFWKDevice*>(ctrl.get())->CheckMinDriverVersion()
                              : static_cast<SAS2ControllerFWKDevice*>(ctrl.get())->CheckMinDriverVersion();
            EXPECT_EQ(c.enough, enough);
        }
    }
}
