/*
 * Tests the reading and writing of service tags, asset tags, state bytes, the boot flag and the
 * password format over a simulated platform. A test builds an SmbiosImage, hands it to a
 * PlatformScope, and then changes the scope's simulated BIOS and CMOS around the calls under test.
 * The tag queries try SMI first, then CMOS, then the SMBIOS strings, so a test breaks the earlier
 * places to reach a later one. queryErrorString keeps the text of the last failure even when a
 * later place has answered, which shows how far a query got.
 */
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"
#include "qbsetup/smbios/SystemInfoTags.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

using namespace smbiostest;

namespace
{
    // Owns one text returned by the tag functions and hands it back through freeQueryString when
    // the block ends. Each pointer belongs in one Text alone, since the destructor frees it.
    struct Text
    {
        explicit Text(char *t) : text(t) {}
        ~Text() { freeQueryString(text); }
        // A null text becomes "<null>", because building a std::string from a null pointer is
        // undefined and the tests need to compare that case too.
        std::string str() const { return text ? text : "<null>"; }
        char *text;
    };

    // This is the index port of the first bank. In a CMOS map file it also selects the 256-byte
    // page, so the service tag starts at 0x70 * 256 + 0x60 = 0x7060.
    const uint32_t tagBank = 0x70;
    const uint32_t serviceAt = 0x60, assetAt = 0x50, stateAt = 0x20;

    // Service tag (5 bytes at 0x60) and asset tag (10 bytes at 0x50) in a
    // range whose word checksum sits at 0x7E; the state bytes in the second
    // bank, whose structure also names the boot flag's ports.
    SmbiosImage tagImage(bool withUp = false, uint32_t upAddress = 0xF8000)
    {
        // Token 0xC003 locates the service tag and 0xC000 the asset tag, with the length as the
        // last value. Tokens 0x83 and 0x84 locate the low and the high state byte.
        SmbiosImage image;
        image.add(systemInformation("Tarnwick Works", "Quayside 9", "SYS-77"))
            .add(chassis("CHS-41", "ASSET-CH"))
            .add(smiTokenStructure(0xDA00, 0x00B2, 0x5A, {}))
            .add(cmosTokenStructure(0xD400, 0x70, 0x71, 0, 0x40, 0x7D, 0x7E,
                                    {{0xC003, serviceAt, 0x00, 5}, {0xC000, assetAt, 0x00, 10}}))
            .add(cmosTokenStructure(0xD401, 0x72, 0x73, 1, 0, 0, 0,
                                    {{0x83, stateAt, 0x00, 1}, {0x84, stateAt + 1, 0x00, 1}}))
            .add(endOfTable());
        // The seventh byte, 0x30, is the CMOS location of the boot flag and the last, 0x04, is its
        // bit mask. The BootFlag test relies on both.
        if (withUp)
            image.poke(upAddress, {'_', 'U', 'P', '_', 1, 0, 0x30, 0, 0, 0x04});
        return image;
    }

    // Forces status -2 for selects 0 to 3 of class 11, reads and writes alike, so that queries and
    // setters depend on CMOS and the tables. The failure shows up as "Unsupported SMI call."
    void failEverySmiTagCall(SimBios &bios)
    {
        for (uint16_t select = 0; select < 4; ++select)
            bios.forcedStatus[{11, select}] = -2;
    }

    // Recomputes the checksum kept in the byte after a tag: the sum of the tag's n bytes modulo
    // 256.
    uint8_t tagSum(SimCmos &cmos, uint32_t at, uint32_t n)
    {
        uint8_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum = static_cast<uint8_t>(sum + cmos.at(tagBank, at + i));
        return sum;
    }
}

