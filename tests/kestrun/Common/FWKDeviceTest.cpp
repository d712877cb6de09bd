/*
 * Checks the helpers that devices share: the enumeration id text, trimming, hex parsing,
 * lower-casing and the update status defaults.
 */
#include "kestrun/Common/FWKDevice.h"

#include <gtest/gtest.h>

namespace {

// Fills in the overrides with fixed answers so that the base class can be created, and inherits
// its constructors, with or without ids.
class PlainDevice : public FWKDevice {
public:
    using FWKDevice::FWKDevice;
    bool depCheck() override { return true; }
    int updateDevice(ImageFiles*) override { return 0; }
    int populateFileVersion(ImageFiles*) override { return 0; }
    bool isOutOfDate() override { return false; }
    int getFWImageFiles(ImageFiles*) override { return 0; }
    void setDeviceID(const std::string&) override {}
};

TEST(FWKDevice, EnumerationIdIsLowerCaseHexWithoutPadding)
{
    PlainDevice controller(0x2000003, 0xFFFE, nullptr);
    EXPECT_EQ("CtrlId 2000003 DeviceId fffe", controller.getstrEnumId());
    EXPECT_EQ(15u, controller.getUpdateStatus());
    PlainDevice drive(0x0, 0x1A, nullptr);
    EXPECT_EQ("CtrlId 0 DeviceId 1a", drive.getstrEnumId());
    // The widest id fits the room the documents give it, and the text they
    // write equals the one the logs show.
    PlainDevice widest(0xFFFFFFFF, 0xFFFF, nullptr);
    char text[FWKDevice::ENUM_ID_MAX];
    // The return value of putEnumId marks where the text ends, so the buffer needs no terminator.
    EXPECT_EQ("CtrlId ffffffff DeviceId ffff", std::string(text, widest.putEnumId(text)));
    EXPECT_EQ("CtrlId ffffffff DeviceId ffff", widest.getstrEnumId());
}

TEST(FWKDevice, TrimCutsAtNulAndStripsBlanksOnly)
{
    PlainDevice d;
    // The explicit length of 5 keeps the bytes behind the NUL in the input; without it the string
    // would already end at "ab". Tabs stay, because only blanks are stripped.
    struct Case { std::string in, out; } cases[] = {
        {"  word  ", "word"},
        {"    ", ""},
        {std::string("ab\0cd", 5), "ab"},
        {"\tx\t", "\tx\t"},
        {" a b ", "a b"},
    };
    for (Case& c : cases) {
        std::string s = c.in;
        d.trim(s);
        EXPECT_EQ(c.out, s);
    }
}

TEST(FWKDevice, HelpersAndTemplateDefaults)
{
    PlainDevice d;
    EXPECT_EQ(d.Hex2Dec("1000"), 0x1000);
    EXPECT_EQ(d.Hex2Dec("ABCD"), d.Hex2Dec("abcd"));
    EXPECT_EQ(d.Hex2Dec(" 0073"), 0x73);
    EXPECT_EQ("abc-12.z", d.toLowerCase("AbC-12.Z"));
    EXPECT_EQ("", d.getstrEnumId());
    EXPECT_EQ(0, d.checkFamilySystemDep());
    // A device created without ids starts at status 0, while one with ids starts at 15.
    EXPECT_EQ(0u, d.getUpdateStatus());
    d.setAbortedState();
    EXPECT_EQ(24u, d.getUpdateStatus());
}

}  // namespace
