/*
 * Exercises the enclosure device in two halves: the fields it takes from inquiry and diagnostic
 * pages, and the firmware transfer with the commands it sends. The transfer tests describe a
 * simulated enclosure as JSON, give a TransferEnclosure the rig's talker, run one operation, then
 * compare the result with the CDBs sent, the enclosure's journal and the clock. Faults and queued
 * sense data are used up in order, so the number of commands sent before a failure matters in each
 * expected value.
 */
#include "tests/kestrun/Common/DeviceBaseDoubles.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EnclosureBase, TpiKeepsBitsEightToEleven)
{
    doubles::Enclosure encl(0, 1);
    U8 page[48] = {};
    // Only the low four bits of page byte 26 reach the result, as bits 8 to 11: 0x7B gives 0xB00,
    // and 0x70 further down gives 0. The other bytes are non-zero, apart from the last, to show
    // that they are masked out.
    const U8 id[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7B, 0x00};
    std::memcpy(page + 20, id, 8);
    encl.takeTPI(page);
    EXPECT_EQ(0xB00u, encl.getTPI());
    page[26] = 0x70;
    encl.takeTPI(page);
    EXPECT_EQ(0u, encl.getTPI());
}

// Without a talker there is no host whose processor clock the busy waits
// could spin on: they end at once.
TEST(EnclosureBase, WithoutATalkerTheWaitsEndAtOnce)
{
    doubles::Enclosure encl(0, 1);
    encl.delay(5000);
    EXPECT_EQ(0u, encl.timeInMsec());
}

TEST(EnclosureBase, SerialNumberIsTrimmed)
{
    doubles::Enclosure encl(0, 1);
    // Before any inquiry has been taken the size is 0 and the number counts as blank.
    EXPECT_EQ(0, encl.getSerialNumberSize());
    EXPECT_TRUE(encl.hasBlankSerialNumber());
    U8 inquiry[48] = {};
    std::memcpy(inquiry + 36, "  ABC   ", 8);
    encl.takeSerialNumber(inquiry);
    EXPECT_EQ("ABC", encl.getSerialNumber());
    // The size is the width of the inquiry field, not the length of the trimmed text: "ABC" is
    // three characters, yet 8 is reported.
    EXPECT_EQ(8, encl.getSerialNumberSize());
    EXPECT_FALSE(encl.hasBlankSerialNumber());
    std::memcpy(inquiry + 36, "        ", 8);
    encl.takeSerialNumber(inquiry);
    EXPECT_EQ("", encl.getSerialNumber());
    EXPECT_TRUE(encl.hasBlankSerialNumber());
}

TEST(EnclosureBase, OutOfDateOverPresentSims)
{
    // Comparison is by text and ignores case, so 1.10 is older than 1.9 because '1' sorts before
    // '9'. One older SIM is enough to make the enclosure out of date: in the last case only a04 in
    // the second slot is behind A05.
    struct Case {
        const char* image;
        const char* sim0;
        unsigned status0;
        const char* sim1;
        bool outOfDate;
    } cases[] = {
        {"B01", "a99", 15, "B01", true},   {"1.10", "1.9", 15, "1.9", false},
        {"A05", "A09", 7, "A05", false},   {"A05", "A05", 15, "a04", true},
    };
    for (const Case& c : cases) {
        doubles::Enclosure encl(0, 1);
        encl.setSim(0, "EMM-0", c.sim0, c.status0);
        encl.setSim(1, "EMM-1", c.sim1, 15);
        encl.setResult(false, 0, c.image);
        EXPECT_EQ(c.outOfDate, encl.isOutOfDate()) << c.image << " vs " << c.sim0 << "," << c.sim1;
    }
}