// A tag of up to five characters is stored as it is. A longer one keeps its first character with
// the top bit set, followed by six 5-bit codes in the low 30 bits of four bytes. Digits are codes
// 0 to 9 and consonants 10 to 30, so "B2C3D4" becomes 10, 2, 11, 3, 12, 4, or 14 25 8D 84. Vowels
// and missing characters become 0 and read back as '0'. Lower case survives only in the first
// character.
TEST(ServiceTagPacking, PacksSevenCharactersIntoFiveBytes)
{
    struct Case
    {
        const char *tag;
        uint32_t length;
        std::vector<uint8_t> packed;
        const char *readBack;
    };
    const Case cases[] = {
        {"1B2C3D4", 7, {0xB1, 0x14, 0x25, 0x8D, 0x84}, "1B2C3D4"},
        {"1A2C3D4", 7, {0xB1, 0x00, 0x25, 0x8D, 0x84}, "102C3D4"},
        {"1b2c3d4", 7, {0xB1, 0x14, 0x25, 0x8D, 0x84}, "1B2C3D4"},
        {"b1c2d3f", 7, {0xE2, 0x02, 0xB1, 0x30, 0x6D}, "b1C2D3F"},
        {"QUAY9", 5, {'Q', 'U', 'A', 'Y', '9'}, "QUAY9"},
        {"QUAY9X", 6, {0xD1, 0x00, 0x0E, 0xA7, 0x80}, "Q00Y9X0"},
        {"Z", 1, {'Z', 0, 0, 0, 0}, "Z"},
    };
    for (const Case &c : cases)
    {
        // Packing and unpacking work in place: five packed bytes grow back to seven characters and
        // a terminator, which needs all eight bytes.
        char buffer[8];
        std::memset(buffer, 0, sizeof buffer);
        std::strncpy(buffer, c.tag, 7);
        packServiceTag(buffer, c.length);
        EXPECT_EQ(c.packed, std::vector<uint8_t>(buffer, buffer + 5)) << c.tag;
        unpackServiceTag(buffer);
        EXPECT_STREQ(c.readBack, buffer) << c.tag;
    }
    // 0xC1 is 'A' with the top bit set, which marks the tag as packed. The 0x3F and the three FF
    // bytes fill all 30 code bits, giving six codes of 31.
    char allOnes[8] = {static_cast<char>(0xC1), 0x3F, -1, -1, -1, 0, 0, 0};
    unpackServiceTag(allOnes);
    EXPECT_STREQ("A[[[[[[", allOnes) << "code 31 reads as the bracket";
    char zeros[8] = {static_cast<char>(0xC1), 0, 0, 0, 0, 0, 0, 0};
    unpackServiceTag(zeros);
    EXPECT_STREQ("A000000", zeros);
}

TEST(ServiceTag, WrittenIntoCmosAndReadBack)
{
    PlatformScope scope(tagImage());
    ScratchDir dir;
    const std::string map = dir.file("cmos.map");
    // 0x7400 bytes reach to the end of the page for port 0x73, so both banks of the image fit in
    // the file.
    writeFileBytes(map, std::vector<uint8_t>(0x7400, 0));
    scope.useCmosMapFile(map);

    writeServiceTagCmos("1B2C3D4", 7);
    const std::vector<uint8_t> bytes = readFileBytes(map);
    const uint32_t base = tagBank * 256;
    // The sixth byte is the tag's own checksum: B1 + 14 + 25 + 8D + 84 = 0x1FB, of which 0xFB is
    // kept.
    EXPECT_EQ((std::vector<uint8_t>{0xB1, 0x14, 0x25, 0x8D, 0x84, 0xFB}),
              std::vector<uint8_t>(bytes.begin() + base + serviceAt, bytes.begin() + base + serviceAt + 6));
    // The range's word checksum covers the tag and its own checksum byte.
    const unsigned sum = 0xB1 + 0x14 + 0x25 + 0x8D + 0x84 + 0xFB;
    // The word is stored high byte first. The sum is 0x2F6, as the rest of the range is zero, so
    // 0x7E holds 0x02 and 0x7F holds 0xF6.
    EXPECT_EQ(sum >> 8, bytes[base + 0x7E]);
    EXPECT_EQ(sum & 0xFF, bytes[base + 0x7F]);
    EXPECT_EQ(0x7400u, bytes.size());

    Text back(readServiceTagCmos());
    EXPECT_EQ("1B2C3D4", back.str());

    // Five characters fit unpacked, and the clear top bit of 'Q' tells the reader not to unpack
    // them.
    writeServiceTagCmos("QUAY9", 5);
    Text plain(readServiceTagCmos());
    EXPECT_EQ("QUAY9", plain.str());
}

