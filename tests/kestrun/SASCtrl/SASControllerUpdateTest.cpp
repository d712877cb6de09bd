// The first adapter generation's update side against a simulated adapter:
// firmware and BIOS image parse, the checks, the two flashes in order and
// the reset afterwards, with the journal showing that nothing is flashed
// after a failed check.
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"

#include "tests/support/AdapterImageBuilder.h"
#include "tests/support/RaidImageBuilder.h"
#include "tests/kestrun/SASCtrl/SASAdapterRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

// Changes one property of a first-generation firmware or BIOS image at a time and checks how far
// the update gets with it. Builders produce the files, the rig loads them from its image
// directory, and the device then parses, checks and flashes them. Parse results, the dependency
// check and the final status are compared separately, because many defects pass the parse and are
// caught only by the check. The recorded commands then show either firmware, BIOS and one reset,
// or no flash at all.
const std::string IR_LIB = "libstorelibir.so";
const U32 CTRL = 0x01000000;

using Gen1Rig = AdapterUpdateRig<SASControllerFWKDevice>;

}  // namespace

TEST(SASControllerImageChecks, TableOfImagesAgainstOneAdapter)
{
    using F = AdapterFirmwareBuilder;
    using B = AdapterBiosBuilder;
    const std::string V = "00.10.51.00.6.12.00.00";
    struct Case {
        const char* what;
        // Rows hold builders, not bytes, and the image text is produced when the row runs.
        F firmware;
        B bios;
        // 15 only means that the versions could be read. A wrong product, a broken extended image
        // chain or a bad word sum still gives 15 and is refused by depCheck, while 2 and 16 end
        // the run before it.
        int populate;
        bool dep;
        // 7 covers an image whose product cannot be matched to the adapter, including a chain that
        // points back at itself, which must end the search instead of looping. 2 covers a bad word
        // sum or size: 0x402 bytes leave a remainder of 2 when divided by 4. 16 means no BIOS tag
        // was found, as when a tag at 0x1FE in a 0x200 byte image has only two bytes left.
        int status;
        // Surrounding blanks and everything from the first NUL on are dropped from the firmware
        // text. The seven bytes of the trimmed row therefore shrink to 1.2, and the BIOS text
        // follows as 1.2.6.12.00.00.
        const char* version;
    } cases[] = {
        {"valid", F(), B(), 15, true, 0, V.c_str()},
        {"product id in another letter case", F().productId("sas7IrA"), B(), 15, true, 0, V.c_str()},
        {"NVDATA behind another extended image", F().otherImageFirst(), B(), 15, true, 0, V.c_str()},
        {"version text trimmed and cut at NUL", F().versionText(std::string(" 1.2 \0x", 7)), B(), 15, true, 0,
         "1.2.6.12.00.00"},
        {"BIOS tag after lone @ bytes", F(), B().tagAt(0x100), 15, true, 0, V.c_str()},
        {"product id of no adapter model", F().productId("SAS7IR"), B(), 15, false, 7, V.c_str()},
        {"product of another model", F().productId("SAS8IRM"), B(), 15, false, 7, V.c_str()},
        {"no MPI signatures", F().noSignatures(), B(), 15, false, 7, V.c_str()},
        {"no extended image", F().noExtendedImages(), B(), 15, false, 7, V.c_str()},
        {"no NVDATA image in the chain", F().noNvdataImage(), B(), 15, false, 7, V.c_str()},
        {"directory signature differs", F().directorySignature(0x4E69636C), B(), 15, false, 7, V.c_str()},
        {"product-id signature differs", F().productSignature(0), B(), 15, false, 7, V.c_str()},
        {"chain points back at itself", F().otherImageFirst().patch32(F::FIRST_EXTENDED + 12, F::FIRST_EXTENDED),
         B(), 15, false, 7, V.c_str()},
        {"chain points outside the image", F().patch32(48, 0x7FFFFFF0), B(), 15, false, 7, V.c_str()},
        {"NVDATA cut by the end of the image", F().size(F::FIRST_EXTENDED + 40), B(), 15, false, 7, V.c_str()},
        {"word sum not 0", F().badChecksum(), B(), 15, false, 2, V.c_str()},
        {"size not a multiple of 4", F().size(0x402), B(), 15, false, 2, V.c_str()},
        {"firmware too short for its version", F().size(80).noExtendedImages(), B(), 2, false, 2, ""},
        {"BIOS without tag", F(), B().noTag(), 16, false, 16, "00.10.51.00."},
        {"BIOS text with a NUL before any blank", F(), B().afterTag(std::string("6.12\0 ", 6)), 15, true, 0,
         "00.10.51.00."},
        {"BIOS text running to the end of the image", F(), B().afterTag("6.12").size(0x40 + 16), 15, true, 0,
         "00.10.51.00."},
        {"BIOS tag cut by the end of the image", F(), B().tagAt(0x1FE).size(0x200), 16, false, 16, "00.10.51.00."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same adapter serves each row. Its 0x1F09 is the id that product SAS7IRA maps to, in
        // whatever letter case the image spells it.
        Gen1Rig rig(IR_LIB, sasAdapter("0x01000000", "0x1F09"), CTRL);
        rig.image("SAS7Q.FW", c.firmware.text());
        rig.image("dllsasir.rom", c.bios.text());
        std::unique_ptr<ImageFiles> files = rig.load();
        AdapterOutcome o = runAdapterUpdate(*rig.device, files.get());
        EXPECT_EQ(c.populate, o.populate);
        EXPECT_EQ(c.dep, o.dep);
        EXPECT_EQ(c.status, o.status);
        EXPECT_EQ(c.version, o.version);
        EXPECT_EQ(c.status == 0, o.reboot);

        std::vector<SimCall> flashes = rig.flashes();
        if (c.status != 0) {
            EXPECT_TRUE(flashes.empty()) << "nothing is flashed after a failed check";
            EXPECT_EQ(0u, rig.resets());
            continue;
        }
        // Stops the test on a wrong count, as both entries are indexed below.
        ASSERT_EQ(2u, flashes.size());
        // The firmware is found by wildcard, so the lookup does not depend on the exact file name.
        // The file set has to stay alive until these bytes are copied.
        const std::vector<uint8_t> fw = bytesOfImage(files->getImage("SAS*.FW"));
        const std::vector<uint8_t> bios = bytesOfImage(files->getImage("dllsasir.rom"));
        EXPECT_EQ(0u, flashes[0].byte16) << "firmware first";
        EXPECT_EQ(fw.size(), flashes[0].dataSize);
        EXPECT_EQ(simDigestOf(fw), flashes[0].digest);
        EXPECT_EQ(1u, flashes[1].byte16) << "BIOS second";
        EXPECT_EQ(bios.size(), flashes[1].dataSize);
        EXPECT_EQ(simDigestOf(bios), flashes[1].digest);
        for (const SimCall& f : flashes) {
            EXPECT_EQ(IR_LIB, f.library);
            EXPECT_EQ(CTRL, f.ctrlId);
            EXPECT_EQ(0xFFFEu, f.deviceId);
        }
        EXPECT_EQ(1u, rig.resets());
        EXPECT_EQ(0u, rig.device->getStorelibError());
    }
}

TEST(SASControllerImageChecks, NvdataAndProductReadFromTheImage)
{
    Gen1Rig rig(IR_LIB, sasAdapter("0x01000000", "0x1F09"), CTRL);
    // The vendor text starts with a blank on purpose, and the getter is expected to return it
    // trimmed.
    rig.image("SAS7Q.FW", AdapterFirmwareBuilder().nvdataVersion(0x1234).vendorId(" QRV").productId("SAS7IRA").text());
    rig.image("dllsasir.rom", AdapterBiosBuilder().text());
    std::unique_ptr<ImageFiles> files = rig.load();
    EXPECT_EQ(15, rig.device->populateFileVersion(files.get()));
    EXPECT_EQ(0x1234u, rig.device->getImageFileNvDataVersion());
    EXPECT_EQ("QRV", rig.device->getImageFileVendID());
    EXPECT_EQ("SAS7IRA", rig.device->getImageFileProdID());
    EXPECT_EQ(0x1F09u, rig.device->getImageFileDeviceIDValue());
    // The word sum of an intact image is 0, which is what the dependency check asks for.
    EXPECT_EQ(0u, rig.device->getCheckSum());

    // A wrong product-id block still yields the directory's NVDATA version.
    Gen1Rig other(IR_LIB, sasAdapter("0x01000000", "0x1F09"), CTRL);
    other.image("SAS7Q.FW", AdapterFirmwareBuilder().nvdataVersion(7).productSignature(1).text());
    other.image("dllsasir.rom", AdapterBiosBuilder().text());
    files = other.load();
    // The parse still returns 15. The missing product counts only in the dependency check, which
    // this test does not run.
    EXPECT_EQ(15, other.device->populateFileVersion(files.get()));
    EXPECT_EQ(7u, other.device->getImageFileNvDataVersion());
    EXPECT_EQ("", other.device->getImageFileProdID());
}

TEST(SASControllerImageChecks, ProductTable)
{
    // The whole name has to match, ignoring letter case: SAS7IR and SAS7IRA2 both give 0 although
    // SAS7IRA is known. SAS7I and SAS7II share the id 0x1F06.
    const struct {
        const char* product;
        U32 id;
    } rows[] = {{"SAS7E", 0x1F04},   {"SAS7IA", 0x1F05},  {"SAS7II", 0x1F06}, {"SAS7I", 0x1F06},
                {"SAS7IRI", 0x1F08}, {"sas7ira", 0x1F09}, {"SAS8IRA", 0x1F0E}, {"SAS8IRI", 0x1F10},
                {"SAS8IRM", 0x1F0F}, {"SAS7IR", 0},       {"", 0},             {"SAS7IRA2", 0}};
    // One device parses all rows in turn, so the id has to be set afresh each time. SAS7IR must
    // give 0 right after SAS8IRM gave 0x1F0F.
    Gen1Rig rig(IR_LIB, sasAdapter("0x01000000", "0x1F09"), CTRL);
    rig.image("dllsasir.rom", AdapterBiosBuilder().text());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.product);
        rig.image("SAS7Q.FW", AdapterFirmwareBuilder().productId(row.product).text());
        std::unique_ptr<ImageFiles> files = rig.load();
        // The result is ignored, since only the id derived from the product matters here.
        rig.device->populateFileVersion(files.get());
        EXPECT_EQ(row.id, rig.device->getImageFileDeviceIDValue());
    }
}