TEST(EnclosureBase, SimIndexOutsideTheSlotsReadsAsAbsent)
{
    doubles::Enclosure encl(0, 1);
    // An index below or above the slots must not touch the arrays; it reads as status 7 with empty
    // texts.
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(10));
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(-1));
    EXPECT_EQ("", encl.getSIM_Names(10));
    EXPECT_EQ("", encl.getFw_Sim_Initial(-3));
    doubles::Enclosure templ;
    EXPECT_EQ(0, templ.getnumberOfSims());
    EXPECT_EQ(0u, templ.getTPI());
}

// ---- firmware transfer through the stand-ins --------------------------------

#include "tests/support/EnclosureImageBuilder.h"
#include "tests/support/EnclosureSimRig.h"
#include "tests/support/DriveImageBuilder.h"
#include "kestrun/Common/ImageFile.h"

#include <cstdio>
#include <initializer_list>

namespace {

using testing_support::EnclosureImageBuilder;
using testing_support::EnclosureSimRig;
using nlohmann::json;

const char* const BP_LIBRARY = "libstorelibir.so";
const char* const BP_CTRL = "0x01000002";
const U32 BP_CTRL_ID = 0x01000002;
const U16 BP_DEVICE = 0x30;

// Supplies the overrides needed to create an FWKEnclosureDevice and nothing more, so the transfer,
// check and reset methods under test are the inherited ones.
class TransferEnclosure : public FWKEnclosureDevice {
public:
    explicit TransferEnclosure(FWKStoreLibTalker* talker) : FWKEnclosureDevice(BP_CTRL_ID, BP_DEVICE, 2, talker) {}
    bool depCheck() override { return true; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    int getFWImageFiles(ImageFiles*) override { return 0; }
};

// Wraps the content of diagnostic page 4 in a device description. The settings argument carries
// behaviour such as queued sense answers or the versions to report after a flash.
json enclosureDevice(const json& page4, const json& settings = json::object())
{
    return {{"id", BP_DEVICE}, {"scsiDevType", 0x0D}, {"diag", {{"4", page4}}}, {"enclosure", settings}};
}

std::unique_ptr<ImageFile> imageFile(const std::vector<uint8_t>& bytes)
{
    // The ImageFile gets its own new[] copy, so the vector may be a temporary. An empty image
    // still gets one byte of storage.
    unsigned char* buffer = new unsigned char[bytes.size() ? bytes.size() : 1];
    std::copy(bytes.begin(), bytes.end(), buffer);
    return std::unique_ptr<ImageFile>(new ImageFile(static_cast<long>(bytes.size()), buffer, "bpflsh.bin", "x"));
}

// Renders the hash of n bytes starting at from as 16 zero-padded hex digits, the form the
// enclosure journal uses. The range must lie inside the vector.
std::string digestOf(const std::vector<uint8_t>& bytes, size_t from, size_t n)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(testing_support::fnv1a64(bytes.data() + from, n)));
    return text;
}