TEST(ServiceTag, QueriedFromTheFirstPlaceThatHasOne)
{
    PlatformScope scope(tagImage());
    scope.driver.bios.serviceTag = tagBytes("SMI-TAG-0001");
    {
        Text t(queryServiceTag());
        EXPECT_EQ("SMI-TAG-0001", t.str()) << "twelve characters without terminator";
    }
    failEverySmiTagCall(scope.driver.bios);
    writeServiceTagCmos("7H3K9P2", 7);
    {
        Text t(queryServiceTag());
        EXPECT_EQ("7H3K9P2", t.str());
        EXPECT_EQ("Unsupported SMI call.", std::string(queryErrorString()));
    }
    // Flipping the checksum byte makes the CMOS copy invalid, so the query moves on to the serial
    // number in the system information.
    scope.cmos.at(tagBank, serviceAt + 5) ^= 0xFF;
    {
        Text t(queryServiceTag());
        EXPECT_EQ("SYS-77", t.str());
        EXPECT_EQ("Unknown internal error occurred", std::string(queryErrorString()));
    }
}

TEST(ServiceTag, QueriedFromTheChassisLastAndNullWhenNothingHasOne)
{
    SmbiosImage image;
    // A serial number of blanks counts as missing, which sends the query on to the chassis. The
    // chassis value loses its trailing blanks.
    image.add(systemInformation("Tarnwick Works", "Quayside 9", "      "))
        .add(chassis("CHS-41   ", "ASSET-CH"))
        .add(endOfTable());
    {
        PlatformScope scope(image);
        Text t(queryServiceTag());
        EXPECT_EQ("CHS-41", t.str());
    }
    SmbiosImage none;
    none.add(endOfTable());
    PlatformScope scope(none);
    Text t(queryServiceTag());
    EXPECT_EQ("<null>", t.str());
    EXPECT_EQ("Programmer error: attempt to dereference a Null iterator.", std::string(queryErrorString()));
}

TEST(ServiceTag, ATokenLongerThanTheTagIsRefused)
{
    SmbiosImage image;
    // The lengths 6 and 11 are each one more than a service tag's 5 and an asset tag's 10 bytes.
    // The image has no other source for either tag, so the queries end in null.
    image.add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0, 0, 0,
                                 {{0xC003, serviceAt, 0x00, 6}, {0xC000, assetAt, 0, 11}}))
        .add(endOfTable());
    PlatformScope scope(image);
    Text service(queryServiceTag());
    EXPECT_EQ("<null>", service.str());
    EXPECT_THROW(readServiceTagCmos(), smbios::ParameterError);
    Text t(queryAssetTag());
    EXPECT_EQ("<null>", t.str());
    EXPECT_EQ("Programmer error: attempt to dereference a Null iterator.", std::string(queryErrorString()));
    // Emptying the trace first lets the last check show that the length is refused before any port
    // is touched.
    scope.cmos.trace.clear();
    EXPECT_THROW(readAssetTagCmos(), smbios::ParameterError);
    EXPECT_TRUE(scope.cmos.trace.empty());
}

