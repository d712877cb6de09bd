/*
 * Tests the system identification queries against built memory images: system id, vendor check,
 * BIOS version, system name and vendor name. Most cases are rows of kCases, which
 * AnswersFromTheImage runs twice, once for each way of reading memory. A query walks a table of
 * methods in order and takes the first usable answer, so a row places rival values in the image
 * and expects the one from the earlier source. Failures are recorded in SysInfoException, which
 * the tests share, so its text is emptied before a test checks it.
 */
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "qbsetup/smbios/SystemInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace smbiostest;

// The explicit size takes the whole array, including any zero byte, where the plain constructor
// would stop at the first one.
const std::string kSystemString(kVendorSystemString, sizeof kVendorSystemString);

// The answers of the interface as texts; "(null)" for a null text.
struct Answers {
    int systemId;
    int vendorSystem;
    std::string biosVersion;
    std::string systemName;
    std::string vendorName;
};

// Copies the text before freeing it, so a query's result can be compared in one expression without
// leaking.
std::string take(char* text) {
    std::string out = text ? std::string(text) : std::string("(null)");
    freeQueryString(text);
    return out;
}

// The trailing blanks are deliberate: the expected answers lack them, so each query must strip
// them. The table is left open, and a case adds its own structures and then endOfTable.
SmbiosImage tableOnly() {
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "2.1.7   "))
        .add(systemInformation("Tarnwick Works   ", "Ostrel 4400 ", "SN0042"));
    return image;
}

// The image is a function, so each run builds its own copy. A nonzero strict demands a valid entry
// point checksum.
struct InfoCase {
    const char* name;
    std::function<SmbiosImage()> image;
    uint32_t strict;
    Answers expected;
    const char* errorAfterSystemId;   // queryErrorString after querySystemId; null: not checked
};