TEST(SASControllerImageChecks, ImageSetOfTheDirectory)
{
    // A second firmware file: the first one's product decides who is
    // addressed, and the count check refuses the set.
    for (const char* sub : {"0x1F09", "0x1F04"}) {
        SCOPED_TRACE(sub);
        Gen1Rig rig(IR_LIB, sasAdapter("0x01000000", sub), CTRL);
        rig.image("SAS7Q.FW", AdapterFirmwareBuilder().text());
        rig.image("SAS7QB.FW", AdapterFirmwareBuilder().productId("SAS7E").text());
        rig.image("dllsasir.rom", AdapterBiosBuilder().text());
        std::unique_ptr<ImageFiles> files = rig.load();
        // The listing order decides which firmware file is the first.
        const bool firstIsSas7ira = files->getImage("SAS*.FW")->getName() == "SAS7Q.FW";
        // True when the first listed firmware belongs to this adapter. With SAS7Q.FW first, 0x1F09
        // fits and 0x1F04 does not, and with SAS7QB.FW first it is the other way round.
        const bool fits = (std::string(sub) == "0x1F09") == firstIsSas7ira;
        AdapterOutcome o = runAdapterUpdate(*rig.device, files.get());
        EXPECT_EQ(3, files->getCount());
        // The product is judged before the file count: an adapter that is not addressed reports 7,
        // and only the addressed one gets as far as refusing the three files with 2.
        EXPECT_EQ(fits ? 2 : 7, o.status);
        EXPECT_TRUE(rig.flashes().empty());
    }

    // No BIOS file: the load fails, and an adapter asked anyway reports 12.
    Gen1Rig rig(IR_LIB, sasAdapter("0x01000000", "0x1F09"), CTRL);
    rig.image("SAS7Q.FW", AdapterFirmwareBuilder().text());
    std::unique_ptr<ImageFiles> files = rig.load(9);
    EXPECT_EQ(12, rig.device->populateFileVersion(files.get()));
    // Called directly although the parse failed, to show that updateDevice itself refuses an
    // incomplete set: 9 without a BIOS file and 13 without a firmware file.
    EXPECT_EQ(9, rig.device->updateDevice(files.get()));
    EXPECT_TRUE(rig.flashes().empty());

    // No firmware file: nothing else is loaded.
    Gen1Rig noFw(IR_LIB, sasAdapter("0x01000000", "0x1F09"), CTRL);
    noFw.image("dllsasir.rom", AdapterBiosBuilder().text());
    files = noFw.load(9);
    // The BIOS file is present in the directory, but the load stops at the missing firmware before
    // taking it.
    EXPECT_EQ(0, files->getCount());
    EXPECT_EQ(12, noFw.device->populateFileVersion(files.get()));
    EXPECT_EQ(13, noFw.device->updateDevice(files.get()));
    // A null file set is reported with the same 12 as a set without firmware.
    EXPECT_EQ(12, noFw.device->populateFileVersion(nullptr));
    EXPECT_TRUE(noFw.flashes().empty());
}