TEST(CmosTags, ATagWhoseChecksumWouldLeaveItsBankIsNotWritten)
{
    struct Case
    {
        uint8_t serviceLocation, assetLocation;
        bool refused;
    };
    // The service tag's checksum byte follows its 5 bytes, the asset tag's
    // its 10; the service tag lies in the first bank, the asset tag in the
    // second.
    const Case cases[] = {{0xFB, 0xF6, true}, {0xFA, 0xF5, false}};
    // A refused tag would need byte 256: 0xFB + 5 = 256 and 0xF6 + 10 = 256. One location lower,
    // the checksum lands on 255, the last byte of the bank.
    for (const Case &c : cases)
    {
        SmbiosImage image;
        image.add(cmosTokenStructure(0xD400, 0x70, 0x71, 1, 0, 0, 0, {{0xC003, c.serviceLocation, 0x00, 5}}))
            .add(cmosTokenStructure(0xD401, 0x72, 0x73, 1, 0, 0, 0, {{0xC000, c.assetLocation, 0x00, 10}}))
            .add(endOfTable());
        PlatformScope scope(image);
        ScratchDir dir;
        const std::string map = dir.file("cmos.map");
        writeFileBytes(map, std::vector<uint8_t>(0x7400, 0));
        scope.useCmosMapFile(map);
        failEverySmiTagCall(scope.driver.bios);
        // With the SMI calls failing, the CMOS write alone decides the result.
        EXPECT_EQ(c.refused ? -1 : 0, setServiceTag(nullptr, "QUAY9", 5)) << int(c.serviceLocation);
        if (c.refused)
        {
            EXPECT_EQ("Internal error: CMOS bytes 251 to 256 run past the end of their bank.",
                      std::string(queryErrorString()));
        }
        EXPECT_EQ(c.refused ? -1 : 0, setAssetTag(nullptr, "DOCK-12", 7)) << int(c.assetLocation);
        const std::vector<uint8_t> bytes = readFileBytes(map);
        if (c.refused)
        {
            EXPECT_EQ("Internal error: CMOS bytes 246 to 256 run past the end of their bank.",
                      std::string(queryErrorString()));
            EXPECT_EQ(std::vector<uint8_t>(0x7400, 0), bytes) << "nothing written";
            continue;
        }
        // Comparing the whole map shows that nothing but the tag and its checksum byte changes.
        // The sums are 0x79 for "QUAY9" and 0xB1 for "DOCK-12", whose three padding zeros add
        // nothing.
        std::vector<uint8_t> expected(0x7400, 0);
        const std::string service = "QUAY9", asset = "DOCK-12";
        std::copy(service.begin(), service.end(), expected.begin() + 0x70FA);
        std::copy(asset.begin(), asset.end(), expected.begin() + 0x72F5);
        uint8_t serviceSum = 0, assetSum = 0;
        for (char ch : service)
            serviceSum = static_cast<uint8_t>(serviceSum + ch);
        for (char ch : asset)
            assetSum = static_cast<uint8_t>(assetSum + ch);
        expected[0x70FF] = serviceSum;
        expected[0x72FF] = assetSum;
        EXPECT_EQ(expected, bytes);
    }
}

TEST(AssetTag, FallsBackToTheChassisOnABadChecksum)
{
    PlatformScope scope(tagImage());
    failEverySmiTagCall(scope.driver.bios);
    writeAssetTagCmos("DOCK-12", 7);
    EXPECT_EQ(tagSum(scope.cmos, assetAt, 10), scope.cmos.at(tagBank, assetAt + 10));
    {
        Text t(queryAssetTag());
        EXPECT_EQ("DOCK-12", t.str());
    }
    // This turns the 'K' of "DOCK-12" into 'X' without updating the checksum, so the sum no longer
    // matches.
    scope.cmos.at(tagBank, assetAt + 3) = 'X';
    {
        Text t(queryAssetTag());
        EXPECT_EQ("ASSET-CH", t.str());
        EXPECT_EQ("Unknown internal error occurred", std::string(queryErrorString()));
    }
    // Asset tags are never packed: the text is cut to the ten bytes of its token, and the new
    // checksum makes the CMOS copy valid again.
    writeAssetTagCmos("A-VERY-LONG-ASSET", 17);
    Text t(queryAssetTag());
    EXPECT_EQ("A-VERY-LON", t.str());
}

