/*
 * Builds SMBIOS structures in memory, puts them behind a simulated platform and checks CMOS and
 * password tokens by the bytes and port accesses they leave behind. The order is the same
 * throughout: fill an image, close it with the end-of-table structure, open a PlatformScope on it,
 * and only then look tokens up through the shared token table. Bytes are planted and inspected
 * directly in the scope's CMOS, so a token's own reads and writes are what is under test. Refusals
 * are compared by message text.
 */
#include "qbsetup/smbios/CmosRWFactory.h"
#include "qbsetup/smbios/CmosTokens.h"
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"
#include "qbsetup/smbios/TokenTable.h"

#include <cstring>
#include <functional>
#include <sstream>

#include "tests/qbsetup/smbios/support/WhatOf.h"

#include <gtest/gtest.h>

using namespace smbiostest;

namespace
{
    // Goes through the factory singleton, so a PlatformScope has to exist before the call. The
    // reference points at a token inside the shared table and is not for the caller to delete.
    smbios::IToken &tokenById(int id)
    {
        return *(*smbios::TokenTableFactory::instance()->sharedTable(nullptr))[id];
    }

    std::string printed(const smbios::IToken &t)
    {
        std::ostringstream s;
        s << t;
        return s.str();
    }

    // Byte value 0xC000 (4 bytes at 0x31), on/off 0x0010 (bit 0 at 0x30),
    // on/off 0x0011 (high nibble 0xA at 0x30), one byte 0x0012 at 0x35; a
    // byte checksum over 0x30..0x3E stored at 0x3F.
    SmbiosImage cmosImage()
    {
        SmbiosImage image;
        // The arguments after the handle are index port, data port, checksum kind (1 for a byte
        // sum), first and last covered location, and where the sum is stored. Each token row is
        // id, location, AND mask, OR value. An AND mask of 0 makes a value token, and the last
        // number is then its length.
        image.add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0x30, 0x3E, 0x3F,
                                     {{0xC000, 0x31, 0x00, 4}, {0x0010, 0x30, 0xFE, 0x01}, {0x0011, 0x30, 0x0F, 0xA0},
                                      {0x0012, 0x35, 0x00, 0x00}}))
            .add(endOfTable());
        return image;
    }
}

TEST(CmosToken, OnOffTokensMaskTheirByte)
{
    struct Case
    {
        int id;
        uint8_t byte;
        bool active;
        uint8_t afterActivate;
    };
    // A token is active when the bits outside its AND mask equal its OR value, and activating
    // keeps the masked bits and puts in the OR value. For 0x11 with byte 0x0C, the high nibble 0
    // is not 0xA0, so it is inactive, and (0x0C & 0x0F) | 0xA0 gives 0xAC. For 0x10 with 0xFE, bit
    // 0 is clear and becomes set, giving 0xFF.
    const Case cases[] = {{0x10, 0x01, true, 0x01},  {0x10, 0x03, true, 0x03},  {0x10, 0x00, false, 0x01},
                          {0x10, 0x02, false, 0x03}, {0x10, 0xFE, false, 0xFF}, {0x11, 0xA7, true, 0xA7},
                          {0x11, 0xA0, true, 0xA0},  {0x11, 0xB0, false, 0xA0}, {0x11, 0x0C, false, 0xAC}};
    for (const Case &c : cases)
    {
        PlatformScope scope(cmosImage());
        // Planted directly before the token is queried, so the row's start value does not depend
        // on the token's own write path.
        scope.cmos.at(0x70, 0x30) = c.byte;
        smbios::IToken &t = tokenById(c.id);
        EXPECT_TRUE(t.isBool());
        EXPECT_FALSE(t.isString());
        EXPECT_EQ(c.active, t.isActive()) << std::hex << c.id << " " << int(c.byte);
        t.activate();
        EXPECT_EQ(c.afterActivate, scope.cmos.at(0x70, 0x30)) << std::hex << c.id << " " << int(c.byte);
    }
}