// The processor time the busy waits of `waits` (milliseconds) burn on the
// recording clock (10 ticks a reading), plus the closing reading.
long ticksOf(std::initializer_list<unsigned long> waits)
{
    long ticks = 10;
    for (unsigned long ms : waits)
        ticks += 10 * (1 + static_cast<long>(ms / 100));
    // The division drops any part of a wait below 100 ms. Two waits of 5000 give 2 * 10 * (1 + 50)
    // = 1020, and the closing reading makes 1030; an empty list gives 10.
    return ticks;
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The data length the pass-through header gives.
uint32_t transferLength(const testing_support::SimCall& call)
{
    // Bytes 60 to 63 hold the length with the lowest byte first, so 0x0C 0x01 0x00 0x00 is 268. A
    // call recorded without a full header counts as 0.
    return call.header.size() < 64 ? 0
                                   : static_cast<uint32_t>(call.header[60] | call.header[61] << 8 |
                                                           call.header[62] << 16 | call.header[63] << 24);
}

std::vector<testing_support::SimCall> passThroughs(const EnclosureSimRig& rig)
{
    std::vector<testing_support::SimCall> calls;
    // Drops other library commands, such as the initialisation before the first one, so that
    // indexes and counts refer to SCSI traffic alone.
    for (const auto& call : testing_support::commandsOf(rig.package().journal()))
        if (call.is(6, 0))
            calls.push_back(call);
    return calls;
}

// These are six-byte CDBs in hex. In the 1d commands bytes 3 and 4 are the parameter length, high
// byte first, so 0005 announces a five-byte page and 0009 a nine-byte one. Reset and leave
// therefore share the same CDB, and only the enclosure journal tells them apart.
const char* const REQUEST_SENSE = "030000001200";
const char* const TUR = "000000000000";
const char* const RESET_PAGE = "1d1000000500";
const char* const ENTER_PAGE = "1d1000000900";
const char* const LEAVE_PAGE = "1d1000000500";
const char* const PAGE_HEADER_READ = "1c0104000400";

// Lets the first skip SEND DIAGNOSTIC commands through and fails the next fail ones. By default
// the failure is SCSI status 2, check condition; any other text is used as the library's own
// result code. Enter, piece and leave commands all count, since they share the opcode.
json sendDiagnosticFault(int skip, int fail, const char* how = "status")
{
    json f = {{"opcode", "0x1D"}, {"skipFirst", skip}, {"failFirst", fail}};
    if (std::string(how) == "status")
        f["scsiStatus"] = 2;
    else
        f["result"] = how;
    return json::array({f});
}

}  // namespace

TEST(EnclosureTransfer, Crc32IsBzip2AndContinues)
{
    const unsigned char check[] = "123456789";
    EXPECT_EQ(0xFC891918u, FWKEnclosureDevice::crc32(check, 9, 0, 1, 1));
    // The fourth argument marks the first piece and the fifth the last. The value of an unfinished
    // run goes back in as the third argument, so 4 + 5 bytes give the same sum as 9 at once.
    const U32 partial = FWKEnclosureDevice::crc32(check, 4, 0, 1, 0);
    EXPECT_EQ(0xFC891918u, FWKEnclosureDevice::crc32(check + 4, 5, partial, 0, 1));
    EXPECT_EQ(0u, FWKEnclosureDevice::crc32(check, 0, 0, 1, 1));
}

TEST(EnclosureTransfer, ImageCheckTable)
{
    TransferEnclosure encl(nullptr);
    const std::vector<uint8_t> valid = EnclosureImageBuilder().payloadOfSize(300).build();
    // The header takes 28 bytes, so 27 is too short. A declared length of 0xFFFFFFF0 plus 28 would
    // wrap to 12 in 32 bits and look small enough, which is why that case must still be refused.
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        U32 result;
    } cases[] = {
        {"valid", valid, 0},
        {"header only, no payload", EnclosureImageBuilder().payloadOfSize(0).build(), 0},
        {"27 bytes", std::vector<uint8_t>(27, 0), 0x1000002},
        {"length one too many", EnclosureImageBuilder().payloadOfSize(300).declaredLength(301).build(), 0x1000002},
        {"length wraps the sum", EnclosureImageBuilder().payloadOfSize(300).declaredLength(0xFFFFFFF0).build(),
         0x1000002},
        {"wrong checksum", EnclosureImageBuilder().payloadOfSize(300).checksum(0x12345678).build(), 0x1000001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, encl.verifyCRC(c.image.data(), static_cast<long>(c.image.size()))) << c.name;
        auto file = imageFile(c.image);
        // This enclosure has no talker, so only images that the check refuses go on to the
        // download call. They must come back with the check's code before any command is
        // attempted.
        if (c.result != 0) {
            EXPECT_EQ(c.result, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 0)) << c.name;
        }
    }
    EXPECT_EQ(0x1000002u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, nullptr, 0));
}

