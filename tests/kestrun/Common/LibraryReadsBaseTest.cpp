// The bases' identity reads against the stand-in libraries: the commands
// they send and what they make of the answers.
#include "tests/kestrun/Common/DeviceBaseDoubles.h"
#include "kestrun/Common/FWKStoreLibTalker.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/SimPackage.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace testing_support;
using nlohmann::json;

namespace {

// Member order matters: the package must exist before cwd enters its directory, and on destruction
// the old directory is restored before the package goes away.
struct LibraryRig {
    FakePlatform host;
    SimPackage package;
    ScopedChdir cwd{package.dir()};

    explicit LibraryRig(const json& server)
    {
        package.describe(server);
        package.tempDir().write("doRPM.sh", "#!/bin/sh\n");
        RecordingRunner::Script script;
        const std::string marker = package.tempDir().file("rpm_rc");
        // The scripted doRPM.sh has a side effect: running it writes "1" into rpm_rc in the
        // package. The path is captured by value because the function is called after this
        // constructor has returned.
        script.effect = [marker](const std::vector<std::string>&) { std::ofstream(marker) << "1"; };
        host.runner.script("./doRPM.sh", script);
    }
};

// Supplies trivial overrides so that the base can be instantiated. The tests call no read method,
// since constructing the object already performs the identity reads.
class RealController : public FWKControllerDevice {
public:
    RealController(int ctrlId, int index, FWKStoreLibTalker* talker) : FWKControllerDevice(ctrlId, index, talker) {}
    bool depCheck() override { return true; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    int getFWImageFiles(ImageFiles*) override { return 0; }
};

}  // namespace

TEST(ControllerBaseLibrary, IdentityFromControllerAndPciInformation)
{
    json ctrl = {{"id", "0x01000000"},
                 {"info",
                  {{"vendorId", "0x1000"}, {"deviceId", "0x7E72"}, {"subVendorId", "0x1028"}, {"subDeviceId", "0x1F1C"},
                   {"productName", "SAS Adapter"},
                   {"imageComponents", {{{"name", "APP"}, {"version", " 07.15.08.00 "}}}}}},
                 {"pci", {{"bus", 5}, {"device", 0}, {"function", 1}}}};
    LibraryRig rig(json{{"libraries", {{"libstorelibir.so", {{"controllers", {ctrl}}}}}}});
    FWKStoreLibTalker talker(rig.host);
    RealController c(0x01000000, 2, &talker);
    EXPECT_EQ(15u, c.getUpdateStatus());
    EXPECT_EQ("07.15.08.00", c.getFirmwareLevel());
    EXPECT_EQ("SAS Adapter Controller 2", c.getDeviceName());
    EXPECT_EQ(0x1000u, c.getVendorPciId());
    EXPECT_EQ(0x7E72u, c.getDevicePciId());
    EXPECT_EQ(0x1F1Cu, c.getSubDevicePciId());
    EXPECT_EQ(0x1028u, c.getSubVendorPciId());
    EXPECT_EQ(5, c.getSCSIBus());
    EXPECT_EQ(1, c.getSCSIFunction());

    // Other command types may occur in the journal, so just type 1 is kept. Exactly two reads must
    // remain, in this order and with these buffer sizes: controller information, then PCI
    // information.
    std::vector<SimCall> calls = commandsOf(rig.package.journal());
    std::vector<SimCall> reads;
    for (const SimCall& call : calls) {
        if (call.cmdType == 1)
            reads.push_back(call);
    }
    ASSERT_EQ(2u, reads.size());
    EXPECT_TRUE(reads[0].is(1, 0));
    EXPECT_EQ(2048u, reads[0].dataSize);
    EXPECT_TRUE(reads[1].is(1, 11));
    EXPECT_EQ(112u, reads[1].dataSize);
}

// No library is described, so nothing answers for this id. Status 1 replaces the 15 of a
// successful read, the level is "Not Defined" and the name stays empty.
TEST(ControllerBaseLibrary, UnknownControllerGivesStatusOne)
{
    LibraryRig rig(json{{"libraries", json::object()}});
    FWKStoreLibTalker talker(rig.host);
    RealController c(0x01000007, 0, &talker);
    EXPECT_EQ(1u, c.getUpdateStatus());
    EXPECT_EQ("Not Defined", c.getFirmwareLevel());
    EXPECT_EQ("", c.getDeviceName());
}

TEST(EnclosureBaseLibrary, SerialNumberAndTpiFromInquiry)
{
    json encl = {{"id", 20}, {"scsiDevType", 0x0D},
                 {"inquiry", {{"vendor", "QORVA"}, {"product", "ZT4866"}, {"revision", "A00"}, {"serial", " SN42 "}}},
                 {"vpd", {{"83", {{"tpi", "0x11223344556677BB"}}}}}};
    json ctrl = {{"id", 0}, {"devices", {encl}}};
    LibraryRig rig(json{{"libraries", {{"libstorelib.so", {{"controllers", {ctrl}}}}}}});
    FWKStoreLibTalker talker(rig.host);
    class RealEnclosure : public FWKEnclosureDevice {
    public:
        RealEnclosure(FWKStoreLibTalker* t) : FWKEnclosureDevice(0, 20, 2, t) {}
        bool depCheck() override { return true; }
        int updateDevice(ImageFiles*) override { return 0; }
        int populateFileVersion(ImageFiles*) override { return 0; }
        int getFWImageFiles(ImageFiles*) override { return 0; }
    } e(&talker);
    // Unlike the controller's identity, these values are read by explicit calls after
    // construction.
    e.setSerialNumber();
    e.setTPI();
    EXPECT_EQ("SN42", e.getSerialNumber());
    // The size is 8 although the trimmed serial has four characters, so it is not the length of
    // the text.
    EXPECT_EQ(8, e.getSerialNumberSize());
    // The result equals the low word 0x77BB masked with 0xF00; the other digits of the tpi leave
    // no trace in it.
    EXPECT_EQ(0x700u, e.getTPI());
}