TEST(CmosToken, ByteValuesReadIntoBuffersAndWritePaddedOrCut)
{
    PlatformScope scope(cmosImage());
    // The zero in second place separates the two forms of reading: the returned string ends at it,
    // while the caller's buffer receives all four stored bytes.
    const uint8_t stored[] = {'Q', 0, 'R', 'S'};
    for (int i = 0; i < 4; ++i)
        scope.cmos.at(0x70, 0x31 + i) = stored[i];
    smbios::IToken &t = tokenById(0xC000);
    EXPECT_EQ(4u, t.getStringLength());

    uint8_t four[4];
    // Four value bytes need room for a terminator as well, so a buffer of 4 is one short.
    EXPECT_EQ("called getString() with too small of a buffer.", whatOf([&] { t.getString(four, 4); }));
    uint8_t five[5];
    // Filled with a non-zero pattern so that the zero in the fifth place must have been written by
    // getString().
    std::memset(five, 0xEE, sizeof five);
    EXPECT_EQ("Q", t.getString(five, 5));
    EXPECT_EQ(0, std::memcmp(five, "Q\0RS\0", 5));
    // With a null buffer the size is not checked, so even 1 is accepted and only the string is
    // returned.
    EXPECT_EQ("Q", t.getString(nullptr, 1));
    EXPECT_THROW(t.getString(four, 4), smbios::ParameterError);

    // A short value is padded with zeros to the token's length, so the old R and S at 0x33 and
    // 0x34 must disappear.
    const uint8_t two[] = {'x', 'y'};
    t.setString(two, 2);
    EXPECT_EQ("xy", t.getString());
    EXPECT_EQ(0, scope.cmos.at(0x70, 0x33));
    EXPECT_EQ(0, scope.cmos.at(0x70, 0x34));
    // A long value is cut to the token's length. The fifth byte would land on 0x35, which belongs
    // to token 0x12, so that location has to stay 0.
    const uint8_t six[] = {'1', '2', '3', '4', '5', '6'};
    t.setString(six, 6);
    EXPECT_EQ("1234", t.getString());
    EXPECT_EQ(0, scope.cmos.at(0x70, 0x35)) << "only the token's bytes are written";

    smbios::IToken &single = tokenById(0x12);
    EXPECT_EQ(1u, single.getStringLength()) << "length 0 counts as 1";
}

TEST(CmosToken, KindMismatchesAreRefusedBeforeCmosIsTouched)
{
    PlatformScope scope(cmosImage());
    smbios::IToken &bit = tokenById(0x10);
    smbios::IToken &value = tokenById(0xC000);
    // Cleared after both lookups, so anything in the trace at the end comes from the refused calls
    // alone.
    scope.cmos.trace.clear();
    EXPECT_EQ("tried to call getString() on a bit token.", whatOf([&] { bit.getString(); }));
    EXPECT_EQ("tried to setString() on non-string.", whatOf([&] { bit.setString(nullptr, 0); }));
    EXPECT_EQ("tried to getStringLength on non-string.", whatOf([&] { bit.getStringLength(); }));
    EXPECT_EQ("tried to call isActive() on a string token.", whatOf([&] { value.isActive(); }));
    EXPECT_EQ("tried to activate() a string token.", whatOf([&] { value.activate(); }));
    EXPECT_THROW(value.activate(), smbios::InvalidAccessMode);
    EXPECT_TRUE(scope.cmos.trace.empty());
}

TEST(CmosToken, AValueWriteUpdatesEachCoveringChecksumOnce)
{
    SmbiosImage image;
    // The first structure holds the token and a byte sum over 0x30..0x3E. The second has checksum
    // kind 0, a word sum over 0x20..0x37 stored high byte first at 0x40 and 0x41. The third covers
    // 0x60..0x6F, away from the value at 0x31..0x34. The last two carry no tokens, yet their
    // ranges are still watched.
    image.add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0x30, 0x3E, 0x3F, {{0xC000, 0x31, 0x00, 4}}))
        .add(cmosTokenStructure(0xD401, 0x70, 0x71, 0, 0x20, 0x37, 0x40, {}))
        .add(cmosTokenStructure(0xD402, 0x70, 0x71, 1, 0x60, 0x6F, 0x70, {}))
        .add(endOfTable());
    PlatformScope scope(image);
    smbios::IToken &t = tokenById(0xC000);
    // Reset after the table is built, so that only the writes made by setString() are counted.
    scope.cmos.dataWrites = 0;
    const uint8_t value[] = {1, 2, 3, 4};
    t.setString(value, 4);
    // The other covered bytes are zero, so both sums are 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(10, scope.cmos.at(0x70, 0x3F));
    EXPECT_EQ(0, scope.cmos.at(0x70, 0x40));
    EXPECT_EQ(10, scope.cmos.at(0x70, 0x41));
    EXPECT_EQ(0, scope.cmos.at(0x70, 0x70)) << "a range that does not cover the value is not rewritten";
    // Four value bytes, one byte sum and one two-byte word sum. Updating the sums after every
    // value byte would give 4 + 4 * 3 = 16. The count also shows that the third range was left
    // alone, since rewriting its zero sum would not change the stored byte.
    EXPECT_EQ(4u + 1u + 2u, scope.cmos.dataWrites);
}