TEST(EnclosureTransfer, PageFourDownloadCutsTheWholeImageInto256BytePieces)
{
    EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice({{"emm0", "A04"}}));
    TransferEnclosure encl(rig.talker());
    // 28 header bytes plus 484 of payload make exactly 512, so the cut gives two full pieces and
    // no empty third one. The digests start at offset 0 because the header is sent too.
    const std::vector<uint8_t> image = EnclosureImageBuilder().payloadOfSize(512 - 28).build();
    for (U32 set : {0u, 1u}) {
        // The rig keeps recording across calls, so the second round would otherwise also see the
        // pieces of the first.
        rig.clearJournals();
        auto file = imageFile(image);
        EXPECT_EQ(0u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), set));
        const std::string type = set == 0 ? "0x1" : "0x32";
        const std::vector<std::string> expected = {
            "string-out type=" + type + " offset=0 length=256 digest=" + digestOf(image, 0, 256),
            "string-out type=" + type + " offset=256 length=256 digest=" + digestOf(image, 256, 256)};
        EXPECT_EQ(expected, rig.enclosureJournal());
        const auto calls = passThroughs(rig);
        ASSERT_EQ(2u, calls.size());
        for (const auto& call : calls) {
            // Each piece has nine bytes in front of its data: 256 + 9 = 265, which is 0x0109 in
            // the CDB.
            EXPECT_EQ("1d1000010900", hexOf(call.cdb));  // 265 bytes
            // The transfer length is rounded up to a multiple of four, so 265 becomes 268 while
            // the CDB keeps the exact size.
            EXPECT_EQ(268u, transferLength(call));
            // The page length leaves out the page's first four bytes: 265 - 4 = 261 = 0x0105, high
            // byte first.
            EXPECT_EQ(0x01, call.out[2]);
            EXPECT_EQ(0x05, call.out[3]);  // page length 261
        }
    }
    // A header-only image goes out as one 28-byte piece.
    rig.clearJournals();
    const std::vector<uint8_t> empty = EnclosureImageBuilder().payloadOfSize(0).build();
    auto file = imageFile(empty);
    EXPECT_EQ(0u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 7));
    EXPECT_EQ(std::vector<std::string>{"string-out type=0x1 offset=0 length=28 digest=" + digestOf(empty, 0, 28)},
              rig.enclosureJournal());
}

TEST(EnclosureTransfer, FailedPieceEndsWithOneRequestSense)
{
    // 628 bytes in all, which would take three pieces: 256, 256 and 116.
    auto file = imageFile(EnclosureImageBuilder().payloadOfSize(600).build());
    {
        json device = enclosureDevice({{"emm0", "A04"}}, {{"requestSense", {"70000600000000000000000029000000"}}});
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, device, sendDiagnosticFault(1, 1));
        TransferEnclosure encl(rig.talker());
        // The code is packed from the sense data: byte 0 (0x70), the key in byte 2 (0x06), then
        // bytes 12 and 13 (0x29, 0x00).
        EXPECT_EQ(0x70062900u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 0));
        const std::vector<std::string> cdbs = rig.cdbsSent();
        // First piece, failed second piece, REQUEST SENSE. The third piece must not follow a
        // failure.
        ASSERT_EQ(3u, cdbs.size());
        EXPECT_EQ(REQUEST_SENSE, cdbs[2]);
        EXPECT_EQ(1u, rig.enclosureJournal().size());
    }
    // No sense data: the pass-through's own code.
    EnclosureSimRig plain(BP_LIBRARY, BP_CTRL, enclosureDevice({{"emm0", "A04"}}, {{"requestSense", {""}}}),
                          sendDiagnosticFault(0, 1, "0x8017"));
    TransferEnclosure other(plain.talker());
    EXPECT_EQ(0x8017u, other.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 0));
}