TEST(TagSetters, EveryMethodRunsAndOneSuccessIsEnough)
{
    PlatformScope scope(tagImage());
    SimBios &bios = scope.driver.bios;
    bios.setupPassword = "mooring";

    // The setter writes through SMI and CMOS both, returns 0 if either works, and stores a
    // password that is not null in biosPassword.
    EXPECT_EQ(0, setServiceTag("mooring", "4F5G6H7", 7));
    EXPECT_EQ(tagBytes("4F5G6H7"), bios.serviceTag) << "SMI write";
    EXPECT_EQ(bios.key, scope.driver.requests.back().args[3]);
    Text cmosTag(readServiceTagCmos());
    EXPECT_EQ("4F5G6H7", cmosTag.str()) << "CMOS write runs as well";
    EXPECT_EQ("mooring", biosPassword);

    // A null password keeps the last one given.
    EXPECT_EQ(0, setAssetTag(nullptr, "DOCK-14", 7));
    EXPECT_EQ(tagBytes("DOCK-14"), bios.assetTag);

    // The SMI write refused: the CMOS one still counts.
    EXPECT_EQ(0, setServiceTag("wrong", "8J9K0L1", 7));
    EXPECT_EQ(tagBytes("4F5G6H7"), bios.serviceTag);
    EXPECT_EQ("wrong", biosPassword);
    Text second(readServiceTagCmos());
    EXPECT_EQ("8J9K0L1", second.str());

    // An empty password is a password.
    EXPECT_EQ(0, setServiceTag("", "8J9K0L1", 7));
    EXPECT_EQ("", biosPassword);

    resetPlatformFactories();
    // A wrong password and a map that cannot be opened leave no working method, hence -1. The text
    // is that of the CMOS write, which runs last.
    scope.useCmosMapFile("/nonexistent/cmos.map");
    EXPECT_EQ(-1, setAssetTag("wrong", "DOCK-15", 7));
    EXPECT_EQ("Internal Error: could not cmos file for writing.", std::string(queryErrorString()));
}

TEST(TagSetters, SmiTagsAreCutToTwelveAndAtTheirFirstFF)
{
    PlatformScope scope(tagImage());
    // The first twelve of the fifteen characters are kept, which leaves no room for a terminator
    // in the SMI buffer.
    writeTagSmi("HARBOURMASTER-7", 1);
    EXPECT_EQ(tagBytes("HARBOURMASTE"), scope.driver.bios.assetTag);
    std::vector<uint8_t> stored = tagBytes("ABC");
    stored[3] = 0xFF;
    stored[4] = 'D';
    scope.driver.bios.assetTag = stored;
    Text t(readTagSmi(0));
    EXPECT_EQ("ABC", t.str());
    stored = tagBytes("AB");
    // The text already ends after "AB", so the FF further on has no effect.
    stored[5] = 0xFF;
    scope.driver.bios.assetTag = stored;
    Text u(readTagSmi(0));
    EXPECT_EQ("AB", u.str());
}

TEST(StateValue, OwnersSeeTheirPart)
{
    struct Read
    {
        uint16_t stored;
        int owner;
        int answer;
    };
    // Owner 0 may use 15 bits and reads 0 once the top bit is set. Owner 0x1000 matches on the top
    // four bits and gets the lower 12; owner 0xF100 matches on the high byte and gets the low 8.
    // Another owner's value reads as 0.
    const Read reads[] = {{0x8123, 0, 0},      {0x0123, 0, 0x0123},      {0x1234, 0x1000, 0x0234},
                          {0x2234, 0x1000, 0}, {0xF1AB, 0xF100, 0x00AB}, {0xF2AB, 0xF100, 0}};
    PlatformScope scope(tagImage());
    EXPECT_EQ(1, hasStateBytes());
    for (const Read &r : reads)
    {
        scope.cmos.at(0x72, stateAt) = static_cast<uint8_t>(r.stored);
        scope.cmos.at(0x72, stateAt + 1) = static_cast<uint8_t>(r.stored >> 8);
        EXPECT_EQ(r.answer, queryStateBytes(r.owner)) << std::hex << r.stored << " " << r.owner;
    }
    struct Write
    {
        int value;
        int owner;
        uint16_t stored;
    };
    // Writing cuts the value to the owner's bits before adding the owner: 0x0ABC for 0xF100 keeps
    // 0xBC and becomes 0xF1BC.
    const Write writes[] = {{0x0ABC, 0x1000, 0x1ABC}, {0x0ABC, 0xF100, 0xF1BC}, {0xFFFF, 0, 0x7FFF}};
    for (const Write &w : writes)
    {
        setStateBytes(w.value, w.owner);
        EXPECT_EQ(w.stored, scope.cmos.at(0x72, stateAt) | scope.cmos.at(0x72, stateAt + 1) << 8)
            << std::hex << w.value << " " << w.owner;
    }

    // Without token 0x84 the value is what was read before it failed.
    SmbiosImage lowOnly;
    lowOnly.add(cmosTokenStructure(0xD401, 0x72, 0x73, 1, 0, 0, 0, {{0x83, stateAt, 0x00, 1}})).add(endOfTable());
    {
        PlatformScope low(lowOnly);
        low.cmos.at(0x72, stateAt) = 0x23;
        EXPECT_EQ(0x23, queryStateBytes(0));
        EXPECT_EQ("tried to dereference non-existent token", std::string(queryErrorString()));
        EXPECT_EQ(0, hasStateBytes());
    }

    SmbiosImage none;
    none.add(endOfTable());
    PlatformScope bare(none);
    EXPECT_EQ(0, hasStateBytes());
    EXPECT_EQ("tried to dereference non-existent token", std::string(queryErrorString()));
    EXPECT_EQ(0, queryStateBytes(0));
}

