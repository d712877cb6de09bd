/*
 * Checks tokens whose values are reached through SMI calls rather than read from the table. The
 * image describes two tokens in a 0xDA structure; reading one sends a class 0 request, changing
 * one a class 1 request, and the simulated BIOS keeps the values in its locations. In each test
 * the scope with the image is set up before a token is looked up in the shared table. The tests
 * compare the tokens' answers with the BIOS's state and with the requests it took to get them.
 */
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "qbsetup/smbios/SmiTokenDA.h"
#include "qbsetup/smbios/TokenTable.h"

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

using namespace smbiostest;

namespace
{
    smbios::IToken &tokenById(int id)
    {
        // The reference points into the shared table and must not outlive it. The id is not
        // checked; the callers pass 0x0201 or 0x0202, which the image holds.
        return *(*smbios::TokenTableFactory::instance()->sharedTable(nullptr))[id];
    }

    SmbiosImage smiTokens()
    {
        SmbiosImage image;
        // Each entry is a token's type, its location and its value.
        image.add(smiTokenStructure(0xDA00, 0x00B2, 0x5A, {{0x0201, 0x0123, 0x0005}, {0x0202, 0x0044, 0x8001}}))
            .add(endOfTable());
        return image;
    }
}

TEST(SmiToken, QueriesAskTheBiosEveryTime)
{
    PlatformScope scope(smiTokens());
    SimBios &bios = scope.driver.bios;
    smbios::IToken &t = tokenById(0x0201);
    EXPECT_TRUE(t.isString());
    EXPECT_TRUE(t.isBool());
    EXPECT_EQ(2u, t.getStringLength());

    // The token is active when its location holds the token's own value, 5.
    bios.locations[0x0123] = 5;
    EXPECT_TRUE(t.isActive());
    bios.locations[0x0123] = 0x10005;
    EXPECT_FALSE(t.isActive()) << "all 32 bits of result 2 count";
    // Two queries, two requests: nothing is cached, and the questions about kind and length above
    // sent none.
    ASSERT_EQ(2u, scope.driver.requests.size());
    EXPECT_EQ(0, scope.driver.requests[0].cls);
    EXPECT_EQ(0x0123u, scope.driver.requests[0].args[0]);
    EXPECT_EQ(0x00B2, scope.driver.requests[0].commandAddress);
    EXPECT_EQ(0x5A, scope.driver.requests[0].commandCode);

    struct Case
    {
        uint32_t stored;
        std::string text;
    };
    // The text is the low two bytes, lowest first, up to the first zero. 0x4241 gives "AB", 0x4100
    // begins with a zero and is empty, and 0x7A0000 has nothing in its low 16 bits.
    const Case cases[] = {{0x0041, "A"}, {0x4100, ""}, {0x4241, "AB"}, {0x7A0000, ""}};
    for (const Case &c : cases)
    {
        bios.locations[0x0123] = c.stored;
        uint8_t eight[8];
        std::memset(eight, 0xEE, sizeof eight);
        EXPECT_EQ(c.text, t.getString(eight, 8));
        EXPECT_EQ(static_cast<uint8_t>(c.stored), eight[0]);
        EXPECT_EQ(static_cast<uint8_t>(c.stored >> 8), eight[1]);
        for (int i = 2; i < 8; ++i)
            EXPECT_EQ(0, eight[i]);
    }
    // One byte cannot hold the two-byte value, so the buffer stays untouched.
    uint8_t one = 0xEE;
    t.getString(&one, 1);
    EXPECT_EQ(0xEE, one);
    bios.locations[0x0123] = 0x4100;
    uint8_t two[2] = {0xEE, 0xEE};
    EXPECT_EQ("", t.getString(two, 2));
    EXPECT_EQ(0x00, two[0]);
    EXPECT_EQ(0x41, two[1]) << "a buffer of two bytes receives both";
    // The comma sets the location before the call; without a buffer the text is still returned.
    EXPECT_EQ("AB", (bios.locations[0x0123] = 0x4241, t.getString(nullptr, 0)));

    bios.forcedStatus[{0, 0}] = -1;
    scope.driver.requests.clear();
    EXPECT_THROW(t.isActive(), smi::SmiExecutedWithError);
    EXPECT_THROW(t.getString(), smi::SmiExecutedWithError);
    EXPECT_EQ(2u, scope.driver.requests.size()) << "reads are not retried";
}

TEST(SmiToken, ChangesRetryOnceWithThePasswordsKey)
{
    PlatformScope scope(smiTokens());
    SimBios &bios = scope.driver.bios;
    smbios::IToken &t = tokenById(0x0202);
    auto &guarded = dynamic_cast<smbios::IProtectedToken &>(t);

    t.activate();
    EXPECT_EQ(0x8001u, bios.locations[0x44]);

    // A value needs two bytes, so a single one is dropped without a request.
    const uint8_t one[] = {'q'};
    scope.driver.requests.clear();
    t.setString(one, 1);
    EXPECT_TRUE(scope.driver.requests.empty());
    // The first two bytes make 0x1234, low byte first; the third is ignored.
    const uint8_t three[] = {0x34, 0x12, 0x99};
    t.setString(three, 3);
    EXPECT_EQ(0x1234u, bios.locations[0x44]);
    EXPECT_EQ(0x1234u, scope.driver.requests.at(0).args[1]);

    bios.setupPassword = "keelhaul";
    scope.driver.requests.clear();
    EXPECT_THROW(t.activate(), smi::PasswordVerificationFailed) << "the empty password does not match";
    EXPECT_EQ(0x1234u, bios.locations[0x44]);

    EXPECT_TRUE(guarded.supplyPassword("keelhaul"));
    EXPECT_EQ(-1, guarded.passwordValidation());
    scope.driver.requests.clear();
    t.activate();
    EXPECT_EQ(0x8001u, bios.locations[0x44]);
    // An attempt with key 0, two requests to obtain the key, and the repeated attempt with it.
    ASSERT_EQ(4u, scope.driver.requests.size());
    EXPECT_EQ(0u, scope.driver.requests[0].args[2]);
    EXPECT_EQ(bios.key, scope.driver.requests[3].args[2]);

    bios.forcedStatus[{1, 0}] = -1;
    EXPECT_THROW(t.activate(), smi::SmiExecutedWithError);
    EXPECT_TRUE(guarded.supplyPassword(""));
}

TEST(SmiToken, LocationAndDescription)
{
    PlatformScope scope(smiTokens());
    const smbios::IToken &t = tokenById(0x0201);
    const auto &view = dynamic_cast<const smbios::ISmiToken &>(t);
    view.smiLocation(nullptr, nullptr, nullptr);
    uint16_t address = 0;
    uint8_t code = 0, location = 0;
    view.smiLocation(&address, &code, &location);
    EXPECT_EQ(0x00B2, address);
    EXPECT_EQ(0x5A, code);
    // The output has 8 bits, so location 0x0123 arrives as 0x23.
    EXPECT_EQ(0x23, location);

    std::ostringstream s;
    // The 17 behind the token shows that printing leaves the stream in decimal; in hex it would
    // read 11.
    s << t << " " << 17;
    EXPECT_EQ("DMI type 0xda  Handle 0xda00  CmdIO Port 0x00b2  CmdIO Code 0x5a  Type 0x0201  Location 0x0123"
              " value 0005 17",
              s.str());
    EXPECT_TRUE(scope.driver.requests.empty());
    EXPECT_EQ(nullptr, dynamic_cast<const smbios::ICmosToken *>(&t));
    // Offset 4 is the first field after the structure's header, the command address.
    EXPECT_EQ(0x00B2, t.getItem().readU16(4));
}