// Id sources rank as memory block, OEM strings, legacy block, system id structure, and a source
// that yields 0 passes the query on. The 0x77 structure in many rows is the fallback that shows
// whether an earlier source answered. An id byte of 0xFE means that the real id is the word after
// it, as with 0x1234.
const InfoCase kCases[] = {
    {"IdFromTheMemoryBlock",
     [] { return tableOnly().vendorString(kSystemString).idBlock(0x42).add(systemId(0x77)).add(endOfTable()); }, 0,
     {0x42, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"WordIdFromTheMemoryBlock",
     [] { return tableOnly().vendorString(kSystemString).idBlock(0xFE, 0x1234).add(endOfTable()); }, 0,
     {0x1234, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"IdFromTheLastOemStrings",
     [] {
         // The first structure starts with the vendor string, which is enough for a match. After
         // that, a later structure supplies the id even though its own first string differs, so
         // "X-2B" replaces 0x1A with 0x2B.
         return tableOnly()
             .add(oemStrings({kSystemString + " rev 2", "X-1A"}))
             .add(oemStrings({"Tarnwick note", "X-2B"}))
             .add(systemId(0x77))
             .add(endOfTable());
     },
     0, {0x2B, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    // A later OEM-strings structure that reads 0 overwrites the earlier id.
    {"LaterOemIdOfZeroOverwrites",
     [] {
         // "X-QQ" has no hexadecimal digits and reads as 0. The 0x1A is lost, the OEM strings give
         // no id, and 0x77 answers. The vendor check still succeeds through the first structure.
         return tableOnly()
             .add(oemStrings({kSystemString + " rev 2", "X-1A"}))
             .add(oemStrings({"Tarnwick note", "X-QQ"}))
             .add(systemId(0x77))
             .add(endOfTable());
     },
     0, {0x77, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    // OEM strings that give 0 hand over to the next sources.
    {"OemIdNotHexadecimalFallsThrough",
     [] { return tableOnly().add(oemStrings({kSystemString, "X-QQ"})).add(systemId(0x77)).add(endOfTable()); }, 0,
     {0x77, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"OemIdTooShortFallsThrough",
     [] { return tableOnly().add(oemStrings({kSystemString, "X"})).add(systemId(0x77)).add(endOfTable()); }, 0,
     {0x77, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"OemWithoutSecondStringIsRecorded",
     [] { return tableOnly().add(oemStrings({kSystemString})).add(systemId(0x77)).add(endOfTable()); }, 0,
     {0x77, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, "The string does not exist. Bad index caused this error"},
    // A first OEM string shorter than the vendor system string never
    // matches.
    {"ShortOemStringDoesNotMatch",
     [] { return tableOnly().add(oemStrings({"VARN", "X-55"})).add(systemId(0x77)).add(endOfTable()); }, 0,
     {0x77, 0, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"IdAndVersionFromTheLegacyBlock",
     [] { return tableOnly().legacyBlock(0xD8040, 0x8C, "A07", kSystemString).add(systemId(0x77)).add(endOfTable()); },
     0, {0x8C, 1, "A07", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"SecondLegacyBlockWins",
     [] {
         // Both blocks carry the marker 0x8C, so only the version tells them apart: "B1 " from the
         // higher address wins and loses its blank. With 0x8B, as in the next row, a block is
         // ignored.
         return tableOnly()
             .legacyBlock(0xD8040, 0x8C, "A07", kSystemString)
             .legacyBlock(0xDC040, 0x8C, "B1 ", kSystemString)
             .add(endOfTable());
     },
     0, {0x8C, 1, "B1", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"LegacyBlockWithoutMarker",
     [] { return tableOnly().legacyBlock(0xD8040, 0x8B, "A07", kSystemString).add(systemId(0x77)).add(endOfTable()); },
     0, {0x77, 0, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"WordIdFromTheLastSystemIdStructure",
     [] { return tableOnly().add(systemId(0x33)).add(systemId(0xFE, 0x0201)).add(endOfTable()); }, 0,
     {0x0201, 0, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"VendorNameInMemoryOnly",
     [] { return tableOnly().vendorString("VARN").add(endOfTable()); }, 0,
     {0, 1, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    // A structure shorter than its header ends the table: the identifier
    // behind it is not seen.
    {"BrokenStructureHidesTheRest",
     [] { return tableOnly().addBytes({0x84, 0x02, 0x00, 0x00}).add(systemId(0x77)).add(endOfTable()); }, 0,
     {0, 0, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"NothingFound", [] { return tableOnly().add(endOfTable()); }, 0,
     {0, 0, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
    {"BlankBiosVersion",
     [] {
         // Blanks alone strip down to nothing, and an empty version is reported as null rather
         // than as an empty text.
         return SmbiosImage().add(biosInformation("Tarnwick Firmware", "   ")).add(systemInformation("M", "P")).add(endOfTable());
     },
     0, {0, 0, "(null)", "P", "M"}, ""},
    {"NoTable", [] { return tableOnly().noEntryPoint(); }, 0, {0, 0, "(null)", "(null)", "(null)"},
     "Could not instantiate SMBIOS table."},
    {"NoTableButMemoryAnswers",
     [] { return tableOnly().noEntryPoint().vendorString(kSystemString).idBlock(0x42).legacyBlock(0xDC040, 0x8C, "C02", kSystemString); },
     0, {0x42, 1, "C02", "(null)", "(null)"}, ""},
    // Strict search refuses the entry point with a bad checksum that the
    // lax one takes.
    {"StrictSearchRefusesBadChecksum",
     [] { EntryPointSettings s; s.checksumSkew = 1; return tableOnly().add(systemId(0x77)).add(endOfTable()).entry(s); },
     1, {0, 0, "(null)", "(null)", "(null)"}, "Could not instantiate SMBIOS table."},
    {"LaxSearchTakesBadChecksum",
     [] { EntryPointSettings s; s.checksumSkew = 1; return tableOnly().add(systemId(0x77)).add(endOfTable()).entry(s); },
     0, {0x77, 0, "2.1.7", "Ostrel 4400", "Tarnwick Works"}, ""},
};

// Each case is read from the image file and through the mapped windows.
class SystemInfoTest : public ::testing::TestWithParam<std::tuple<InfoCase, int>> {};

TEST_P(SystemInfoTest, AnswersFromTheImage) {
    const InfoCase& c = std::get<0>(GetParam());
    ImageScope scope(c.image(), std::get<1>(GetParam()), c.strict);
    // A success does not clear the recorded text, so without this a failure from an earlier case
    // would show up here.
    SysInfoException.setMessageString("");
    EXPECT_EQ(c.expected.systemId, querySystemId());
    // Checked right after the first query, because the queries below may record failures of their
    // own.
    if (c.errorAfterSystemId != nullptr) {
        EXPECT_STREQ(c.errorAfterSystemId, queryErrorString());
    }
    EXPECT_EQ(c.expected.vendorSystem, isVendorSystem());
    EXPECT_EQ(c.expected.biosVersion, take(queryBiosVersion()));
    EXPECT_EQ(c.expected.systemName, take(querySystemName()));
    EXPECT_EQ(c.expected.vendorName, take(queryVendorName()));
}

// Combines each row with both ways of reading, 1 for the image file and 0 for the mapped windows,
// and puts the way into the test name.
INSTANTIATE_TEST_SUITE_P(Images, SystemInfoTest, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(1, 0)),
                         [](const ::testing::TestParamInfo<std::tuple<InfoCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == 1 ? "_File" : "_Mapped");
                         });

TEST(SystemInfoFailureTest, BlankFieldsAndMissingStructuresAreRecorded) {
    ImageScope scope(SmbiosImage().add(biosInformation("Tarnwick Firmware", "   ")).add(endOfTable()));
    SysInfoException.setMessageString("");
    EXPECT_EQ("(null)", take(queryBiosVersion()));
    EXPECT_STREQ("Unknown internal error occurred", queryErrorString());
    // The image has no system information structure, so the lookup itself fails, unlike the blank
    // version above, which is found but empty.
    EXPECT_EQ("(null)", take(querySystemName()));
    EXPECT_STREQ("Programmer error: attempt to dereference a Null iterator.", queryErrorString());
    // A later success does not clear the text.
    EXPECT_EQ(0, querySystemId());
    EXPECT_STREQ("Programmer error: attempt to dereference a Null iterator.", queryErrorString());
    // Offset 5 of structure type 0 is the BIOS version, here blank, which the reader reports by
    // throwing. Offset 40 lies beyond the structure, which has its own exception type.
    EXPECT_THROW(readSmbiosString(0, 5), std::exception);
    EXPECT_THROW(readSmbiosString(0, 40), smbios::DataOutOfBounds);
}

// The BIOS area beyond 0xD8000 is missing from this image: every method
// fails, each failure is recorded and the next method still runs.
TEST(SystemInfoFailureTest, MemoryFailuresAreRecordedAndTheNextMethodRuns) {
    // Without an entry point the table methods fail too, so no query has a source left.
    ImageScope scope(SmbiosImage().noEntryPoint().truncateTo(0xD8000));
    SysInfoException.setMessageString("");
    EXPECT_EQ(0, querySystemId());
    EXPECT_STREQ("Could not instantiate SMBIOS table.", queryErrorString());
    EXPECT_EQ(0, isVendorSystem());
    EXPECT_EQ("(null)", take(queryBiosVersion()));
    EXPECT_STREQ("Could not instantiate SMBIOS table.", queryErrorString());
    // queryBiosVersion tries memory first and the table second, so the table's error hides the
    // memory error. Running the memory method alone makes its text visible; 0 means that it threw.
    // "Success" is the system's text for error number 0.
    EXPECT_EQ(0, runRecorded([] { readBiosVersionMemory(); }));
    EXPECT_STREQ("Read error trying to read memory. OS Error: Success", queryErrorString());
}

TEST(SystemInfoHelpersTest, StripTrailingBlanks) {
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"   ", ""}, {"a  ", "a"}, {"a b", "a b"}, {" a", " a"}, {"a\t ", "a\t"}, {"a \t", "a \t"},
    };
    // Only spaces count as blanks. A tab stops the stripping, so "a\t " loses its space and "a \t"
    // stays whole.
    for (const auto& c : cases) {
        std::string buffer(c.in);
        // Stripping works in place, so each text is copied into a writable buffer of exactly its
        // own size, terminator included.
        std::unique_ptr<char[]> text(new char[buffer.size() + 1]);
        std::copy(buffer.c_str(), buffer.c_str() + buffer.size() + 1, text.get());
        stripTrailingBlanks(text.get());
        EXPECT_STREQ(c.out, text.get()) << "'" << c.in << "'";
    }
    // Both functions must accept null, since the queries return null when they find nothing.
    stripTrailingBlanks(nullptr);
    freeQueryString(nullptr);
    EXPECT_STREQ("0.12.3", queryLibraryVersion());
}

// The order decides which source wins. With the first and last id methods swapped, an image
// holding both 0x42 in its memory block and a 0x77 structure would answer 0x77.
TEST(SystemInfoHelpersTest, MethodTablesInTheirOrder) {
    EXPECT_EQ(&readIdByteMemory, VarnIdByteFunctions[0]);
    EXPECT_EQ(&readIdByteOemStrings, VarnIdByteFunctions[1]);
    EXPECT_EQ(&readIdByteLegacy, VarnIdByteFunctions[2]);
    EXPECT_EQ(&readIdByteStructureD0, VarnIdByteFunctions[3]);
    EXPECT_EQ(&detectVendorMemory, VarnDetectionFunctions[0]);
    EXPECT_EQ(&detectVendorOemStrings, VarnDetectionFunctions[1]);
    EXPECT_EQ(&detectVendorIdByte, VarnDetectionFunctions[2]);
    EXPECT_EQ(&readBiosVersionMemory, VarnBiosVersionFunctions[0]);
    EXPECT_EQ(&readBiosVersionSmbios, VarnBiosVersionFunctions[1]);
    EXPECT_EQ(&readSystemName, VarnSystemNameFunctions[0]);
}

}  // namespace
