// The drive update side through the stand-ins: image checks, -useid, the
// WRITE BUFFER download with its retries, and the 24-bit limit.
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/SASHDD/SASHardDriveFWKDevice.h"

#include "tests/support/DriveImageBuilder.h"
#include "tests/support/DriveSimRig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace testing_support;
using nlohmann::json;

namespace {

const U32 CTRL = 0x01000000;

json sasDrive(int id, const char* componentId, const char* revision)
{
    return {{"id", id},
            {"interface", "SAS"},
            {"inquiry", {{"product", "VLD300SA657"}, {"revision", revision}}},
            {"vpd", {{"dc", {{"componentId", componentId}}}}},
            {"download", {{"newRevision", "GA0B"}}}};
}

std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

typedef std::vector<std::pair<std::string, std::string>> Files;
Files one(const DriveImageBuilder& image) { return {{"d.fwh", text(image.build())}}; }

DriveImageBuilder validImage() { return DriveImageBuilder().model("13402", "VLD300SA657").minPrevious("GA0A"); }

// The images of a run loaded the way the update run loads them.
std::unique_ptr<ImageFiles> loadImages(DriveSimRig& rig, const Files& files)
{
    for (const auto& f : files)
        rig.package().tempDir().write("images/" + f.first, f.second);
    std::unique_ptr<ImageFiles> images(new ImageFiles(rig.package().tempDir().file("images")));
    SASHardDriveFWKDevice family(rig.talker());
    family.getFWImageFiles(images.get());
    return images;
}

struct Outcome {
    unsigned status;
    bool passedChecks;
    size_t transfers;
};

Outcome runDrive(DriveSimRig& rig, SASHardDriveFWKDevice& drive, ImageFiles* images)
{
    rig.clearJournal();
    int populated = drive.populateFileVersion(images);
    bool passed = (populated == 0 || populated == 15) && drive.depCheck();
    if (passed)
        drive.updateDevice(images);
    return Outcome{drive.getUpdateStatus(), passed, rig.writeBuffers().size()};
}

}  // namespace

TEST(SASHardDriveUpdate, ImageChecksTable)
{
    struct Case {
        const char* name;
        Files files;
        unsigned status;
        bool passes;
    } cases[] = {
        {"valid", one(validImage()), 0, true},
        {"67 bytes", {{"d.fwh", std::string(67, '\0')}}, 2, false},
        {"table reaches the end", one(validImage().payload({})), 2, false},
        {"count beyond the file", one(validImage().declaredModels(255)), 2, false},
        {"method 2", one(validImage().flags(0x0B)), 2, false},
        {"method 99", one(validImage().flags(0x0D)), 2, false},
        {"no online download", one(validImage().flags(0x08)), 2, false},
        {"other model", one(DriveImageBuilder().model("13403", "X").model(" 1340", "Y")), 7, false},
        {"minimum above installed", one(validImage().minPrevious("GA0B")), 19, false},
        {"minimum same in other case", one(validImage().minPrevious("ga0a")), 0, true},
        {"two images", {{"a.fwh", text(validImage().build())}, {"b.FWH", text(validImage().build())}}, 2, false},
        {"no image", {{"readme.txt", "x"}}, 9, false},
    };
    for (const Case& c : cases) {
        DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000", json::array({sasDrive(5, "13402", "GA0A")})));
        std::unique_ptr<ImageFiles> images = loadImages(rig, c.files);
        SASHardDriveFWKDevice drive(CTRL, 5, 2, rig.talker());
        Outcome o = runDrive(rig, drive, images.get());
        EXPECT_EQ(c.status, o.status) << c.name;
        EXPECT_EQ(c.passes, o.passedChecks) << c.name;
        EXPECT_EQ(c.passes ? 1u : 0u, o.transfers) << c.name;
    }
}

