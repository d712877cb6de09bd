// Drive identity at construction, through the real talker and the stand-ins.
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"
#include "kestrun/Common/XMLWriter.h"

#include "tests/support/CaptureStdout.h"
#include "tests/support/ControllerSimRig.h"
#include "tests/support/DriveSimRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

// A standard INQUIRY for 0x38, that is 56, bytes. In the next two, bit 0 of byte 1 asks for a
// vital product data page, named in byte 2: page 0 lists the supported pages, and 0xDC is the
// vendor page with the component id. Bytes 3 and 4 are the length, so 01 1E means 286.
const std::vector<uint8_t> STANDARD_INQUIRY = {0x12, 0x00, 0x00, 0x00, 0x38, 0x00};
const std::vector<uint8_t> PAGES_INQUIRY = {0x12, 0x01, 0x00, 0x00, 0xFF, 0x00};
const std::vector<uint8_t> PAGE_DC_INQUIRY = {0x12, 0x01, 0xDC, 0x01, 0x1E, 0x00};
// ATA PASS-THROUGH(16), which carries an ATA command inside a SCSI one. Byte 14 is the command,
// 0x2F for READ LOG EXT, byte 8 the log address 0x99, and byte 6 the count of one sector.
const std::vector<uint8_t> LOG_99 = {0x85, 0x09, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00,
                                     0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2F, 0x00};

json sasDrive(int id, const char* product, const char* revision)
{
    return {{"id", id}, {"interface", "SAS"}, {"inquiry", {{"vendor", "VELDRA"}, {"product", product}, {"revision", revision}}}};
}

// Keeps the order of the calls, so one comparison checks which commands were sent, in what order,
// and that there were no others.
std::vector<std::vector<uint8_t>> cdbsOf(const std::vector<SimCall>& calls)
{
    std::vector<std::vector<uint8_t>> out;
    for (const SimCall& call : calls)
        out.push_back(call.cdb);
    return out;
}

std::string inventoryOf(FWKDevice* device)
{
    return testing_support::inventoryElementOf(device);
}

}  // namespace

TEST(SASHardDriveIdentity, SasDriveReadsInquiryAndVendorPage)
{
    json drive = sasDrive(8, "VLD300SA657", "ES62");
    // The blanks around the id are there to be stripped; the drive must report 13402.
    drive["vpd"] = {{"dc", {{"componentId", " 13402 "}}}};
    DriveSimRig rig(DriveSimRig::server("libstorelib.so", 0, json::array({drive})));
    // The third argument goes with the interface: these tests pass 2 for SAS drives and 3 for SATA
    // drives.
    SASHardDriveFWKDevice hdd(0x0, 8, 2, rig.talker());

    EXPECT_EQ("VLD300SA657", hdd.getProductID());
    EXPECT_EQ("ES62", hdd.getFirmwareVersion());
    EXPECT_EQ("13402", hdd.getIDriveID());
    EXPECT_EQ(-5, hdd.getDeviceType());
    // 15 is the status a drive has from construction on, before an update has touched it.
    EXPECT_EQ(15u, hdd.getUpdateStatus());
    EXPECT_FALSE(hdd.getRebootRequired());
    EXPECT_FALSE(hdd.TelmoRoolbackSupported());

    std::vector<SimCall> calls = rig.passThroughs();
    // The page list is asked for before page 0xDC, which is requested only if it is listed.
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{STANDARD_INQUIRY, PAGES_INQUIRY, PAGE_DC_INQUIRY}), cdbsOf(calls));
    ASSERT_EQ(3u, calls.size());
    // The 64-byte header, the 56 bytes the INQUIRY asks for, and one byte more.
    EXPECT_EQ(64u + 56u + 1u, calls[0].dataSize);
    EXPECT_EQ(8u, calls[0].deviceId);

    EXPECT_EQ("<Device componentID=\"13402\" enum=\"CtrlId 0 DeviceId 8\" display=\"VLD300SA657\">"
              "<Application componentType=\"FRMW\" version=\"ES62\" display=\"VLD300SA657 Firmware\"/></Device>",
              inventoryOf(&hdd));
}

