#include "DeviceBaseDoubles.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EnclosureBase, TpiKeepsBitsEightToEleven)
{
    doubles::Enclosure encl(0, 1);
    U8 page[48] = {};
    const U8 id[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x7B, 0x00};
    std::memcpy(page + 20, id, 8);
    encl.takeTPI(page);
    EXPECT_EQ(0xB00u, encl.getTPI());
    page[26] = 0x70;
    encl.takeTPI(page);
    EXPECT_EQ(0u, encl.getTPI());
}

TEST(EnclosureBase, SerialNumberIsTrimmed)
{
    doubles::Enclosure encl(0, 1);
    EXPECT_EQ(0, encl.getSerialNumberSize());
    EXPECT_TRUE(encl.hasBlankSerialNumber());
    U8 inquiry[48] = {};
    std::memcpy(inquiry + 36, "  ABC   ", 8);
    encl.takeSerialNumber(inquiry);
    EXPECT_EQ("ABC", encl.getSerialNumber());
    EXPECT_EQ(8, encl.getSerialNumberSize());
    EXPECT_FALSE(encl.hasBlankSerialNumber());
    std::memcpy(inquiry + 36, "        ", 8);
    encl.takeSerialNumber(inquiry);
    EXPECT_EQ("", encl.getSerialNumber());
    EXPECT_TRUE(encl.hasBlankSerialNumber());
}

TEST(EnclosureBase, OutOfDateOverPresentSims)
{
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
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(10));
    EXPECT_EQ(7u, encl.getUpdateStatus_Sim(-1));
    EXPECT_EQ("", encl.getSIM_Names(10));
    EXPECT_EQ("", encl.getFw_Sim_Initial(-3));
    doubles::Enclosure templ;
    EXPECT_EQ(0, templ.getnumberOfSims());
    EXPECT_EQ(0u, templ.getTPI());
}