TEST(CmosToken, AValuePastItsBankIsRefusedBeforeAnyByteIsWritten)
{
    struct Case
    {
        const char *name;
        Structure structure;
        int id;
        bool refused;
    };
    // A bank holds locations 0x00..0xFF. Eight bytes from 0xFC would run to 0x103 and four from
    // 0xFE to 0x101, so both are refused, while four from 0xFC end exactly at 0xFF.
    PasswordFields eight;
    eight.location = 0xFC;
    eight.length = 8;
    eight.checksumAt = 0x7F;
    PasswordFields four = eight;
    four.length = 4;
    const Case cases[] = {
        {"password of 8 at 0xFC", passwordStructure(0xD5, 0xD500, eight), 0x5C, true},
        {"value of 4 at 0xFE", cmosTokenStructure(0xD400, 0x72, 0x73, 1, 0, 0, 0, {{0xC000, 0xFE, 0, 4}}), 0xC000,
         true},
        {"password of 4 at 0xFC", passwordStructure(0xD5, 0xD500, four), 0x5C, false},
    };
    for (const Case &c : cases)
    {
        SmbiosImage image;
        image.add(c.structure).add(endOfTable());
        PlatformScope scope(image);
        ScratchDir dir;
        const std::string map = dir.file("cmos.map");
        // The map file places a bank at index port times 0x100, so port 0x72 occupies
        // 0x7200..0x72FF. A size of 0x7400 also includes the following bank, where a write running
        // past the end would show.
        writeFileBytes(map, std::vector<uint8_t>(0x7400, 0));
        scope.useCmosMapFile(map);
        const uint8_t value[] = {1, 2, 3, 4, 5, 6, 7, 8};
        // whatOf() gives "no failure" when the call returns normally. All eight bytes are offered
        // in each case, so the four-byte password also has its value cut.
        const std::string failure = whatOf([&] { tokenById(c.id).setString(value, 8); });
        const std::vector<uint8_t> bytes = readFileBytes(map);
        // Stays all zero for a refused case, which requires that neither value bytes nor a
        // checksum were written.
        std::vector<uint8_t> expected(0x7400, 0);
        if (c.refused)
        {
            // Finding the prefix at position 0 is a starts-with check, so the rest of the message
            // is left open.
            EXPECT_EQ(0u, failure.rfind("Internal error: CMOS bytes ", 0)) << c.name << ": " << failure;
        }
        else
        {
            EXPECT_EQ("no failure", failure) << c.name;
            for (uint32_t i = 0; i < 4; ++i)
                expected[0x72FC + i] = value[i];
            expected[0x727F] = 10;  // the checksum covers all four bytes
        }
        EXPECT_EQ(expected, bytes) << c.name << ": nothing past the bank, nothing in the next one";
    }
}

TEST(CmosToken, DescriptionLines)
{
    PlatformScope scope(cmosImage());
    // With 0x01 here, token 0x10 is active and prints 1. Token 0x11 sees a high nibble of 0
    // instead of 0xA and prints 0.
    scope.cmos.at(0x70, 0x30) = 0x01;
    const char value[] = "WXYZ";
    for (int i = 0; i < 4; ++i)
        scope.cmos.at(0x70, 0x31 + i) = static_cast<uint8_t>(value[i]);
    EXPECT_EQ("DMI type 0xd4  Handle 0xd400  Index Port 0x70  Data Port 0x71  Type 0xc000  Location 0x31"
              " STRING  Length 04 value(WXYZ)",
              printed(tokenById(0xC000)));
    EXPECT_EQ("DMI type 0xd4  Handle 0xd400  Index Port 0x70  Data Port 0x71  Type 0x0010  Location 0x30"
              " AND(fe) OR(1)  BITFIELD: 1",
              printed(tokenById(0x10)));
    std::ostringstream s;
    // The description contains hex numbers, so the decimal 255 after it shows that the stream's
    // number base is put back.
    s << 255 << " " << tokenById(0x11) << " " << 255;
    EXPECT_EQ("255 DMI type 0xd4  Handle 0xd400  Index Port 0x70  Data Port 0x71  Type 0x0011  Location 0x30"
              " AND(f) OR(a0)  BITFIELD: 0 255",
              s.str());

    uint16_t index = 0, data = 0;
    uint8_t location = 0;
    // The three results come back through reference parameters, and the interface is reached by a
    // cast because IToken is what the table hands out.
    dynamic_cast<smbios::ICmosToken &>(tokenById(0x10)).cmosLocation(index, data, location);
    EXPECT_EQ(0x70, index);
    EXPECT_EQ(0x71, data);
    EXPECT_EQ(0x30, location);
    EXPECT_EQ(nullptr, dynamic_cast<smbios::IProtectedToken *>(&tokenById(0x10)));
}