TEST(SASHardDriveIdentity, SasFallbacksAndUseId)
{
    // Four ways to end up without a component id: the page is not listed, it holds only blanks,
    // reading it fails, or the drive answers no INQUIRY at all. All of them give 00000.
    json noPage = sasDrive(1, "MBE2073RC", "D905");
    json blankPage = sasDrive(2, "MBE2147RC", "D906");
    blankPage["vpd"] = {{"dc", {{"componentId", "        "}}}};
    json failingPage = sasDrive(3, "MBE2147RC", "D906");
    failingPage["vpd"] = {{"dc", {{"componentId", "15316"}}}};
    json failingInquiry = sasDrive(4, "MBE2147RC", "D906");
    // The first fault hits only page 0xDC of drive 3, so its standard INQUIRY still works. The
    // second has no page and fails each INQUIRY of drive 4.
    json faults = json::array({{{"deviceId", 3}, {"opcode", "0x12"}, {"page", "0xDC"}, {"scsiStatus", 2}},
                               {{"deviceId", 4}, {"opcode", "0x12"}, {"result", "0x8009"}}});
    DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000",
                                        {noPage, blankPage, failingPage, failingInquiry}, faults));

    SASHardDriveFWKDevice d1(0x01000000, 1, 2, rig.talker());
    EXPECT_EQ("00000", d1.getIDriveID());
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{STANDARD_INQUIRY, PAGES_INQUIRY}), cdbsOf(rig.passThroughs()));
    // setDeviceID() only fills a gap. An empty id is ignored, 12345 replaces the fallback 00000,
    // and after that 99999 changes nothing.
    d1.setDeviceID("");
    EXPECT_EQ("00000", d1.getIDriveID());
    d1.setDeviceID("12345");
    EXPECT_EQ("12345", d1.getIDriveID());
    d1.setDeviceID("99999");
    EXPECT_EQ("12345", d1.getIDriveID());

    SASHardDriveFWKDevice d2(0x01000000, 2, 2, rig.talker());
    EXPECT_EQ("00000", d2.getIDriveID());

    SASHardDriveFWKDevice d3(0x01000000, 3, 2, rig.talker());
    EXPECT_EQ("00000", d3.getIDriveID());
    // A failed vendor page costs only the component id; what the standard INQUIRY gave is kept.
    EXPECT_EQ("D906", d3.getFirmwareVersion());

    rig.clearJournal();
    SASHardDriveFWKDevice d4(0x01000000, 4, 2, rig.talker());
    EXPECT_EQ("", d4.getProductID());
    EXPECT_EQ("", d4.getFirmwareVersion());
    EXPECT_EQ("00000", d4.getIDriveID());
    EXPECT_EQ(15u, d4.getUpdateStatus());
    // The page list is requested even after the standard INQUIRY has failed. That fails too, so
    // page 0xDC is not tried.
    EXPECT_EQ((std::vector<std::vector<uint8_t>>{STANDARD_INQUIRY, PAGES_INQUIRY}), cdbsOf(rig.passThroughs()));
}

// The product and revision fields of INQUIRY are fixed-width: a field may be
// all blanks, fill its whole width without a NUL (the next field follows at
// once) or end early at a NUL.
TEST(SASHardDriveIdentity, InquiryFieldsAreCutAtNulAndStrippedOfBlanks)
{
    // The hexadecimal rows put a NUL inside the field: 41 42 00 43 44 is "AB", NUL, "CD" and must
    // read as AB, and 20 20 00 58 leaves two blanks, which are stripped to nothing. The row of 16
    // letters fills the field completely. Tabs are not blanks here and stay.
    struct Case {
        const char* product;
        const char* revision;
        const char* productBytes;  // hexadecimal bytes laid over the product field, or null
        const char* shownProduct;
        const char* shownRevision;
    } cases[] = {
        {"  VLD 300  ", " E1 ", nullptr, "VLD 300", "E1"},
        {"                ", "    ", nullptr, "", ""},
        {"ABCDEFGHIJKLMNOP", "ES62", nullptr, "ABCDEFGHIJKLMNOP", "ES62"},
        {"", "ES62", "41420043442020202020202020202020", "AB", "ES62"},
        {"", "ES62", "20200058", "", "ES62"},
        {"\tX\t", "\tE\t", nullptr, "\tX\t", "\tE\t"},
    };
    json devices = json::array();
    int id = 20;
    for (const Case& c : cases) {
        json d = sasDrive(id++, c.product, c.revision);
        // The serial number right behind the revision shows a read past its field.
        d["inquiry"]["serial"] = "SERIAL01";
        // The product field starts at byte 16 of the INQUIRY data, so the bytes replace it from
        // its beginning.
        if (c.productBytes)
            d["inquiry"]["set"] = {{"16", c.productBytes}};
        devices.push_back(d);
    }
    DriveSimRig rig(DriveSimRig::server("libstorelib.so", 0, devices));
    // Both loops count from 20, which ties each drive object to the table row its simulated device
    // was made from.
    id = 20;
    for (const Case& c : cases) {
        SASHardDriveFWKDevice hdd(0x0, static_cast<U16>(id++), 2, rig.talker());
        EXPECT_EQ(c.shownProduct, hdd.getProductID()) << c.product;
        EXPECT_EQ(c.shownRevision, hdd.getFirmwareVersion()) << c.product;
    }
}