TEST(EnclosureTransfer, BackplaneDownloadInDownloadModeThenVersionCheck)
{
    const std::vector<uint8_t> image = EnclosureImageBuilder().version("1.05").startSector(0x20).build();  // 130 bytes
    // The page reports backplane 1.04 until the flash and 1.05 after it. The closing version check
    // can therefore succeed only if the download took effect.
    json device = enclosureDevice({{"backplane", "1.04"}, {"driveBay", "1.05"}}, {{"flashed", {{"backplane", "1.05"}}}});
    EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, device);
    TransferEnclosure encl(rig.talker());
    auto file = imageFile(image);
    const long t0 = rig.ticks();
    EXPECT_EQ(0u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 6));
    // Download mode costs two busy waits of five seconds, 1030 ticks with the closing reading.
    EXPECT_EQ(ticksOf({5000, 5000}), rig.ticks() - t0);
    // Unlike the page 4 download, this one leaves out the 28-byte header and sends only the
    // payload, in 64-byte sectors. 130 bytes starting at sector 0x20 become 64 + 64 + 2 in sectors
    // 32, 33 and 34.
    const std::vector<std::string> journal = {"enter module=2",
                                              "sector type=0x1 sector=32 length=64 digest=" + digestOf(image, 28, 64),
                                              "sector type=0x1 sector=33 length=64 digest=" + digestOf(image, 92, 64),
                                              "sector type=0x1 sector=34 length=2 digest=" + digestOf(image, 156, 2),
                                              "exit module=3"};
    EXPECT_EQ(journal, rig.enclosureJournal());
    // Pending sense is read before entering, after entering and after leaving; the page 4 reads at
    // the end serve the version check. The piece lengths are data plus nine: 0x49 = 73 = 64 + 9
    // and 0x0b = 11 = 2 + 9.
    const std::vector<std::string> cdbs = {REQUEST_SENSE, ENTER_PAGE,    REQUEST_SENSE,   "1d1000004900",
                                           "1d1000004900", "1d1000000b00", LEAVE_PAGE,     REQUEST_SENSE,
                                           PAGE_HEADER_READ, "1c0104008000"};
    EXPECT_EQ(cdbs, rig.cdbsSent());
    // The waits spin on the processor clock, so the sleeper must stay unused.
    EXPECT_TRUE(rig.sleeper().sleeps().empty());

    // The drive bay: its own module codes, no version check.
    rig.clearJournals();
    EXPECT_EQ(0u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 5));
    EXPECT_EQ("enter module=5", rig.enclosureJournal().front());
    EXPECT_EQ("exit module=6", rig.enclosureJournal().back());
    EXPECT_EQ(LEAVE_PAGE, rig.cdbsSent().back());
}

TEST(EnclosureTransfer, BackplaneDownloadFailures)
{
    const std::vector<uint8_t> image = EnclosureImageBuilder().build();
    // The skip counts follow the command order of enter, three pieces, leave. Skipping two fails
    // the second piece, and nothing more of that opcode is sent; skipping four fails the leave
    // command.
    struct Case {
        const char* name;
        json faults;
        U32 result;
        size_t stringOuts;  // SEND DIAGNOSTIC commands that reached the stand-in or failed
        bool left;
    } cases[] = {
        {"enter refused", sendDiagnosticFault(0, 1), 0x3000011, 1, false},
        {"second piece fails", sendDiagnosticFault(2, 1), 0x70052400, 3, false},
        {"leave refused", sendDiagnosticFault(4, 1), 0x3000012, 5, false},
    };
    for (const Case& c : cases) {
        // The two empty answers are used up by the sense reads around entering download mode, so
        // the third is left for the failed piece and gives 0x70052400.
        json device = enclosureDevice({{"backplane", "1.04"}},
                                      {{"requestSense", {"", "", "70000500000000000000000024000000"}}});
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, device, c.faults);
        TransferEnclosure encl(rig.talker());
        auto file = imageFile(image);
        EXPECT_EQ(c.result, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, file.get(), 6)) << c.name;
        size_t stringOuts = 0;
        for (const std::string& cdb : rig.cdbsSent())
            stringOuts += cdb.compare(0, 2, "1d") == 0;
        EXPECT_EQ(c.stringOuts, stringOuts) << c.name;
    }

    // Sector numbers past the page's 16 bits: refused before anything is sent.
    EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice({{"backplane", "1.04"}}));
    TransferEnclosure encl(rig.talker());
    // 129 bytes need three sectors, 0xFFFE, 0xFFFF and 0x10000, and the last does not fit. With
    // 128 bytes the download ends exactly at 0xFFFF and is accepted.
    auto wraps = imageFile(EnclosureImageBuilder().startSector(0xFFFE).payloadOfSize(129).build());
    EXPECT_EQ(0x1000002u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, wraps.get(), 6));
    EXPECT_TRUE(rig.cdbsSent().empty());
    auto fits = imageFile(EnclosureImageBuilder().startSector(0xFFFE).payloadOfSize(128).build());
    EXPECT_EQ(0u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, fits.get(), 5));

    // A header-only image: download mode entered and left, no piece.
    rig.clearJournals();
    auto empty = imageFile(EnclosureImageBuilder().payloadOfSize(0).build());
    EXPECT_EQ(0u, encl.downLoadFirmwareFile(BP_CTRL_ID, BP_DEVICE, empty.get(), 5));
    EXPECT_EQ((std::vector<std::string>{"enter module=5", "exit module=6"}), rig.enclosureJournal());
}