TEST(PasswordToken, EncodedPasswordsAreNeverRead)
{
    // With this encoding the contents and location are refused with NeedAuthentication, while the
    // length and the validation value stay available.
    PasswordFields encoded;
    encoded.encoding = 0x0100;
    encoded.length = 6;
    SmbiosImage image;
    image.add(passwordStructure(0xD5, 0xD500, encoded)).add(endOfTable());
    PlatformScope scope(image);
    smbios::IToken &t = tokenById(0x5C);
    scope.cmos.trace.clear();
    uint16_t i16 = 0, d16 = 0;
    uint8_t loc = 0;
    EXPECT_EQ("not decoded yet", whatOf([&] { t.getString(); }));
    EXPECT_EQ("not decoded yet", whatOf([&] { t.setString(nullptr, 0); }));
    EXPECT_EQ("not decoded yet",
              whatOf([&] { dynamic_cast<smbios::ICmosToken &>(t).cmosLocation(i16, d16, loc); }));
    EXPECT_THROW(t.getString(), smbios::NeedAuthentication);
    EXPECT_EQ("", whatOf([&] { t.isActive(); }));
    EXPECT_THROW(t.activate(), smbios::InvalidAccessMode);
    EXPECT_EQ(6u, t.getStringLength());
    EXPECT_EQ(3, dynamic_cast<smbios::IProtectedToken &>(t).passwordValidation());
    // The line ends at the length with no value part, because printing must not read an encoded
    // password either.
    EXPECT_EQ("DMI type 0xd5  Handle 0xd500  Index Port 0x72  Data Port 0x73  Type 0x005c  Location 0x40"
              " STRING  Length 06",
              printed(t));
    EXPECT_TRUE(scope.cmos.trace.empty());
    const auto &table = dynamic_cast<smbios::TokenTable &>(*smbios::TokenTableFactory::instance()->sharedTable());
    // No checksum range is registered for an encoded password.
    EXPECT_TRUE(table.checksumObservers().empty());
}

TEST(PasswordToken, PlainPasswordsKeepTheirRangesChecksummed)
{
    PasswordFields d5;
    d5.length = 8;
    d5.location = 0x40;
    d5.checksumAt = 0x48;
    PasswordFields d6;
    d6.id = 0x5D;
    d6.location = 0x50;
    d6.length = 2;
    // Byte sum of 0x50..0x51 into 0x52. The second range then covers 0x50..0x53 and so includes
    // that result, which makes the update order matter.
    d6.checksumType = 1;
    d6.checksumAt = 0x52;
    d6.second = {0, 0x50, 0x53, 0x54}; // word checksum over the password and its checksum
    SmbiosImage image;
    image.add(passwordStructure(0xD5, 0xD500, d5)).add(passwordStructure(0xD6, 0xD600, d6)).add(endOfTable());
    PlatformScope scope(image);

    smbios::IToken &p5 = tokenById(0x5C);
    const uint8_t secret[] = {'h', 'u', 'n', 't', 'e', 'r', '2', '!'};
    p5.setString(secret, 8);
    EXPECT_EQ("hunter2!", p5.getString());
    // Eight bits wide on purpose, so it wraps as the stored byte does: the characters add up to
    // 745, which leaves 0xE9.
    uint8_t sum = 0;
    for (uint8_t b : secret)
        sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, scope.cmos.at(0x72, 0x48)) << "observer over 0x40..0x47";

    smbios::IToken &p6 = tokenById(0x5D);
    EXPECT_EQ("TokenD6", p6.tokenClass());
    const uint8_t two[] = {0x10, 0x20};
    p6.setString(two, 2);
    EXPECT_EQ(0x30, scope.cmos.at(0x72, 0x52));
    EXPECT_EQ(0x00, scope.cmos.at(0x72, 0x54));
    // 0x10 + 0x20 + 0x30 + 0 = 0x60, stored as a word with the high byte at 0x54. Summing before
    // the byte at 0x52 was updated would give only 0x30.
    EXPECT_EQ(0x60, scope.cmos.at(0x72, 0x55)) << "second range 0x50..0x53 holds its first checksum too";

    const auto &table = dynamic_cast<smbios::TokenTable &>(*smbios::TokenTableFactory::instance()->sharedTable());
    // One range from the first password structure and two from the second.
    EXPECT_EQ(3u, table.checksumObservers().size());

    // supplyPassword() reports on standard output and returns false even for the password just
    // stored, so the output is captured to compare one line per call.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dynamic_cast<smbios::IProtectedToken &>(p5).supplyPassword("hunter2!"));
    EXPECT_FALSE(dynamic_cast<smbios::IProtectedToken &>(p6).supplyPassword(""));
    EXPECT_EQ("Password decode code not yet present.\nPassword decode code not yet present.\n",
              testing::internal::GetCapturedStdout());
}