TEST(SASHardDriveUpdate, DownloadSendsThePayloadAndTheDriveReportsItsNewRevision)
{
    DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000", json::array({sasDrive(5, "13402", "GA0A")})));
    DriveImageBuilder builder = validImage().model("13404", "Other").processTime(90);
    std::vector<uint8_t> image = builder.build();
    std::unique_ptr<ImageFiles> images = loadImages(rig, {{"drive.fwh", text(image)}});
    SASHardDriveFWKDevice drive(CTRL, 5, 2, rig.talker());
    ASSERT_TRUE(runDrive(rig, drive, images.get()).passedChecks);
    EXPECT_EQ(0u, drive.getUpdateStatus());
    EXPECT_EQ(90, drive.getProcessTime());
    EXPECT_EQ("GA0B", drive.getImageVersion());

    std::vector<SimCall> sent;
    for (const SimCall& call : rig.passThroughs())
        sent.push_back(call);
    ASSERT_EQ(1u, sent.size());
    const SimCall& wb = sent[0];
    EXPECT_EQ((std::vector<uint8_t>{0x3B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8, 0x00}), wb.cdb);
    EXPECT_EQ(64u + 1000u, wb.dataSize);
    EXPECT_EQ(5u, wb.deviceId);
    EXPECT_EQ(1u, wb.header[4]);   // data to the device
    EXPECT_EQ(30u, wb.header[8]);  // timeout
    EXPECT_EQ(10u, wb.header[11]);

    std::vector<DriveJournalLine> writes = rig.writeBuffers();
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(0u, writes[0].number("offset"));
    EXPECT_EQ(1000u, writes[0].number("length"));
    EXPECT_EQ(fnv1a64(image.data() + builder.payloadOffset(), 1000), std::stoull(writes[0]["image"], nullptr, 16));

    SASHardDriveFWKDevice again(CTRL, 5, 2, rig.talker());
    EXPECT_EQ("GA0B", again.getFirmwareVersion());
    EXPECT_FALSE(again.isOutOfDate());
}

// The records go in place in front of the payload; the loaded image must
// come out of each download as it went in, so the next drive of the run
// reads the same header and gets the same payload.
TEST(SASHardDriveUpdate, DownloadLeavesTheLoadedImageAsItWasForTheNextDrive)
{
    for (bool stripHeader : {true, false}) {
        SCOPED_TRACE(stripHeader ? "payload after the header" : "whole file");
        DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000",
                                            json::array({sasDrive(5, "13402", "GA0A"), sasDrive(6, "13402", "GA0A")})));
        DriveImageBuilder builder = validImage();
        if (!stripHeader)
            builder.flags(DriveImageBuilder::ONLINE_DOWNLOAD);
        const std::vector<uint8_t> image = builder.build();
        std::unique_ptr<ImageFiles> images = loadImages(rig, {{"drive.fwh", text(image)}});
        ImageFile* loaded = images->getImage("*.fwh");
        ASSERT_NE(nullptr, loaded);
        std::vector<std::string> digests;
        for (U16 id : {5, 6}) {
            SASHardDriveFWKDevice drive(CTRL, id, 2, rig.talker());
            ASSERT_TRUE(runDrive(rig, drive, images.get()).passedChecks);
            EXPECT_EQ(0u, drive.getUpdateStatus());
            EXPECT_EQ(image, std::vector<uint8_t>(loaded->getBuffer(), loaded->getBuffer() + loaded->getSize()));
            ASSERT_EQ(1u, rig.writeBuffers().size());
            digests.push_back(rig.writeBuffers()[0]["image"]);
        }
        const size_t from = stripHeader ? builder.payloadOffset() : 0;
        const unsigned long long expected = fnv1a64(image.data() + from, image.size() - from);
        for (const std::string& digest : digests)
            EXPECT_EQ(expected, std::stoull(digest, nullptr, 16));
    }
}

TEST(SASHardDriveUpdate, WholeFileWithoutStripHeader)
{
    DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000", json::array({sasDrive(5, "13402", "GA0A")})));
    std::vector<uint8_t> image = validImage().flags(DriveImageBuilder::ONLINE_DOWNLOAD).build();
    std::unique_ptr<ImageFiles> images = loadImages(rig, {{"drive.fwh", text(image)}});
    SASHardDriveFWKDevice drive(CTRL, 5, 2, rig.talker());
    ASSERT_TRUE(runDrive(rig, drive, images.get()).passedChecks);
    std::vector<DriveJournalLine> writes = rig.writeBuffers();
    ASSERT_EQ(1u, writes.size());
    EXPECT_EQ(image.size(), writes[0].number("length"));
    EXPECT_EQ(fnv1a64(image.data(), image.size()), std::stoull(writes[0]["image"], nullptr, 16));
}