TEST(EnclosureTransfer, VersionCheckAfterBackplaneDownload)
{
    // The two mismatch codes combine as bits: 4 for the backplane and 8 for the drive bay give 0xC
    // when both differ. An absent drive bay is not held against the image.
    struct Case {
        const char* backplane;
        const char* driveBay;  // null: no drive bay
        U32 result;
    } cases[] = {
        {"1.05", "1.05", 0}, {"1.05", "1.04", 0x1000008}, {"1.04", "1.05", 0x1000004},
        {"1.04", "1.04", 0x100000C}, {"1.05", nullptr, 0}, {"10.05", nullptr, 0x1000004},
    };
    const std::vector<uint8_t> image = EnclosureImageBuilder().version("1.05").build();
    for (const Case& c : cases) {
        json page = {{"backplane", c.backplane}};
        if (c.driveBay)
            page["driveBay"] = c.driveBay;
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice(page));
        TransferEnclosure encl(rig.talker());
        EXPECT_EQ(c.result, encl.validateBpTkVersion(image.data(), BP_CTRL_ID, BP_DEVICE)) << c.backplane;
    }
}

TEST(EnclosureTransfer, BackplanePageIsReadUntilItsGroupIsSet)
{
    {
        // Skipping one RECEIVE DIAGNOSTIC lets the header read pass, so the three failures hit
        // full page reads. The fourth succeeds, after three waits of two seconds.
        json fault = json::array({{{"opcode", "0x1C"}, {"skipFirst", 1}, {"failFirst", 3}, {"result", "0x8017"}}});
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice({{"backplane", "10.05"}, {"driveBay", "2.10"}}),
                            fault);
        TransferEnclosure encl(rig.talker());
        char bp[4] = {}, tk[4] = {};
        const long t0 = rig.ticks();
        EXPECT_EQ(0xFFFFFFFFu, encl.tarnokePresent(BP_CTRL_ID, BP_DEVICE, bp, tk));
        EXPECT_EQ(ticksOf({2000, 2000, 2000}), rig.ticks() - t0);
        // Each part of the version is kept as one character, so a major number of 10 becomes '0' +
        // 10, which is ':'. The buffers hold four characters without a terminator, hence the
        // explicit length.
        EXPECT_EQ(":.05", std::string(bp, 4));
        EXPECT_EQ("2.10", std::string(tk, 4));
        EXPECT_EQ(6u, rig.cdbsSent().size());  // sense, header, four full reads
    }
    {
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice(json::object()));
        TransferEnclosure encl(rig.talker());
        char bp[4] = {}, tk[4] = {};
        const long t0 = rig.ticks();
        // With neither version in the page the reading gives up after eleven full reads with ten
        // waits between them, and returns 0.
        EXPECT_EQ(0u, encl.tarnokePresent(BP_CTRL_ID, BP_DEVICE, bp, tk));
        EXPECT_EQ(ticksOf({2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}), rig.ticks() - t0);
        EXPECT_EQ(13u, rig.cdbsSent().size());  // sense, header, eleven full reads
    }
}

