// The stand-in libraries answer from their description with the byte
// layouts the program reads; checked here through the talker's real loads.
#include "kestrun/Common/FWKStoreLibTalker.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/SimPackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testing_support;
using nlohmann::json;

namespace {

// Describes one controller with a SAS drive, a SATA drive and an enclosure, all under
// libstorelibir.so. The expected bytes in the tests below come from these values.
json server()
{
    // The interface may be given as a name or as a number: "SAS" here is read back as 2, and the
    // SATA drive's 3 as 3.
    json sasDrive = {{"id", 8}, {"scsiDevType", 0}, {"interface", "SAS"},
                     {"inquiry", {{"vendor", "VELDRA"}, {"product", "VLD300SA657"}, {"revision", "0006"}}},
                     {"vpd", {{"dc", {{"componentId", "A1 B2"}}}}}};
    // The component id sits in ATA log 0x99 and not in VPD page DC, so asking this drive for page
    // DC must fail.
    json sataDrive = {{"id", 9}, {"scsiDevType", 0}, {"interface", 3},
                      {"inquiry", {{"vendor", "ATA"}, {"product", "MRL ML5000"}, {"revision", "1D01"}}},
                      {"ataLog99", {{"componentId", "12345"}}}};
    // The numbered keys under "set" are byte offsets into diagnostic page 4, each with the hex
    // bytes to place there.
    json enclosure = {{"id", 20}, {"scsiDevType", 13},
                      {"inquiry", {{"product", "ZT4686"}, {"serial", "SER12345"}}},
                      {"vpd", {{"83", {{"tpi", "0x1122334455667B00"}}}}},
                      {"diag", {{"4", {{"set", {{"5", "0105"}, {"8", "0210"}}}}}}}};
    json ctrl = {{"id", "0x01000003"},
                 {"info", {{"vendorId", "0x1000"}, {"deviceId", "0x7E58"}, {"subVendorId", "0x1028"},
                           {"subDeviceId", "0x1F10"}, {"productName", "SQ7 SAS"}, {"packageVersion", "6.2.0-0013"},
                           {"imageComponents", {{{"name", "BIOS"}, {"version", "6.24.00"}}}}}},
                 {"pci", {{"bus", 5}, {"device", 2}, {"function", 1}}},
                 {"driverVersion", "3.04.07"},
                 {"devices", {sasDrive, sataDrive, enclosure}}};
    return {{"libraries", {{"libstorelibir.so", {{"controllers", {ctrl}}}}}}};
}

// The member order matters: cwd needs the package directory to exist, and on destruction it leaves
// that directory before the package goes. A rig must be made before its talker, so that the
// description is in place when the libraries are loaded.
struct SimRig {
    FakePlatform host;
    SimPackage package;
    ScopedChdir cwd{package.dir()};
    SimRig(const json& d = server()) { package.describe(d); }
};

// Must equal the controller id in server().
const U32 CTRL = 0x01000003;

TEST(SimStoreLib, ControllerRecords)
{
    SimRig rig;
    FWKStoreLibTalker talker(rig.host);
    SL_CTRL_LIST_T list;
    ASSERT_EQ(0u, talker.doProcessLibCommand(0, 0, 0x01000000, 0, &list, sizeof list, 255));
    EXPECT_EQ(1u, list.count);
    EXPECT_EQ(CTRL, list.ctrlId[0]);

    std::vector<U8> info(2048);
    // The four PCI ids fill the first eight bytes as 16-bit values. The component count is at 180
    // and the first component at 184, with its version eight bytes after its name.
    ASSERT_EQ(0u, talker.ProcessLibCommand(1, 0, CTRL, nullptr, info.data(), 2048, 0));
    U16 ids[4];
    std::memcpy(ids, info.data(), 8);
    EXPECT_EQ((std::vector<U16>{0x1000, 0x7E58, 0x1028, 0x1F10}), std::vector<U16>(ids, ids + 4));
    U32 comps;
    std::memcpy(&comps, &info[180], 4);
    EXPECT_EQ(1u, comps);
    EXPECT_STREQ("BIOS", reinterpret_cast<char*>(&info[184]));
    EXPECT_STREQ("6.24.00", reinterpret_cast<char*>(&info[184 + 8]));
    EXPECT_STREQ("SQ7 SAS", reinterpret_cast<char*>(&info[1344]));
    EXPECT_STREQ("6.2.0-0013", reinterpret_cast<char*>(&info[1600]));

    // Bus, device and function are read from bytes 0, 4 and 5.
    U8 pci[112] = {};
    ASSERT_EQ(0u, talker.ProcessLibCommand(1, 11, CTRL, nullptr, pci, sizeof pci, 0));
    EXPECT_EQ(5u, pci[0]);
    EXPECT_EQ(2u, pci[4]);
    EXPECT_EQ(1u, pci[5]);

    MR_DRV_DRIVER_VERSION drv = {};
    ASSERT_EQ(0u, talker.ProcessLibCommand(1, 19, CTRL, nullptr, &drv, sizeof drv, 0));
    EXPECT_STREQ("3.04.07", drv.driverVersion);

    // This id is not in the description, so the call must be refused, not answered with the other
    // controller's data.
    EXPECT_EQ(SL_ERR_INVALID_CTRL, talker.ProcessLibCommand(1, 0, 0x01000009, nullptr, info.data(), 2048, 0));
}

TEST(SimStoreLib, DeviceListAndDeviceInformation)
{
    SimRig rig;
    FWKStoreLibTalker talker(rig.host);
    // The list has an 8-byte header with the count at byte 4, then 24-byte entries with the id
    // first and the device type at byte 6. 6152 bytes hold 256 entries. The third entry starts at
    // 8 + 48, and the 0xEE fill keeps unwritten bytes from passing as zeros.
    std::vector<U8> list(6152, 0xEE);
    ASSERT_EQ(0u, talker.ProcessLibCommand(1, 4, CTRL, nullptr, list.data(), 6152, 0));
    EXPECT_EQ(3u, list[4]);
    EXPECT_EQ(8u, list[8]);
    EXPECT_EQ(0u, list[8 + 6]);
    EXPECT_EQ(20u, list[8 + 48]);
    EXPECT_EQ(13u, list[8 + 48 + 6]);

    // A buffer with room for one entry gets one entry and nothing more.
    std::vector<U8> small(8 + 24 + 4, 0xEE);
    // The call is told 32 bytes while the vector has 36; the last four are guard bytes that must
    // keep their 0xEE.
    ASSERT_EQ(0u, talker.ProcessLibCommand(1, 4, CTRL, nullptr, small.data(), 8 + 24, 0));
    EXPECT_EQ(1u, small[4]);
    EXPECT_EQ(std::vector<U8>(4, 0xEE), std::vector<U8>(small.end() - 4, small.end()));

    // The interface is expected in the high four bits of byte 189. Device 20 names none in the
    // description and still reports 2.
    struct Case { U16 id; unsigned intf; const char* product; } cases[] = {
        {8, 2, "VLD300SA657"}, {9, 3, "MRL ML5000"}, {20, 2, "ZT4686"}};
    for (const Case& c : cases) {
        U8 pd[512] = {};
        ASSERT_EQ(0u, talker.doProcessLibCommand(2, 0, CTRL, c.id, pd, sizeof pd, 255));
        EXPECT_EQ(c.intf, pd[189] >> 4u) << c.id;
        EXPECT_EQ(0, std::memcmp(pd + 20, c.product, std::strlen(c.product))) << c.id;
    }
    U8 pd[512];
    // No device 77 is described, so the command has to fail.
    EXPECT_NE(0u, talker.doProcessLibCommand(2, 0, CTRL, 77, pd, sizeof pd, 255));
}

TEST(SimStoreLib, ScsiTargetsAnswerInquiryPagesLogAndDiagnostics)
{
    SimRig rig;
    FWKStoreLibTalker talker(rig.host);
    U8 pages[256] = {};
    // INQUIRY with the EVPD bit asks for page 00, the list of supported pages. Byte 3 is the
    // number of entries and the entries start at byte 4: page 00 itself, then DC.
    U8 vpd00[6] = {0x12, 0x01, 0x00, 0x00, 0xFF, 0x00};
    ASSERT_EQ(0u, talker.SCSIPassThrough(CTRL, 8, vpd00, 6, pages, sizeof pages, 2));
    EXPECT_EQ(2u, pages[3]);
    EXPECT_EQ(0xDCu, pages[5]);

    U8 dc[286] = {};
    // The allocation length 0x011E is 286, the size of the buffer. The component id is padded with
    // blanks to eight characters.
    U8 vpdDC[6] = {0x12, 0x01, 0xDC, 0x01, 0x1E, 0x00};
    ASSERT_EQ(0u, talker.SCSIPassThrough(CTRL, 8, vpdDC, 6, dc, sizeof dc, 2));
    EXPECT_EQ(0, std::memcmp(dc + 84, "A1 B2   ", 8));
    EXPECT_EQ(2u, talker.SCSIPassThrough(CTRL, 9, vpdDC, 6, dc, sizeof dc, 2));  // not listed there

    U8 sector[512] = {};
    // ATA PASS-THROUGH (16) carrying READ LOG EXT (0x2F) for one sector of log 0x99. The id starts
    // at byte 4 of the sector and is followed by a blank.
    U8 ata[16] = {0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0x99, 0, 0, 0, 0, 0, 0x2F, 0};
    ASSERT_EQ(0u, talker.SCSIPassThrough(CTRL, 9, ata, 16, sector, sizeof sector, 2));
    EXPECT_EQ(0, std::memcmp(sector + 4, "12345 ", 6));

    U8 inq[48] = {};
    U8 stdInq[6] = {0x12, 0, 0, 0, 0x30, 0};
    ASSERT_EQ(0u, talker.SCSIPassThrough(CTRL, 20, stdInq, 6, inq, sizeof inq, 2));
    EXPECT_EQ(0, std::memcmp(inq + 36, "SER12345", 8));
    U8 p83[48] = {};
    U8 vpd83[6] = {0x12, 0x01, 0x83, 0x00, 0x30, 0x00};
    ASSERT_EQ(0u, talker.SCSIPassThrough(CTRL, 20, vpd83, 6, p83, sizeof p83, 2));
    EXPECT_EQ((std::vector<U8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7B, 0x00}), std::vector<U8>(p83 + 20, p83 + 28));