TEST(SASHardDriveIdentity, SataComponentIds)
{
    // Four product names carry a fixed id, and the log is not read for them. The match is
    // case-sensitive, so "st3250310ns" goes to the log. The log's id is text from byte 4 on: 31 35
    // 33 32 30 00 is "15320" and 20 31 35 33 20 20 is "153" after stripping. An empty field or a
    // missing log gives 00000.
    struct Case {
        const char* product;
        json log;  // null: the drive has no log 0x99
        const char* id;
        bool logRead;
    } cases[] = {
        {"ST31000340NS", json(), "15316", false},
        {"ST3750330NS", json(), "15315", false},
        {"ST3500320NS", json(), "15314", false},
        {"ST3250310NS", json(), "15319", false},
        {"st3250310ns", {{"componentId", "15319"}}, "15319", true},
        {"ML2502ABQS", {{"set", {{"4", "313533323000"}}}}, "15320", true},
        {"ML2502ABQS", {{"set", {{"4", "000000000000"}}}}, "00000", true},
        {"ML2502ABQS", {{"set", {{"4", "203135332020"}}}}, "153", true},
        {"ML2502ABQS", json(), "00000", true},
    };
    json devices = json::array();
    int id = 10;
    for (const Case& c : cases) {
        json d = {{"id", id++}, {"interface", "SATA"}, {"inquiry", {{"product", c.product}, {"revision", "HA03"}}}};
        if (!c.log.is_null())
            d["ataLog99"] = c.log;
        devices.push_back(d);
    }
    DriveSimRig rig(DriveSimRig::server("libstorelibir-2.so", "0x02000000", devices));
    id = 10;
    for (const Case& c : cases) {
        rig.clearJournal();
        SASHardDriveFWKDevice hdd(0x02000000, static_cast<U16>(id++), 3, rig.talker());
        EXPECT_EQ(c.id, hdd.getIDriveID()) << c.product;
        EXPECT_EQ(c.product, hdd.getProductID());
        EXPECT_EQ("HA03", hdd.getFirmwareVersion());
        // A SATA drive gets the standard INQUIRY but no request for the page list. The log read
        // follows only when the product name did not settle the id.
        std::vector<std::vector<uint8_t>> expected = {STANDARD_INQUIRY};
        if (c.logRead)
            expected.push_back(LOG_99);
        EXPECT_EQ(expected, cdbsOf(rig.passThroughs())) << c.product;
    }
}

TEST(SASHardDriveIdentity, TemplateObjectReadsNothing)
{
    // A template stands for the family and not for a drive, so it has to work without a talker.
    // Its id is empty, not the 00000 of a drive whose id could not be read.
    SASHardDriveFWKDevice family(nullptr);
    EXPECT_EQ(-5, family.getDeviceType());
    EXPECT_EQ("", family.getIDriveID());
    EXPECT_EQ(2, family.getMultipleDeviceDelay());
    SASHardDriveFWKDevice plain;
    EXPECT_EQ(-5, plain.getDeviceType());
}
