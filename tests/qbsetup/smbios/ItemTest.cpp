/*
 * Checks that an SMBIOS item copies exactly one structure out of a larger run of bytes and then
 * gives bounded access to it. A structure is a formatted area whose second byte is its length,
 * followed by numbered strings and a closing pair of zeros. Numeric and bit reads are limited to
 * the formatted area, and strings are found by counting through the part behind it. Bad input must
 * end in an exception with a known message, not in a read outside the data.
 */
#include "qbsetup/smbios/Exception.h"
#include "qbsetup/smbios/SmbiosItem.h"

#include "tests/qbsetup/smbios/support/WhatOf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using smbiostest::whatOf;

// Formatted length 12: type 0xD4, handle 0x00DA, then 8 field bytes; two
// strings.
const std::vector<uint8_t> kStructure = {0xD4, 12,   0xDA, 0x00, 0x01, 0x02, 0x03, 0x04, 0x85, 0x86, 0x87, 0x88,
                                         'o',  'n',  'e',  0,    't',  'w',  'o',  0,    0,    0xAA};

// Passes the vector's size as the bytes available, not as the structure's length, which the item
// works out itself. The item keeps its own copy, so temporaries can be passed in.
smbios::SmbiosItem itemOf(const std::vector<uint8_t>& bytes) {
    return smbios::SmbiosItem(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(SmbiosItemTest, CopiesTheStructureUpToItsClosingPair) {
    smbios::SmbiosItem item = itemOf(kStructure);
    // 12 formatted bytes, 4 each for "one" and "two" with their terminators, and the final zero
    // make 21. The trailing 0xAA is outside the structure.
    EXPECT_EQ(21u, item.size());
    EXPECT_EQ(0xD4, item.type());
    EXPECT_EQ(12, item.formattedLength());
    EXPECT_EQ(0x00DA, item.handle());
    EXPECT_EQ(item.handle(), item.getHandle());
    uint32_t size = 0;
    // The caller owns the returned array and has to release it with delete[].
    std::unique_ptr<uint8_t[]> data(item.copyData(size));
    ASSERT_EQ(21u, size);
    EXPECT_EQ(0, std::memcmp(kStructure.data(), data.get(), size));

    std::unique_ptr<smbios::ISmbiosItem> clone(item.clone());
    EXPECT_EQ(21u, clone->size());
    EXPECT_STREQ("two", clone->stringByNumber(2));
    // Different addresses for the same text show that the clone has its own buffer and can outlive
    // the item.
    EXPECT_NE(item.stringByNumber(2), clone->stringByNumber(2));
}

TEST(SmbiosItemTest, ReadsLittleEndianValuesInsideTheFormattedArea) {
    smbios::SmbiosItem item = itemOf(kStructure);
    EXPECT_EQ(0x01, item.readU8(4));
    EXPECT_EQ(0x0201, item.readU16(4));
    EXPECT_EQ(0x04030201u, item.readU32(4));
    EXPECT_EQ(0x8887868504030201ull, item.readU64(4));
    // Offset 11 is the last byte of the 12-byte formatted area.
    EXPECT_EQ(0x88, item.readU8(11));
    uint8_t none = 0;
    // Reading nothing at the very end is allowed, although reading one byte from there fails.
    EXPECT_NO_THROW(item.readData(12, &none, 0));
    // Bit 9 from offset 4 is bit 1 of the byte at 5 (0x02).
    EXPECT_EQ(1, item.testBit(4, 9));
    EXPECT_EQ(0, item.testBit(4, 8));
}

TEST(SmbiosItemTest, ReadsOutsideTheFormattedAreaFail) {
    smbios::SmbiosItem item = itemOf(kStructure);
    // Reads are held to the formatted length of 12; the 21 in the text is the item's whole size.
    const std::string outside = "Attempt to access data outside the length of header. offset : ";
    EXPECT_EQ(outside + "12, header_length : 21", whatOf([&] { item.readU8(12); }));
    // The read starts inside the area, but its second byte would be at offset 12.
    EXPECT_EQ(outside + "11, header_length : 21", whatOf([&] { item.readU16(11); }));
    EXPECT_EQ(outside + "4294967295, header_length : 21", whatOf([&] { item.readU8(0xFFFFFFFF); }));
    // An offset and length whose sum wraps around.
    uint8_t buffer[4];
    // In 32 bits 4 + 0xFFFFFFFE wraps to 2, which would pass a simple comparison of the sum with
    // the length.
    EXPECT_EQ(outside + "4, header_length : 21", whatOf([&] { item.readData(4, buffer, 0xFFFFFFFE); }));
    try {
        item.readU32(10);
        ADD_FAILURE();
    } catch (const smbios::DataOutOfBounds& e) {
        // The offset is also available as a number from the concrete class, so a handler need not
        // parse the message.
        EXPECT_EQ(10u, dynamic_cast<const smbios::DataOutOfBoundsImpl&>(e).getParameterNumber("offset"));
    }
}

TEST(SmbiosItemTest, StringsByNumber) {
    smbios::SmbiosItem item = itemOf(kStructure);
    EXPECT_STREQ("one", item.stringByNumber(1));
    EXPECT_STREQ("two", item.stringByNumber(2));
    // Strings are numbered from 1, and 0 has its own message, apart from the one for a number that
    // is too high.
    EXPECT_EQ("String does not exist.", whatOf([&] { item.stringByNumber(0); }));
    EXPECT_EQ("The string does not exist. Bad index caused this error", whatOf([&] { item.stringByNumber(3); }));
    EXPECT_EQ("The string does not exist. Bad index caused this error", whatOf([&] { item.stringByNumber(255); }));

    // Formatted length 5, no strings: size 7, string 1 is empty.
    smbios::SmbiosItem bare = itemOf({0x0B, 5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x55});
    EXPECT_EQ(7u, bare.size());
    EXPECT_STREQ("", bare.stringByNumber(1));
    EXPECT_EQ("The string does not exist. Bad index caused this error", whatOf([&] { bare.stringByNumber(2); }));
    // stringAt takes the string number from the field.
    smbios::SmbiosItem fields = itemOf({0x01, 6, 0x00, 0x01, 2, 1, 'a', 0, 'b', 0, 0});
    EXPECT_STREQ("b", fields.stringAt(4));
    EXPECT_STREQ("a", fields.stringAt(5));
}

// The bit range, the expected value, and how many bytes readBits() may write for it.
struct BitCase {
    uint32_t lsb, msb;
    uint64_t value;
    unsigned bytes;
};

TEST(SmbiosItemTest, BitFields) {
    // Formatted area of 16 bytes: fields 0x0102030405060708 0xF0E0D0C0B0A09080 from offset 4.
    std::vector<uint8_t> bytes = {0xDA, 16, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x80, 0x90, 0xA0, 0xB0, 0, 0};
    smbios::SmbiosItem item = itemOf(bytes);
    // Bits count from the lowest bit of the first byte, so 8..23 covers the bytes 0x07 and 0x06
    // and gives 0x0607. When msb is below lsb, as in 4..2, only the bit at lsb is read, and bit 4
    // of 0x08 is 0.
    const BitCase cases[] = {
        {0, 7, 0x08, 1}, {3, 3, 1, 1}, {4, 2, 0, 1}, {0, 39, 0x0405060708ull, 5},
        {8, 23, 0x0607, 2}, {0, 63, 0x0102030405060708ull, 8}, {60, 63, 0x0, 1}, {56, 63, 0x01, 1},
    };
    for (const BitCase& c : cases) {
        // The filler marks untouched bytes, so a write beyond the field's own bytes can be seen.
        uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(out, item.readBits(4, out, c.lsb, c.msb));
        uint64_t got = 0;
        for (unsigned i = 0; i < c.bytes; ++i)
            got |= uint64_t(out[i]) << (8 * i);
        EXPECT_EQ(c.value, got) << c.lsb << ".." << c.msb;
        // An eight-byte field fills the buffer and leaves no byte behind it to check.
        if (c.bytes < 8) {
            EXPECT_EQ(0xEE, out[c.bytes]) << "wrote past the field " << c.lsb << ".." << c.msb;
        }
    }
    // A null buffer is accepted and returned as it is, but the range checks below still apply to
    // it.
    EXPECT_EQ(nullptr, item.readBits(4, nullptr, 0, 7));
    EXPECT_EQ("The total length of bit field is out of bounds. The largest accessible bit is 63. lsb: 0 , msb: 64",
              whatOf([&] { item.readBits(4, nullptr, 0, 64); }));
    // The message shows msb as 70 and not 3, since it is raised to lsb before the limit is
    // checked.
    EXPECT_EQ("The total length of bit field is out of bounds. The largest accessible bit is 63. lsb: 70 , msb: 70",
              whatOf([&] { item.readBits(4, nullptr, 70, 3); }));
    // Bytes beyond the formatted area are refused even for a bit field.
    EXPECT_EQ(0u, whatOf([&] { item.readBits(12, nullptr, 0, 63); }).rfind("Attempt to access data outside the length", 0));
}

TEST(SmbiosItemTest, PrintsHandleTypeAndLength) {
    smbios::SmbiosItem item = itemOf(kStructure);
    // The caller's stream settings neither change the form nor get lost.
    std::ostringstream out;
    out << std::uppercase << std::showbase << std::left << std::setfill('*');
    // The item is printed in lowercase hex with zero fill despite the settings above. The values
    // after it show that decimal base, uppercase, base prefix, left alignment and the '*' fill are
    // all in force again.
    out << item << 255 << ' ' << std::hex << 255 << ' ' << std::setw(4) << 1;
    EXPECT_EQ("Handle 0x00da\n\tDMI type 0xd4, 12 bytes.\n255 0XFF 0X1*", out.str());
    std::ostringstream plain;
    plain << itemOf({0x7F, 4, 0x34, 0x12, 0, 0});
    EXPECT_EQ("Handle 0x1234\n\tDMI type 0x7f, 4 bytes.\n", plain.str());
}

TEST(SmbiosItemTest, MalformedStructuresEndInTheFailure) {
    // A null pointer is refused whatever length comes with it.
    EXPECT_EQ("Not a valid header. header is zero.", whatOf([] { smbios::SmbiosItem item(nullptr, 100); }));
    const std::string overflow = "Overflow while getting byte data at location: cur_loc >= base_loc + header_size\n";
    // Strings without their closing pair inside the bytes available.
    std::vector<uint8_t> open = {0x0B, 5, 0, 0, 1, 'a', 'b', 0, 'c'};
    EXPECT_EQ(0u, whatOf([&] { itemOf(open); }).rfind(overflow, 0));
    // A formatted length beyond the bytes available.
    std::vector<uint8_t> longer = {0xD0, 200, 0, 0, 0, 0};
    EXPECT_EQ(0u, whatOf([&] { itemOf(longer); }).rfind(overflow, 0));
    EXPECT_EQ(0u, whatOf([&] { smbios::SmbiosItem item(longer.data(), 1); }).rfind(overflow, 0));
    // A zero-length structure: two bytes, no handle bytes to read.
    smbios::SmbiosItem tiny = itemOf({0, 0, 0x44, 0x44});
    EXPECT_EQ(2u, tiny.size());
    EXPECT_EQ(0, tiny.handle());
    EXPECT_EQ(0u, whatOf([&] { tiny.getHandle(); }).rfind("Attempt to access data outside the length", 0));
}

}  // namespace