TEST(EnclosureTransfer, ResetWaitsForTestUnitReady)
{
    {
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice({{"emm0", "A04"}}));
        TransferEnclosure encl(rig.talker());
        const long t0 = rig.ticks();
        // With a last argument of 0 the call returns as soon as the page is sent, without a wait
        // or a TEST UNIT READY.
        EXPECT_EQ(0u, encl.sendMireltaScsiReset(BP_CTRL_ID, BP_DEVICE, 0));
        EXPECT_EQ(ticksOf({}), rig.ticks() - t0);
        EXPECT_EQ(std::vector<std::string>{RESET_PAGE}, rig.cdbsSent());
        EXPECT_EQ(std::vector<std::string>{"reset"}, rig.enclosureJournal());
        EXPECT_EQ(8u, transferLength(passThroughs(rig).back()));
    }
    {
        json notReady = json::array(
            {{{"opcode", "0x00"}, {"failFirst", 2}, {"scsiStatus", 2}, {"sense", "70000200000000000000000004010000"}}});
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice({{"emm0", "A04"}}), notReady);
        TransferEnclosure encl(rig.talker());
        const long t0 = rig.ticks();
        EXPECT_EQ(0u, encl.sendMireltaScsiReset(BP_CTRL_ID, BP_DEVICE, 1));
        // Three seconds after the reset, then one second for each TEST UNIT READY, the successful
        // third one included.
        EXPECT_EQ(ticksOf({3000, 1000, 1000, 1000}), rig.ticks() - t0);
        EXPECT_EQ((std::vector<std::string>{RESET_PAGE, TUR, TUR, TUR}), rig.cdbsSent());
    }
    {
        json never = json::array({{{"opcode", "0x00"}, {"result", "0x800C"}}});
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, enclosureDevice({{"emm0", "A04"}}), never);
        TransferEnclosure encl(rig.talker());
        EXPECT_EQ(0x800Cu, encl.sendMireltaScsiReset(BP_CTRL_ID, BP_DEVICE, 1));
        // One reset and 301 TEST UNIT READY commands; then the last failure code is returned.
        EXPECT_EQ(302u, rig.cdbsSent().size());
    }
}

TEST(EnclosureTransfer, PendingSenseIsReadAwaySecondApart)
{
    {
        json device = enclosureDevice(json::object(), {{"requestSense", {"70000600000000000000000029000000",
                                                                         "70000600000000000000000029000000"}}});
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, device);
        TransferEnclosure encl(rig.talker());
        const long t0 = rig.ticks();
        EXPECT_EQ(0u, encl.clearPendingUnitAttention(BP_CTRL_ID, BP_DEVICE));
        EXPECT_EQ(ticksOf({1000, 1000}), rig.ticks() - t0);
        // Two pending conditions and the empty answer that ends the loop make three requests.
        EXPECT_EQ(3u, rig.cdbsSent().size());
    }
    {
        json device = enclosureDevice(json::object(), {{"requestSense", json::array()}});
        // Queues more sense answers than the 61 requests allowed, so the loop ends at its limit
        // and not because the queue ran dry. The last sense code is then the result.
        for (int i = 0; i < 70; ++i)
            device["enclosure"]["requestSense"].push_back("70000600000000000000000029000000");
        EnclosureSimRig rig(BP_LIBRARY, BP_CTRL, device);
        TransferEnclosure encl(rig.talker());
        EXPECT_EQ(0x70062900u, encl.clearPendingUnitAttention(BP_CTRL_ID, BP_DEVICE));
        EXPECT_EQ(61u, rig.cdbsSent().size());
    }
}
