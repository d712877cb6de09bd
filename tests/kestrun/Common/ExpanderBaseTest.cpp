/*
 * Checks which expander kind is derived from inquiry text, what an expander reports without a
 * library, and when its firmware counts as out of date.
 */
#include "tests/kestrun/Common/DeviceBaseDoubles.h"

#include <gtest/gtest.h>

TEST(ExpanderIdentity, KindFromDetectionText)
{
    // Without "SAS2" the text "SAS BP" is enough for the 3GB kind. With it a known model must
    // follow, and U746 wins when W546 is present as well.
    struct Case {
        const char* text;
        int kind;
        bool supported;
    } cases[] = {
        {"SAS2 BP U346 0114", SASExpanderFWKDevice::SAS_EXPANDER_6GB_U346, true},
        {"SAS2 BP W546 U746", SASExpanderFWKDevice::SAS_EXPANDER_6GB_U746, true},
        {"SAS2 BP W546", SASExpanderFWKDevice::SAS_EXPANDER_6GB_W546, true},
        {"SAS2 BP X999", SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, false},
        {"SAS BP 0114", SASExpanderFWKDevice::SAS_EXPANDER_3GB, true},
        {"SAS2 EXP", SASExpanderFWKDevice::SAS_EXPANDER_UNKNOWN, false},
    };
    for (const Case& c : cases) {
        doubles::Expander exp(0, 0x20);
        EXPECT_EQ(c.supported, exp.takeInquiry(c.text, "0114")) << c.text;
        EXPECT_EQ(c.kind, exp.getExpanderType()) << c.text;
        // The product id is checked only for supported kinds, whereas the version is taken even
        // when the kind is unknown.
        if (c.supported) {
            EXPECT_EQ("SAS BP Expander", exp.getProductID());
        }
        EXPECT_EQ("0114", exp.getFirmwareVersion());
    }
}

TEST(ExpanderIdentity, NoLibraryMeansNotSupported)
{
    doubles::Expander exp(0, 0x20);
    EXPECT_EQ(21u, exp.getUpdateStatus());
    EXPECT_EQ(-9, exp.getDeviceType());
    EXPECT_TRUE(exp.getRebootRequired());
    EXPECT_TRUE(exp.isPowerCycleRebootRequired());
}

TEST(ExpanderIdentity, OutOfDateAgainstFixedImageVersion)
{
    // Case matters here: 'a' sorts after every capital letter, so a000 is not older although A05B
    // is.
    struct Case {
        const char* installed;
        bool outOfDate;
    } cases[] = {{"0114", true}, {"A05B", true}, {"a000", false}, {"ZZZZ", false}};
    for (const Case& c : cases) {
        doubles::Expander exp(0, 0x20);
        exp.setIdentity("21952", c.installed);
        exp.setResult(15, 0, "Z.ZZ");
        EXPECT_EQ(c.outOfDate, exp.isOutOfDate()) << c.installed;
    }
}