TEST(SASHardDriveUpdate, UseIdOnlyReplacesTheFallbackId)
{
    json plain = {{"id", 6}, {"interface", "SAS"}, {"inquiry", {{"product", "MBE2073RC"}, {"revision", "GA0A"}}}};
    DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000",
                                        json::array({plain, sasDrive(5, "15316", "GA0A")})));
    std::unique_ptr<ImageFiles> images =
        loadImages(rig, {{"d.fwh", text(DriveImageBuilder().model("12345", "MBE2073RC").build())}});
    SASHardDriveFWKDevice unnamed(CTRL, 6, 2, rig.talker());
    SASHardDriveFWKDevice named(CTRL, 5, 2, rig.talker());
    unnamed.setDeviceID("12345");
    named.setDeviceID("12345");
    EXPECT_EQ("15316", named.getIDriveID());
    EXPECT_TRUE(runDrive(rig, unnamed, images.get()).passedChecks);
    EXPECT_EQ(0u, unnamed.getUpdateStatus());
    EXPECT_EQ(7u, runDrive(rig, named, images.get()).status);
}

TEST(SASHardDriveUpdate, RetriesAndFailureCodes)
{
    struct Case {
        const char* name;
        json faults;
        unsigned status;
        std::vector<unsigned> sleeps;
        size_t sends;
        unsigned long storelibError;
    } cases[] = {
        {"busy three times then good", json::array({{{"opcode", "0x3B"}, {"result", "0x8017"}, {"failFirst", 3}}}), 0,
         {1, 1, 1}, 4, 0},
        {"0x8009 every time", json::array({{{"opcode", "0x3B"}, {"result", "0x8009"}}}), 18, {1, 1, 1}, 4, 0},
        {"0x8017 every time", json::array({{{"opcode", "0x3B"}, {"result", "0x8017"}}}), 2, {1, 1, 1}, 4, 0},
        {"46 is not retried", json::array({{{"opcode", "0x3B"}, {"result", 46}}}), 18, {}, 1, 0},
        {"check condition", json::array({{{"opcode", "0x3B"}, {"scsiStatus", 2}}}), 2, {}, 1, 2},
        {"retry ends in check condition",
         json::array({{{"opcode", "0x3B"}, {"result", "0x8009"}, {"failFirst", 1}},
                      {{"opcode", "0x3B"}, {"scsiStatus", 2}, {"failFirst", 1}}}),
         2, {1}, 2, 2},
    };
    for (const Case& c : cases) {
        DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000",
                                            json::array({sasDrive(5, "13402", "GA0A")}), c.faults));
        std::unique_ptr<ImageFiles> images = loadImages(rig, {{"d.fwh", text(validImage().build())}});
        SASHardDriveFWKDevice drive(CTRL, 5, 2, rig.talker());
        ASSERT_TRUE(runDrive(rig, drive, images.get()).passedChecks) << c.name;
        EXPECT_EQ(c.status, drive.getUpdateStatus()) << c.name;
        EXPECT_EQ(c.sleeps, rig.host().sleeper.sleeps()) << c.name;
        EXPECT_EQ(c.sends, rig.passThroughs().size()) << c.name;
        EXPECT_EQ(c.storelibError, drive.getStorelibError()) << c.name;
    }
}

TEST(SASHardDriveUpdate, PayloadBeyondTwentyFourBitsIsRefusedBeforeSending)
{
    DriveSimRig rig(DriveSimRig::server("libstorelibir.so", "0x01000000", json::array({sasDrive(5, "13402", "GA0A")})));
    SASHardDriveFWKDevice drive(CTRL, 5, 2, rig.talker());
    rig.clearJournal();
    std::vector<unsigned char> payload(0x1000000, 0xA5);
    EXPECT_EQ(2, drive.writeBuffer(payload.data(), static_cast<long>(payload.size())));
    EXPECT_TRUE(rig.passThroughs().empty());
    EXPECT_EQ(0, drive.writeBuffer(payload.data(), 0));
    EXPECT_TRUE(rig.passThroughs().empty());
    EXPECT_EQ(0, drive.writeBuffer(payload.data(), 0xFFFFFF));
    ASSERT_EQ(1u, rig.writeBuffers().size());
    EXPECT_EQ(0xFFFFFFu, rig.writeBuffers()[0].number("length"));
}
