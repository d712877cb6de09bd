// The second adapter generation's update side against a simulated adapter:
// image set, version word, model from the file name, the three flashes in
// order and the reset afterwards.
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"

#include "tests/support/AdapterImageBuilder.h"
#include "tests/support/RaidImageBuilder.h"
#include "tests/kestrun/SASCtrl/SASAdapterRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

// Runs whole second-generation image sets through load, version parse, dependency check and
// update, then compares the library commands the simulation recorded with the image files
// themselves. Each table row gets a rig of its own, so the flashes and resets counted belong to
// that row alone. A row that ends with status 0 must show three flashes in a fixed order and one
// reset, and a row with another status must show neither. The version text is also checked by
// itself, without an adapter.
const std::string IR2_LIB = "libstorelibir-2.so";
const U32 CTRL = 0x02000000;

using Gen2Rig = AdapterUpdateRig<SAS2ControllerFWKDevice>;

}  // namespace

TEST(SAS2ControllerImageChecks, TableOfImageSets)
{
    using F = AdapterFirmwareBuilder;
    struct Case {
        const char* what;
        // In a row that ends with status 0 the first entry has to be the firmware file, because
        // its name is used further down to find the image expected in the first flash.
        std::vector<std::pair<std::string, std::string>> files;
        const char* sub;
        // The update steps are driven even when the load fails, so these rows also show what an
        // adapter makes of an incomplete set: without the BSD image the load gives 9 and the parse
        // then gives 13.
        int load;
        // Only 0 or 15 lets the run go on to the dependency check. With 2, 9 or 13 it stops there,
        // and dep keeps its initial false.
        int populate;
        bool dep;
        int status;
        const char* version;
        // Stays 0 when the firmware name matches no model or the parse ends early. An image for
        // 0x1F1E on an adapter with 0x1F1D ends in status 7, while a bad word sum on the right
        // model ends in 2.
        U32 modelId;
    } cases[] = {
        {"J866I set", {{"J866I.FW", F().text()}, {"mptsas2.rom", "bios"}, {"x64sas2.rom", "bsd!"}}, "0x1F1E", 0, 15,
         true, 0, "07.15.00.00", 0x1F1E},
        {"lower-case name, large parts",
         {{"j866a.fw", F().versionWord(10, 0, 5, 100).text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}}, "0x1F1D",
         0, 15, true, 0, "10.00.05.100", 0x1F1D},
        {"6GBPSAS alone", {{"6GBPSAS.FW", F().text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}}, "0x1F1C", 0, 15,
         true, 0, "07.15.00.00", 0x1F1C},
        {"J866I set, adapter of another model",
         {{"J866I.FW", F().text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}}, "0x1F1D", 0, 15, false, 7,
         "07.15.00.00", 0x1F1E},
        {"name in no table row", {{"J866X.FW", F().text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}}, "0x1F1E", 0,
         15, false, 7, "07.15.00.00", 0},
        {"J866A with 6GBPSAS: four files",
         {{"J866A.FW", F().text()}, {"6GBPSAS.FW", F().text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}},
         "0x1F1D", 0, 15, false, 2, "07.15.00.00", 0x1F1D},
        {"word sum not 0", {{"J866E.FW", F().badChecksum().text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}},
         "0x1F20", 0, 15, false, 2, "07.15.00.00", 0x1F20},
        {"firmware too short for its version word",
         {{"J866M.FW", F().size(28).text()}, {"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}}, "0x1F1F", 0, 2, false, 2,
         "", 0},
        {"no BSD image", {{"J866I.FW", F().text()}, {"mptsas2.rom", "b"}}, "0x1F1E", 9, 13, false, 13, "", 0},
        {"no BIOS image", {{"J866I.FW", F().text()}, {"x64sas2.rom", "c"}}, "0x1F1E", 9, 13, false, 13, "", 0},
        {"no firmware image", {{"mptsas2.rom", "b"}, {"x64sas2.rom", "c"}}, "0x1F1E", 9, 9, false, 9, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The id text and CTRL must name the same number, otherwise the device would not find its
        // adapter in the simulation.
        Gen2Rig rig(IR2_LIB, sasAdapter("0x02000000", c.sub), CTRL);
        for (const auto& file : c.files)
            rig.image(file.first, file.second);
        std::unique_ptr<ImageFiles> files = rig.load(c.load);
        AdapterOutcome o = runAdapterUpdate(*rig.device, files.get());
        EXPECT_EQ(c.populate, o.populate);
        EXPECT_EQ(c.dep, o.dep);
        EXPECT_EQ(c.status, o.status);
        EXPECT_EQ(c.version, o.version);
        EXPECT_EQ(c.modelId, rig.device->getImageFileDeviceID());
        EXPECT_EQ(c.status == 0, o.reboot);

        std::vector<SimCall> flashes = rig.flashes();
        if (c.status != 0) {
            EXPECT_TRUE(flashes.empty()) << "nothing is flashed after a failed check";
            EXPECT_EQ(0u, rig.resets());
            continue;
        }
        // Stops the test on a wrong count, since the loop below indexes three entries.
        ASSERT_EQ(3u, flashes.size());
        const char* patterns[] = {c.files[0].first.c_str(), "mptsas2.rom", "x64sas2.rom"};
        // The expected values go 0, 1, 3 and leave out 2, so they cannot be derived from the loop
        // index.
        const unsigned kinds[] = {0, 1, 3};
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<uint8_t> sent = bytesOfImage(files->getImage(patterns[i]));
            EXPECT_EQ(kinds[i], flashes[i].byte16) << i;
            EXPECT_EQ(sent.size(), flashes[i].dataSize) << i;
            // Size and digest together show that the file went out whole and unchanged, in the
            // step that belongs to it.
            EXPECT_EQ(simDigestOf(sent), flashes[i].digest) << i;
            EXPECT_EQ(IR2_LIB, flashes[i].library);
            EXPECT_EQ(CTRL, flashes[i].ctrlId);
            EXPECT_EQ(0xFFFEu, flashes[i].deviceId);
        }
        EXPECT_EQ(1u, rig.resets());
    }
}

TEST(SAS2ControllerImageChecks, VersionWordText)
{
    // Each byte is written in decimal with at least two digits, and a third digit is kept: 10, 0,
    // 5, 100 becomes 10.00.05.100.
    const struct {
        uint8_t b[4];
        const char* text;
    } rows[] = {{{7, 15, 0, 0}, "07.15.00.00"}, {{10, 0, 5, 100}, "10.00.05.100"}, {{9, 10, 99, 255}, "09.10.99.255"}};
    for (const auto& row : rows) {
        std::vector<uint8_t> image = AdapterFirmwareBuilder().versionWord(row.b[0], row.b[1], row.b[2], row.b[3]).build();
        // The call takes a bare pointer and no length, so the image must be long enough to hold
        // the version word.
        EXPECT_EQ(row.text, SAS2ControllerFWKDevice::versionText(image.data()));
    }
}