TEST(BootFlag, FoundThroughTheUpStructure)
{
    // The addresses are one on a 16-byte step, one between steps, and one whose ten bytes end at
    // 0xFFFFD, just below the top of the area.
    for (uint32_t address : {0xF8000u, 0xF8003u, 0xFFFF4u})
    {
        PlatformScope scope(tagImage(true, address));
        // The raw answer is 2 for a clear flag, where queryUpBootFlag gives 0, and 0 without a
        // structure, where that gives -2.
        EXPECT_EQ(2, queryUpBootFlagRaw()) << std::hex << address;
        EXPECT_EQ(1, setUpBootFlag(1));
        EXPECT_EQ(0x04, scope.cmos.at(0x72, 0x30));
        EXPECT_EQ(1, queryUpBootFlag());
        // Starting from all ones shows that clearing touches only the masked bit: 0xFF without
        // 0x04 is 0xFB.
        scope.cmos.at(0x72, 0x30) = 0xFF;
        EXPECT_EQ(1, setUpBootFlag(2)) << "only 1 sets it";
        EXPECT_EQ(0xFB, scope.cmos.at(0x72, 0x30));
        EXPECT_EQ(0, queryUpBootFlag());
    }
    {
        // An image that ends inside the BIOS area is scanned address by address.
        SmbiosImage image = tagImage(true, 0xF8000);
        image.truncateTo(0xF9000);
        PlatformScope scope(image);
        EXPECT_EQ(2, queryUpBootFlagRaw());
    }
    {
        // The 16-byte steps come first: a structure on one wins over an
        // earlier one between them.
        SmbiosImage image = tagImage(true, 0xF9000);
        // The earlier structure names location 0x31 instead of 0x30, so the byte that changes
        // tells which structure was used.
        image.poke(0xF8003, {'_', 'U', 'P', '_', 1, 0, 0x31, 0, 0, 0x04});
        PlatformScope scope(image);
        EXPECT_EQ(1, setUpBootFlag(1));
        EXPECT_EQ(0x04, scope.cmos.at(0x72, 0x30));
        EXPECT_EQ(0x00, scope.cmos.at(0x72, 0x31));
    }
    PlatformScope scope(tagImage(false));
    // Without a structure there is no location to access, so none of the three calls may reach the
    // ports.
    scope.cmos.trace.clear();
    EXPECT_EQ(-2, queryUpBootFlag());
    EXPECT_EQ(0, setUpBootFlag(1));
    EXPECT_EQ(0, queryUpBootFlagRaw());
    EXPECT_TRUE(scope.cmos.trace.empty());
}

// The format is 1 once the image has an SMI token structure, which the bare table lacks.
TEST(PasswordFormat, ZeroWithoutSmi)
{
    SmbiosImage none;
    none.add(endOfTable());
    {
        PlatformScope scope(none);
        EXPECT_EQ(0, queryPasswordFormat());
    }
    PlatformScope scope(tagImage());
    EXPECT_EQ(1, queryPasswordFormat());
}
