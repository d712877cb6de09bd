// The expander update side through the real talker and the stand-ins: image
// loading and checks, version rule, the two WRITE BUFFER downloads with
// their transfer sizes, retries and status codes, and the 24-bit limit.
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/SASExpander/SASExpanderFWKDevice.h"

#include "tests/support/DriveImageBuilder.h"
#include "tests/support/DriveSimRig.h"
#include "tests/support/ExpanderImageBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <string>

using namespace testing_support;
using nlohmann::json;

namespace {

const U32 CTRL = 0x02000000;
const U16 DEV = 0x14;
typedef ExpanderImageBuilder::Files Files;

// The index is the kind: the number getExpanderType() returns and ExpanderImageBuilder takes. The
// order therefore matters; index 3 is the U746.
const char* const PRODUCTS[] = {"SAS BP", "SAS2 BP W546", "SAS2 BP U346", "SAS2 BP U746"};

// update() replaces whole top-level keys and does not merge them, so an extra "inquiry" would drop
// the vendor, product and revision set here.
json expanderDevice(int kind, const char* revision = "0114", const json& extra = json::object())
{
    json device = {{"id", DEV},
                   {"scsiDevType", 0x0F},
                   {"inquiry", {{"vendor", "QORVA"}, {"product", PRODUCTS[kind]}, {"revision", revision}}}};
    device.update(extra);
    return device;
}

// Holds one simulated controller with one expander, and the images of a run. Call load() before
// runExpander(), because images() is null until then. An expander object made with talker() must
// not outlive the rig.
class ExpanderRig {
public:
    explicit ExpanderRig(const json& device, const json& faults = json::array())
        : m_rig(DriveSimRig::server("libstorelibir-2.so", "0x02000000", json::array({device}), faults))
    {
    }
    // The images of a run, loaded the way the update run loads them.
    int load(const Files& files)
    {
        // The files are written before the ImageFiles object is made over their directory, so it
        // finds them all however early it lists the directory.
        for (const auto& f : files)
            m_rig.package().tempDir().write("images/" + f.first, std::string(f.second.begin(), f.second.end()));
        m_images.reset(new ImageFiles(m_rig.package().tempDir().file("images")));
        // The loading family object is a temporary. What it found stays with the ImageFiles
        // object, which the rig keeps for the later calls.
        SASExpanderFWKDevice family;
        return family.getFWImageFiles(m_images.get());
    }
    ImageFiles* images() { return m_images.get(); }
    FWKStoreLibTalker* talker() { return m_rig.talker(); }
    // Constructing an expander object already sends commands to read its identity. Clearing the
    // pass-through journal, the expander journal and the recorded pauses makes later counts cover
    // the update alone.
    void clearJournals()
    {
        m_rig.clearJournal();
        // The result is ignored, so it is no error when the journal file does not exist yet.
        std::remove(m_rig.package().tempDir().file("storelib-sim.expanders").c_str());
        m_rig.host().sleeper = RecordingSleeper();
    }
    std::vector<ExpanderTransfer> received() { return readExpanderJournal(m_rig.package().dir()); }
    // Pass-through commands sent with the given opcode.
    size_t sent(uint8_t opcode) const
    {
        size_t n = 0;
        // The bool adds 0 or 1. The test for an empty command block comes first, since cdb[0] may
        // not be read without it.
        for (const SimCall& call : m_rig.passThroughs())
            n += !call.cdb.empty() && call.cdb[0] == opcode;
        return n;
    }
    std::vector<SimCall> passThroughs() const { return m_rig.passThroughs(); }
    const std::vector<unsigned>& sleeps() { return m_rig.host().sleeper.sleeps(); }

private:
    // Members are destroyed in reverse order, so the images go before the rig that owns their
    // directory.
    DriveSimRig m_rig;
    std::unique_ptr<ImageFiles> m_images;
};

// The update run's sequence for one expander; true when it got to updateDevice.
bool runExpander(ExpanderRig& rig, SASExpanderFWKDevice& exp)
{
    // Clearing comes first, after the caller has constructed the expander. A failed
    // populateFileVersion() skips depCheck(), and either refusal skips the download. The result of
    // updateDevice() is dropped: true means only that it was called, and success has to be read
    // from getUpdateStatus().
    rig.clearJournals();
    exp.setDeviceID("12345");
    if (exp.populateFileVersion(rig.images()) != 0 || !exp.depCheck())
        return false;
    exp.updateDevice(rig.images());
    return true;
}

// The first list is taken by value, so the caller's list stays as it was and can serve several
// table rows.
Files join(Files a, const Files& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(SASExpanderUpdate, ImageChecksTable)
{
    // Element 0 of the list is the firmware image and element 1 the manufacturing image; the rows
    // with a single image rely on that order.
    const Files u746 = ExpanderImageBuilder(3).files();
    struct Case {
        const char* name;
        int kind;
        Files files;
        // Loading and the check for one expander are separate verdicts. Images of another kind
        // load with 0, because loading is not tied to this expander, and the run is then refused
        // with 9. A kind with only one of its two images already fails at loading, while ambiguous
        // images load but give status 2.
        int loadResult;
        unsigned status;
        bool passes;
    } cases[] = {
        {"valid 6 Gb/s", 3, u746, 0, 0, true},
        {"valid 3 Gb/s", 0, ExpanderImageBuilder(0).files(), 0, 0, true},
        {"names in other letter case", 2, {{"U346_X.FW", {1, 2}}, {"U346_X.BIN", {3}}}, 0, 0, true},
        {"other kind's images", 1, u746, 0, 9, false},
        {"firmware image only", 3, {u746[0]}, 9, 9, false},
        {"manufacturing image only", 3, {u746[1]}, 9, 9, false},
        {"images of two kinds", 3, join(u746, ExpanderImageBuilder(1).files()), 0, 2, false},
        {"two firmware images of one kind", 3, join(u746, {{"u746_b.fw", {1}}}), 0, 2, false},
        {"no image", 3, {{"readme.txt", {1}}}, 9, 9, false},
    };
    for (const Case& c : cases) {
        ExpanderRig rig(expanderDevice(c.kind));
        EXPECT_EQ(c.loadResult, rig.load(c.files)) << c.name;
        SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
        // Asserted first, because with a wrongly recognised kind the rest of the row would test
        // something else.
        ASSERT_EQ(c.kind, exp.getExpanderType()) << c.name;
        EXPECT_EQ(c.passes, runExpander(rig, exp)) << c.name;
        EXPECT_EQ(c.status, exp.getUpdateStatus()) << c.name;
        // Status 9 means no usable image pair, and the version stays empty. With status 2 the
        // version is set all the same, although nothing is sent.
        EXPECT_EQ(c.status == 9 ? "" : "Z.ZZ", exp.getImageVersion()) << c.name;
        // Both images are small enough here for one transfer each, which makes two.
        EXPECT_EQ(c.passes ? 2u : 0u, rig.received().size()) << c.name;
        if (!c.passes) {
            EXPECT_TRUE(rig.passThroughs().empty()) << c.name;
        }
    }
}

TEST(SASExpanderUpdate, UpdateOfAnUnknownKindOrWithoutImagesSendsNothing)
{
    ExpanderRig rig(expanderDevice(3));
    rig.load(ExpanderImageBuilder(3).files());
    // An object made without a device has no kind, so it answers 9 even though a full pair of
    // images is loaded.
    SASExpanderFWKDevice family;
    EXPECT_EQ(9, family.populateFileVersion(rig.images()));
    EXPECT_EQ(9, family.updateDevice(rig.images()));
    SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
    TempDir nothing;
    ImageFiles empty(nothing.path());
    // The journal still holds the identity commands of the constructor; without this the final
    // check for no commands would fail.
    rig.clearJournals();
    // updateDevice() is called without populateFileVersion() before it, so it has to notice the
    // missing images on its own.
    EXPECT_EQ(9, exp.updateDevice(&empty));
    EXPECT_EQ(9u, exp.getUpdateStatus());
    EXPECT_TRUE(rig.passThroughs().empty());
}

TEST(SASExpanderUpdate, VersionRuleIsAPlainByteCompareWithZZZ)
{
    // The first differing byte decides against "Z.ZZ". "0114" is lower since '0' (0x30) comes
    // before 'Z' (0x5A), and "Z.Z" is lower as a mere prefix. "a000" is higher since 'a' is 0x61,
    // and "ZZZZ" is higher because its second byte 'Z' beats '.' (0x2E). An equal version is not
    // out of date.
    struct Case {
        const char* installed;
        bool outOfDate;
    } cases[] = {{"0114", true}, {"A05B", true}, {"Z.Z", true}, {"a000", false}, {"ZZZZ", false}, {"Z.ZZ", false}};
    for (const Case& c : cases) {
        ExpanderRig rig(expanderDevice(3, c.installed));
        rig.load(ExpanderImageBuilder(3).files());
        SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
        ASSERT_EQ(0, exp.populateFileVersion(rig.images()));
        EXPECT_EQ(c.outOfDate, exp.isOutOfDate()) << c.installed;
    }
}

TEST(SASExpanderUpdate, DownloadsBothImagesInTransfersOfTheKind)
{
    // The rows cover both transfer sizes and their edges. Kind 0 moves up to 1000000 bytes at a
    // time into buffers 2 and 3, the other kinds up to 16384 into buffers 0 and 1. For 40000 bytes
    // that gives 16384, 16384 and 7232. An image of exactly 16384 bytes gets no empty transfer
    // behind it, and an image of 0 bytes gets none at all.
    struct Case {
        int kind;
        size_t firmware, manufacturing;
        std::vector<unsigned long> firmwareLengths, manufacturingLengths;
        unsigned firmwareBuffer, manufacturingBuffer;
    } cases[] = {
        {0, 2500000, 1000, {1000000, 1000000, 500000}, {1000}, 2, 3},
        {2, 40000, 16384, {16384, 16384, 7232}, {16384}, 0, 1},
        {1, 0, 100, {}, {100}, 0, 1},
        {3, 16385, 0, {16384, 1}, {}, 0, 1},
    };
    for (const Case& c : cases) {
        ExpanderRig rig(expanderDevice(c.kind));
        ExpanderImageBuilder images = ExpanderImageBuilder(c.kind).firmwareSize(c.firmware).manufacturingSize(c.manufacturing);
        rig.load(images.files());
        SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
        ASSERT_TRUE(runExpander(rig, exp)) << c.kind;
        EXPECT_EQ(0u, exp.getUpdateStatus()) << c.kind;
        EXPECT_TRUE(rig.sleeps().empty());

        std::vector<ExpanderTransfer> got = rig.received();
        // Asserted, since the loops below index the received transfers by these expected counts.
        ASSERT_EQ(c.firmwareLengths.size() + c.manufacturingLengths.size(), got.size()) << c.kind;
        unsigned long offset = 0;
        size_t i = 0;
        for (unsigned long length : c.firmwareLengths) {
            EXPECT_EQ(c.firmwareBuffer, got[i].buffer) << c.kind;
            EXPECT_EQ(offset, got[i].offset) << c.kind;
            EXPECT_EQ(length, got[i].length) << c.kind;
            // The digest covers the bytes of this one transfer, so a wrong slice of the image is
            // caught even when its offset and length are right.
            EXPECT_EQ(fnv1a64(images.firmware().data() + offset, length), got[i].digest) << c.kind;
            offset += length;
            ++i;
        }
        // After the loop i is one past the last firmware transfer, whose image digest covers the
        // whole image put together. Without firmware transfers i is 0 and got[i - 1] would lie
        // outside the vector.
        if (!c.firmwareLengths.empty()) {
            EXPECT_EQ(fnv1a64(images.firmware().data(), c.firmware), got[i - 1].image) << c.kind;
        }
        // The offset starts again at 0 for the second image. The rows have at most one
        // manufacturing transfer, so its image digest is that of the whole image.
        for (unsigned long length : c.manufacturingLengths) {
            EXPECT_EQ(c.manufacturingBuffer, got[i].buffer) << c.kind;
            EXPECT_EQ(0u, got[i].offset) << c.kind;
            EXPECT_EQ(length, got[i].length) << c.kind;
            EXPECT_EQ(fnv1a64(images.manufacturing().data(), length), got[i].image) << c.kind;
            ++i;
        }
        for (const ExpanderTransfer& t : got) {
            // Mode 2 of WRITE BUFFER is the one that writes data at a given buffer offset.
            EXPECT_EQ(2u, t.mode);
            EXPECT_EQ(DEV, t.dev);
        }
    }
}

TEST(SASExpanderUpdate, PassThroughRecordOfATransfer)
{
    ExpanderRig rig(expanderDevice(3));
    rig.load(ExpanderImageBuilder(3).firmwareSize(20000).manufacturingSize(10).files());
    SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
    ASSERT_TRUE(runExpander(rig, exp));
    std::vector<SimCall> sent = rig.passThroughs();
    ASSERT_EQ(3u, sent.size());
    // The offset and the length are three bytes each, highest byte first: 00 40 00 is 16384 and 00
    // 0E 20 is 3616, together the 20000 bytes of the firmware. Byte 2 is the buffer, 0 here and 1
    // for the manufacturing image in the next record.
    EXPECT_EQ((std::vector<uint8_t>{0x3B, 0x02, 0x00, 0x00, 0x40, 0x00, 0x00, 0x0E, 0x20, 0x00}), sent[1].cdb);
    EXPECT_EQ((std::vector<uint8_t>{0x3B, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00}), sent[2].cdb);
    const SimCall& wb = sent[1];
    EXPECT_EQ(CTRL, wb.ctrlId);
    EXPECT_EQ(DEV, wb.deviceId);
    // The record is a 64-byte header followed directly by the 3616 data bytes.
    EXPECT_EQ(64u + 3616u, wb.dataSize);
    ASSERT_EQ(64u, wb.header.size());
    // Fields of the header are lowest byte first, unlike those in the command block, so they are
    // put together byte by byte. The data length fills the last four bytes.
    EXPECT_EQ(DEV, wb.header[0] | wb.header[1] << 8);  // targetId
    EXPECT_EQ(1u, wb.header[2]);                        // cmd
    EXPECT_EQ(0u, wb.header[3]);                        // lun
    EXPECT_EQ(1u, wb.header[4]);                        // data to the device
    EXPECT_EQ(60u, wb.header[8] | wb.header[9] << 8);   // timeout
    EXPECT_EQ(10u, wb.header[11]);                      // cdbLength
    EXPECT_EQ(3616u, wb.header[60] | wb.header[61] << 8 | wb.header[62] << 16 | wb.header[63] << 24u);
}

TEST(SASExpanderUpdate, RetriesAndStatusCodesTable)
{
    const json wb = {{"opcode", "0x3B"}};
    // Each fault starts from a copy of the WRITE BUFFER filter, so other commands, such as REQUEST
    // SENSE, are not hit by it.
    auto fault = [&wb](json extra) {
        json f = wb;
        f.update(extra);
        return f;
    };
    // Kind 3, firmware of two transfers, manufacturing of one.
    struct Case {
        const char* name;
        json faults;
        unsigned status;
        // A clean run sends 3 WRITE BUFFERs. The first count includes failed tries, the second
        // only what the expander took. One busy answer makes 1 + 3 = 4 sent and 3 received. A
        // transfer gets four tries at most, and a failed one ends the update: when the second
        // firmware transfer fails, 2 were sent, 1 was received and the manufacturing image is not
        // tried. Four check-sense answers in a row still lead to only one REQUEST SENSE.
        size_t writeBuffersSent, received, requestSenses;
        // One pause of 1 comes before each retry, so four tries give three pauses. Failures that
        // are not retried leave the list empty.
        std::vector<unsigned> sleeps;
        // Holds the SCSI status when the device itself refused the command, such as 2 or 8 in
        // these rows. It stays 0 when the library call failed instead.
        unsigned long storelibError;
    } cases[] = {
        {"busy once, then good", {fault({{"result", "0x8017"}, {"failFirst", 1}})}, 0, 4, 3, 0, {1}, 0},
        {"busy three times, then good", {fault({{"result", "0x8009"}, {"failFirst", 3}})}, 0, 6, 3, 0, {1, 1, 1}, 0},
        {"busy four times", {fault({{"result", "0x8009"}})}, 18, 4, 0, 0, {1, 1, 1}, 0},
        {"0x8017 four times", {fault({{"result", "0x8017"}})}, 2, 4, 0, 0, {1, 1, 1}, 0},
        {"write failed", {fault({{"result", 46}})}, 18, 1, 0, 0, {}, 0},
        {"check sense four times", {fault({{"result", 45}})}, 2, 4, 0, 1, {1, 1, 1}, 0},
        {"check sense once", {fault({{"result", 45}, {"failFirst", 1}})}, 0, 4, 3, 1, {1}, 0},
        {"other library code", {fault({{"result", "0x8001"}})}, 2, 1, 0, 0, {}, 0},
        {"check condition", {fault({{"scsiStatus", 2}, {"sense", "70000500000000000000000024"}})}, 2, 1, 0, 0, {}, 2},
        {"busy, then check condition on the retry",
         {fault({{"result", "0x8017"}, {"failFirst", 1}}), fault({{"scsiStatus", 8}})}, 2, 2, 0, 0, {1}, 8},
        {"second firmware transfer fails", {fault({{"result", 46}, {"skipFirst", 1}})}, 18, 2, 1, 0, {}, 0},
        {"manufacturing image fails", {fault({{"result", "0x8001"}, {"page", 1}})}, 2, 3, 2, 0, {}, 0},
    };
    for (const Case& c : cases) {
        ExpanderRig rig(expanderDevice(3), c.faults);
        rig.load(ExpanderImageBuilder(3).firmwareSize(20000).manufacturingSize(500).files());
        SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
        // Holds for the failing rows too, since runExpander() reports only that the download was
        // started.
        ASSERT_TRUE(runExpander(rig, exp)) << c.name;
        EXPECT_EQ(c.status, exp.getUpdateStatus()) << c.name;
        EXPECT_EQ(c.writeBuffersSent, rig.sent(0x3B)) << c.name;
        EXPECT_EQ(c.received, rig.received().size()) << c.name;
        EXPECT_EQ(c.requestSenses, rig.sent(0x03)) << c.name;
        EXPECT_EQ(c.sleeps, rig.sleeps()) << c.name;
        EXPECT_EQ(c.storelibError, exp.getStorelibError()) << c.name;
    }
}

// The sense data a check-sense answer brings are logged whole: the bytes
// the device sent, then zeros, never what the memory held before.
TEST(SASExpanderUpdate, LoggedSenseDataAreTheDevicesAndZeros)
{
    // With the failure limited to the first try, the update asks for the sense data once, logs
    // them and then goes on to the retry.
    ExpanderRig rig(expanderDevice(3), {{{"opcode", "0x3B"}, {"result", 45}, {"failFirst", 1}}});
    rig.load(ExpanderImageBuilder(3).firmwareSize(100).manufacturingSize(100).files());
    SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
    const std::string logFile = "debug.log";  // in the package directory
    DebugLog::getInstance()->enable(logFile);
    // Fresh memory holds no zeros while the update runs.
    mallopt(M_PERTURB, 0x5A);
    // The result is kept and asserted only after the allocator setting and the log are back to
    // normal. A failing ASSERT leaves the function at once and would carry both over into later
    // tests.
    const bool ran = runExpander(rig, exp);
    mallopt(M_PERTURB, 0);
    DebugLog::getInstance()->disable();
    ASSERT_TRUE(ran);
    EXPECT_EQ(1u, rig.sent(0x03));
    const std::string log = readFile(logFile);
    const size_t at = log.find("RequestSenseData=");
    ASSERT_NE(std::string::npos, at);
    std::string expected = "RequestSenseData=70:00:00:00:00:00:00:0a:";
    // Eight bytes are given above and i runs from 8 to 126, so the expected line has 127 bytes,
    // each with a colon after it, the last one included.
    for (int i = 8; i < 127; ++i)
        expected += "00:";
    // Cuts the log from the label through the end of its line. Comparing the whole line also
    // catches bytes printed beyond the expected 127.
    EXPECT_EQ(expected + "\n", log.substr(at, log.find('\n', at) + 1 - at));
}

TEST(SASExpanderUpdate, ImageBeyondTheCommandBlockFieldsIsRefusedBeforeAnythingIsSent)
{
    // 6 Gb/s: transfers of 0x4000 bytes; an image one byte past 16 MiB needs
    // an offset of 0x1000000.
    ExpanderRig rig(expanderDevice(3));
    rig.load(ExpanderImageBuilder(3).firmwareSize(100).manufacturingSize(0x1000001).files());
    SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
    ASSERT_TRUE(runExpander(rig, exp));
    // 1024 transfers of 0x4000 bytes cover 0x1000000, and the last byte would need that number as
    // its offset. Three bytes hold at most 0xFFFFFF, hence status 2. The firmware image of 100
    // bytes would fit, yet it is not sent either, so an expander never gets one image without the
    // other for this reason.
    EXPECT_EQ(2u, exp.getUpdateStatus());
    EXPECT_TRUE(rig.passThroughs().empty());
    // writeBuffer() applies the same limit when it is called directly, and does so before its
    // first transfer.
    EXPECT_EQ(2, exp.writeBuffer(rig.images()->getImage("u746_*.bin")->getBuffer(), 0x1000001, 1));
    EXPECT_TRUE(rig.passThroughs().empty());
}

TEST(SASExpanderUpdate, FlagsStaySetAndTheExpanderReportsItsNewRevision)
{
    ExpanderRig rig(expanderDevice(2, "0114", {{"expander", {{"newRevision", "0207"}}}}));
    rig.load(ExpanderImageBuilder(2).files());
    SASExpanderFWKDevice exp(CTRL, DEV, rig.talker());
    ASSERT_TRUE(runExpander(rig, exp));
    EXPECT_EQ(0u, exp.getUpdateStatus());
    // The reboot flags are still set after a successful update: the new firmware needs a restart
    // to take effect as far as the run's report is concerned.
    EXPECT_TRUE(exp.getRebootRequired());
    EXPECT_TRUE(exp.isPowerCycleRebootRequired());
    EXPECT_TRUE(exp.TelmoRoolbackSupported());
    EXPECT_EQ(0, exp.getMultipleDeviceDelay());
    // A second object is needed to see the new revision, because the identity is read at
    // construction.
    SASExpanderFWKDevice again(CTRL, DEV, rig.talker());
    EXPECT_EQ("0207", again.getFirmwareVersion());
}
