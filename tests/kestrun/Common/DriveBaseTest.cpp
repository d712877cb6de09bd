/*
 * Checks how a drive reads a firmware image header, compares versions and recognises a blank
 * component id. Image bytes go in through readImageHeader, and the getters then report what the
 * latest read stored. Identity and results are set by hand, so no controller takes part.
 */
#include "tests/kestrun/Common/DeviceBaseDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Lays a 64-byte header over 0xEE filler, so a read past the header does not find zeros. The size
// must be at least 64, because the header is cleared and filled without a length check.
std::vector<U8> image(size_t size, U8 flags, U8 models)
{
    std::vector<U8> data(size, 0xEE);
    std::memset(data.data(), 0, 64);
    data[8] = flags;
    std::memcpy(&data[9], "A08 ", 4);
    std::memcpy(&data[13], "A0\0\0", 4);
    data[17] = 30;
    data[63] = models;
    return data;
}

}  // namespace

TEST(DriveBase, ImageHeaderSizesAndModelTable)
{
    doubles::Drive drive;
    EXPECT_EQ(2, drive.readImageHeader(image(67, 0, 0).data(), 67));
    EXPECT_EQ(nullptr, drive.getImageDevices());

    std::vector<U8> small = image(68, 0x09, 0);
    ASSERT_EQ(0, drive.readImageHeader(small.data(), small.size()));
    EXPECT_EQ("A08", drive.getImageVersion());
    EXPECT_EQ("A0", drive.minPrevVersion());
    EXPECT_EQ(30, drive.getProcessTime());
    EXPECT_TRUE(drive.stripHeader());
    EXPECT_TRUE(drive.onlineDownload());
    EXPECT_EQ(1, drive.downloadMethod());
    size_t offset = 0;
    EXPECT_EQ(0, drive.locatePayload(small.data(), small.size(), offset));
    EXPECT_EQ(64u, offset);

    // Exactly 64 + 48 = 112 bytes is still refused for one model, but by then the list has been
    // created and is empty.
    EXPECT_EQ(2, drive.readImageHeader(image(112, 0, 1).data(), 112));
    ASSERT_NE(nullptr, drive.getImageDevices());
    EXPECT_TRUE(drive.getImageDevices()->empty());

    // Two 48-byte entries, each an 8-byte id and a 40-byte name, plus one byte: 161 is accepted.
    std::vector<U8> two = image(64 + 96 + 1, 0x06, 2);
    std::memcpy(&two[64], "  13402 ", 8);
    std::memset(&two[72], 0, 40);
    std::memcpy(&two[72], "VLD300SA657", 11);
    std::memcpy(&two[112], "13402\0\0\0", 8);
    std::memset(&two[120], 'M', 40);
    ASSERT_EQ(0, drive.readImageHeader(two.data(), two.size()));
    EXPECT_EQ(2, drive.downloadMethod());
    const std::vector<ImageDevice>& models = *drive.getImageDevices();
    ASSERT_EQ(2u, models.size());
    EXPECT_EQ("13402", models[0].getID());
    EXPECT_EQ("VLD300SA657", models[0].getName());
    EXPECT_EQ("13402", models[1].getID());
    EXPECT_EQ(std::string(40, 'M'), models[1].getName());

    std::vector<U8> method99 = image(68, 0x04, 0);
    ASSERT_EQ(0, drive.readImageHeader(method99.data(), method99.size()));
    EXPECT_EQ(99, drive.downloadMethod());
}

TEST(DriveBase, OutOfDateIgnoresCase)
{
    // Versions compare as text: A1 is a prefix of A10 and so sorts before it.
    struct Case {
        const char* image;
        const char* installed;
        bool outOfDate;
    } cases[] = {{"A08", "a07", true}, {"A07", "a07", false}, {"A1", "A10", false}, {"B", "a99", true}};
    for (const Case& c : cases) {
        doubles::Drive drive(0, 1);
        drive.setIdentity("13402", "X", c.installed);
        drive.setResult(15, 0, c.image);
        EXPECT_EQ(c.outOfDate, drive.isOutOfDate()) << c.image << " vs " << c.installed;
    }
}

TEST(DriveBase, BlankComponentId)
{
    // Eight blanks count as blank even when a ninth character follows.
    struct Case {
        const char* id;
        bool blank;
    } cases[] = {{"", true}, {"        ", true}, {"         9", true}, {" 1", false}, {"13402", false}};
    for (const Case& c : cases) {
        doubles::Drive drive;
        drive.setIdentity(c.id, "X", "Y");
        EXPECT_EQ(c.blank, drive.hasBlankDeviceID()) << "'" << c.id << "'";
    }
}