    // The call allocates the page, and the caller frees it with delete[].
    unsigned char* page = nullptr;
    U16 length = 0;
    ASSERT_EQ(0, talker.ReceiveDiagnosticResult(CTRL, 20, 4, page, length));
    // Offset 5 holds 01 05 and offset 8 holds 02 10, as described; byte 7 between them was not set
    // and reads as zero.
    EXPECT_EQ((std::vector<U8>{0x01, 0x05, 0x00, 0x02, 0x10}), std::vector<U8>(page + 5, page + 10));
    delete[] page;
}

// Each fault answers the first failFirst matching calls, after which the normal answer returns:
// the PCI query fails twice and then works, the diagnostic page fails once.
TEST(SimStoreLib, FaultsByCommandOpcodeAndPageForTheFirstNCalls)
{
    json d = server();
    d["faults"] = {{{"cmdType", 1}, {"cmd", 11}, {"result", "0x800A"}, {"failFirst", 2}},
                   {{"opcode", "0x1C"}, {"page", 4}, {"scsiStatus", 2}, {"sense", "70000600"}, {"failFirst", 1}}};
    SimRig rig(d);
    FWKStoreLibTalker talker(rig.host);
    U8 pci[112];
    EXPECT_EQ(0x800Au, talker.ProcessLibCommand(1, 11, CTRL, nullptr, pci, sizeof pci, 0));
    EXPECT_EQ(0x800Au, talker.ProcessLibCommand(1, 11, CTRL, nullptr, pci, sizeof pci, 0));
    EXPECT_EQ(0u, talker.ProcessLibCommand(1, 11, CTRL, nullptr, pci, sizeof pci, 0));

    // RECEIVE DIAGNOSTIC RESULTS for page 4 with room for 0x80 bytes, which matches the opcode and
    // page of the second fault.
    U8 cdb[6] = {0x1C, 0x01, 0x04, 0x00, 0x80, 0x00};
    U8 buf[128];
    U8 sense[32];
    EXPECT_EQ(2u, talker.SCSIPassThrough(CTRL, 20, cdb, 6, buf, sizeof buf, sense, 2));
    // The sense text "70000600" is given in hex, so byte 2 is 06, the sense key.
    EXPECT_EQ(6u, sense[2]);
    EXPECT_EQ(0u, talker.SCSIPassThrough(CTRL, 20, cdb, 6, buf, sizeof buf, sense, 2));

    std::vector<SimCall> calls = commandsOf(rig.package.journal());
    // Three PCI queries and two diagnostic reads make five; the sixth, at index 0, comes before
    // them from the talker's own start-up.
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("libstorelibir.so", calls[1].library);
    EXPECT_EQ(0x800Au, calls[1].result);
    EXPECT_EQ(2u, calls[4].scsiStatus);
    EXPECT_EQ(0u, calls[5].scsiStatus);
}

}  // namespace
