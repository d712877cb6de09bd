/*
 * Feeds small firmware memory images to the SMBIOS reader and checks the entry point search, the
 * structure walk, the items, the printed form and the factory. A test builds an image with the
 * support helpers, installs it, and then lets a memory strategy or the factory read it, so a
 * change to the image has to come before it is installed or be written to its file again. Two case
 * tables, one of searches and one of damaged tables, drive the parameterized tests. Failures are
 * compared by the text that whatOf catches.
 */
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "qbsetup/smbios/Memory.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "qbsetup/smbios/SmbiosTable.h"

#include "tests/qbsetup/smbios/support/WhatOf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace smbiostest;

// Holds types 0, 1, 11, 0xD0 and 127 in that order. Several tests compare a walk with exactly this
// list, so a structure added or moved here changes their expected values too.
SmbiosImage standardImage() {
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "2.1.7   "))
        .add(systemInformation("Tarnwick Works", "Ostrel 4400", "SN0042"))
        .add(oemStrings({"VARN SYSTEM ready", "X-01C2"}))
        .add(systemId(0x42))
        .add(endOfTable());
    return image;
}

// Reading the type dereferences the iterator, so this walk needs an item for each structure it
// passes and throws where one cannot be made. BadTableTest walks by raw pointers for that reason.
std::vector<int> typesOf(const smbios::ISmbiosTable& table) {
    std::vector<int> types;
    for (auto it = table.begin(); it != table.end(); ++it)
        types.push_back(it->type());
    return types;
}

// --- entry point ---------------------------------------------------------

struct SearchCase {
    const char* name;
    // Changes the standard image in place, before it is installed.
    std::function<void(SmbiosImage&)> setup;
    bool strict;
    // Address handed to the strategy: 0 searches the range, any other value looks at that single
    // address.
    uint32_t offset;
    uint32_t foundAt;          // 0: not found
    const char* failure;       // what() when not found
};

// The skew comes out as the sum that validation reports: a skew of 9 gives "checksum: 9" in
// StrictRefusesBadChecksum.
std::vector<uint8_t> badEntryPoint(uint8_t checksumSkew) {
    EntryPointSettings s;
    s.checksumSkew = checksumSkew;
    return entryPointBytes(s, 0xF1000, 10, 1);
}

// First line of the validation text; each failed check appends its own line after it.
const char kValidationFailed[] = "validation of table entry point failed\n";

// Candidates lie 16 bytes apart, so 0xF0008 is passed over; 0xE0000 and 0xFFFD0 are still found,
// while 0xFFFE0 is too late. With strict set, a candidate that fails validation is skipped and the
// search goes on, as from 0xE0000 to 0xE0020; if none passes, the validation text is the failure.
// The messages give offsets in decimal: 0xF0010 reads as 983056.
const SearchCase kSearches[] = {
    {"DefaultPlace", [](SmbiosImage&) {}, false, 0, 0xF0000, nullptr},
    {"LowestPlace", [](SmbiosImage& i) { i.entryPointAt(0xE0000); }, true, 0, 0xE0000, nullptr},
    {"LastCandidate", [](SmbiosImage& i) { i.entryPointAt(0xFFFD0); }, true, 0, 0xFFFD0, nullptr},
    {"BeyondTheLastCandidate", [](SmbiosImage& i) { i.entryPointAt(0xFFFE0); }, false, 0, 0,
     "SMBIOS Header not found in search."},
    {"UnalignedIsNotSeen", [](SmbiosImage& i) { i.entryPointAt(0xF0008); }, false, 0, 0,
     "SMBIOS Header not found in search."},
    {"LaxTakesBadChecksum", [](SmbiosImage& i) { i.entry(EntryPointSettings{}).poke(0xF0004, {0x77}); },
     false, 0, 0xF0000, nullptr},
    {"LaxTakesMissingDmiAnchor", [](SmbiosImage& i) { EntryPointSettings s; s.dmiAnchor = "_XMI_"; i.entry(s); },
     false, 0, 0xF0000, nullptr},
    {"LaxTakesMajorVersion3", [](SmbiosImage& i) { EntryPointSettings s; s.majorVersion = 3; i.entry(s); },
     false, 0, 0xF0000, nullptr},
    {"StrictSkipsToTheNextCandidate",
     [](SmbiosImage& i) { i.entryPointAt(0xE0020).poke(0xE0000, badEntryPoint(1)); }, true, 0, 0xE0020, nullptr},
    {"StrictRefusesShortLength",
     [](SmbiosImage& i) { EntryPointSettings s; s.length = 0x1E; i.entry(s); }, true, 0, 0,
     "validation of table entry point failed\nEntry Point Length field is at least 0x1f : 30\n"},
    {"StrictRefusesMajorVersion3",
     [](SmbiosImage& i) { EntryPointSettings s; s.majorVersion = 3; i.entry(s); }, true, 0, 0,
     "validation of table entry point failed\nMajor version of table entry point should be 2: 3\n"},
    {"StrictRefusesBadChecksum", [](SmbiosImage& i) { i.entryPointAt(0xE0000).poke(0xE0000, badEntryPoint(9)); },
     true, 0, 0,
     "validation of table entry point failed\nChecksum check for table entry point should be zero. checksum: 9 \n"},
    // Memory that ends inside the search: what lies before the end is still
    // examined, and the read failure ends the search there.
    {"FoundBeforeTheImageEnds", [](SmbiosImage& i) { i.entryPointAt(0xF7FD0).truncateTo(0xF8000); }, true, 0,
     0xF7FD0, nullptr},
    {"ImageEndsInTheSearch", [](SmbiosImage& i) { i.noEntryPoint().truncateTo(0xF0010); }, false, 0, 0,
     "Read error trying to read memory. OS Error: Success"},
    {"OffsetFindsItThere", [](SmbiosImage& i) { i.entryPointAt(0xE8000); }, true, 0xE8000, 0xE8000, nullptr},
    {"OffsetLooksNowhereElse", [](SmbiosImage&) {}, false, 0xF0010, 0, "SMBIOS Header not found at offset: 983056"},
    {"OffsetWithInvalidEntryPoint",
     [](SmbiosImage& i) { EntryPointSettings s; s.majorVersion = 1; i.entry(s); }, true, 0xF0000, 0,
     "validation of table entry point failed\nMajor version of table entry point should be 2: 1\n"},
    // Refused without reading: the image ends before that address, and a
    // read would fail with a memory error instead.
    {"OffsetTooHigh", [](SmbiosImage& i) { i.truncateTo(0xF8000); }, false, 0xFFFDF, 0,
     "SMBIOS Header not found at offset: 1048543"},
    {"OffsetNearTheTopOfTheAddressRange", [](SmbiosImage& i) { i.truncateTo(0xF8000); }, false, 0xFFFFFFF0u, 0,
     "SMBIOS Header not found at offset: 4294967280"},
};

class EntryPointSearchTest : public ::testing::TestWithParam<SearchCase> {};

// One body serves both outcomes: foundAt decides whether the case expects an entry point or a
// text.
TEST_P(EntryPointSearchTest, FindsOrExplains) {
    const SearchCase& c = GetParam();
    SmbiosImage image = standardImage();
    c.setup(image);
    ImageScope scope(image);
    smbios::SmbiosMemoryStrategy strategy(c.offset);
    smbios::EntryPoint ep{};
    // whatOf turns an exception into its what() text and gives "no failure" when nothing is
    // thrown, so both branches below can test the same string.
    std::string failure = whatOf([&] { strategy.findEntryPoint(ep, c.strict); });
    if (c.foundAt != 0) {
        EXPECT_EQ("no failure", failure);
        // The strategy moves its offset to the place it found. A case that starts with offset 0
        // and finds the default place ends with 0xF0000 here.
        EXPECT_EQ(c.foundAt, strategy.offset);
        // Comparing the whole structure with the image bytes at that address shows that the entry
        // point was copied from there and not from another candidate.
        std::vector<uint8_t> bytes = image.build();
        EXPECT_EQ(0, std::memcmp(&ep, &bytes[c.foundAt], sizeof ep));
    } else {
        EXPECT_EQ(c.failure, failure);
    }
}

// The case name becomes part of the test name, and GoogleTest takes only letters, digits and
// underscores there and wants each name once.
INSTANTIATE_TEST_SUITE_P(Images, EntryPointSearchTest, ::testing::ValuesIn(kSearches),
                         [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Four fields are wrong at once, to show that a failed check does not stop the later ones. The
// lines come in the order anchor, checksum, major version, length, whatever order the settings are
// made in.
TEST(EntryPointValidationTest, EveryFailedCheckAddsItsLineAndParameters) {
    EntryPointSettings s;
    s.dmiAnchor = "_XMI_";
    s.majorVersion = 3;
    s.length = 0x1E;
    s.checksumSkew = 5;
    std::vector<uint8_t> bytes = entryPointBytes(s, 0xF1000, 40, 3);
    smbios::EntryPoint candidate;
    std::memcpy(&candidate, bytes.data(), sizeof candidate);
    smbios::SmbiosMemoryStrategy strategy;
    smbios::ParseExceptionImpl failure;
    EXPECT_FALSE(strategy.validateEntryPoint(candidate, true, failure));
    // The intermediate anchor starts at byte 16. The message prints text from there up to a zero
    // byte, which can run past the five anchor letters, so the expected text is taken from the
    // bytes themselves, 16 at most.
    const char* anchor = reinterpret_cast<const char*>(&bytes[16]);
    std::string anchorText(anchor, strnlen(anchor, 16));
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(0u, anchorText.rfind("_XMI_", 0));
    EXPECT_EQ(std::string(kValidationFailed) + "Intermediate anchor string does not match. anchor string: " +
                  anchorText + "\nChecksum check for table entry point should be zero. checksum: 5 \n"
                  "Major version of table entry point should be 2: 3\n"
                  "Entry Point Length field is at least 0x1f : 30\n",
              failure.what());
    // The values stay readable by name as numbers after they were put into the text; the length
    // 0x1E is the 30 in the last line.
    EXPECT_EQ(5u, failure.getParameterNumber("checksum"));
    EXPECT_EQ(0x1Eu, failure.getParameterNumber("eps_length"));
    // Without strict validation the same candidate is taken.
    EXPECT_TRUE(strategy.validateEntryPoint(candidate, false, failure));
}

// --- table ---------------------------------------------------------------

TEST(SmbiosTableTest, WalksEveryStructureUpToTheEndOfTable) {
    SmbiosImage image = standardImage();
    EntryPointSettings s;
    // The count of 9 is wrong on purpose: the walk stops at type 127 after five structures, while
    // structureCount() still returns the 9 of the entry point.
    s.structureCount = 9;
    image.entry(s).add(systemId(0x55));   // after the end-of-table structure
    ImageScope scope(image);
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    EXPECT_EQ((std::vector<int>{0, 1, 11, 0xD0, 127}), typesOf(*table));
    EXPECT_EQ(9, table->structureCount());
    EXPECT_EQ(0xF1000u, table->entryPoint().tableAddress);
    // A second call returns the same object and does not build another table.
    EXPECT_EQ(table, smbios::SmbiosFactory::instance()->sharedTable());

    // An iterator from byType keeps its type while advancing. The second 0xD0 structure, with id
    // 0x55, lies behind the end-of-table structure, so one step from the first leads to end().
    auto d0 = table->byType(0xD0);
    ASSERT_TRUE(d0 != table->end());
    EXPECT_EQ(0x42, d0->readU8(6));
    EXPECT_TRUE(++d0 == table->end());
    // The end-of-table structure is visited when asked for.
    EXPECT_EQ(127, table->byType(127)->type());
}

// A structure header takes four bytes and just three are left after the 0xD0 structure, so the
// walk ends there without an error.
TEST(SmbiosTableTest, WithoutEndOfTableTheWalkStopsWhereNoHeaderFits) {
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "1.0")).add(systemId(1)).addBytes({0x01, 0x02, 0x03});
    ImageScope scope(image);
    EXPECT_EQ((std::vector<int>{0, 0xD0}), typesOf(*smbios::SmbiosFactory::instance()->sharedTable()));
}

TEST(SmbiosTableTest, ItemsAreMadeOnceAndDroppedByReRead) {
    ImageScope scope(standardImage());
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    auto first = table->byType(1);
    auto again = table->byType(1);
    // Comparing addresses shows that both iterators lead to one cached item; the const lookup
    // below shares the same cache.
    EXPECT_EQ(&*first, &*again);
    const smbios::ISmbiosTable& constTable = *table;
    EXPECT_EQ(&*first, &*constTable.byType(1));
    // The argument is the offset of the byte that holds the string's number, not the number
    // itself: byte 5 refers to the second string, the product name.
    EXPECT_STREQ("Ostrel 4400", first->stringAt(5));

    // A re-read drops the cached items, so references taken from the old iterators must not be
    // used after it. The test takes a new iterator instead.
    table->reRead();
    auto fresh = table->byType(1);
    EXPECT_STREQ("Ostrel 4400", fresh->stringAt(5));
    EXPECT_EQ((std::vector<int>{0, 1, 11, 0xD0, 127}), typesOf(*table));

    // A failed re-read drops the strategies: the table cannot be read again,
    // even once the memory holds a table once more.
    SmbiosImage gone = standardImage();
    // Overwrites the file behind the installed image, so that the next re-read finds no entry
    // point.
    gone.noEntryPoint().writeTo(scope.path());
    EXPECT_EQ("Could not instantiate SMBIOS table.", whatOf([&] { table->reRead(); }));
    standardImage().writeTo(scope.path());
    memory::MemoryFactory::instance()->reset();  // no stale stream of the old image either
    useMemoryImage(scope.path());
    EXPECT_EQ("Could not instantiate SMBIOS table.", whatOf([&] { table->reRead(); }));
}

TEST(SmbiosTableTest, IteratorErrors) {
    ImageScope scope(standardImage());
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    auto absent = table->byType(0x99);
    EXPECT_TRUE(absent == table->end());
    EXPECT_EQ("Programmer error: attempt to dereference a Null iterator.", whatOf([&] { *absent; }));
    // whatOf gives only the text, so the exception type needs a try block of its own.
    try {
        *table->end();
        ADD_FAILURE();
    } catch (const smbios::ParameterException&) {
    }
    EXPECT_EQ("This is an enhanced function call that is not available in the base Smbios library. You must be "
              "using an enhanced library such as Quenmark to use this API",
              whatOf([&] { table->byName("Processor"); }));
    // A table made without any strategy has read nothing, and its begin() is already its end().
    smbios::SmbiosTable empty;
    EXPECT_TRUE(empty.begin() == empty.end());
}

// An iterator over a table that is not the library's own cannot make items.
class ForeignTable : public smbios::ISmbiosTable {
public:
    iterator begin() override { return iterator(); }
    const_iterator begin() const override { return const_iterator(); }
    iterator end() override { return iterator(); }
    const_iterator end() const override { return const_iterator(); }
    iterator byType(int) override { return iterator(); }
    const_iterator byType(int) const override { return const_iterator(); }
    iterator byName(const std::string&) override { return iterator(); }
    const_iterator byName(const std::string&) const override { return const_iterator(); }
    void setInitializing(bool) override {}
    void clearItemCache() override {}
    void reRead() override {}
    uint16_t structureCount() const override { return 0; }
    smbios::EntryPoint entryPoint() const override { return smbios::EntryPoint{}; }
    std::ostream& print(std::ostream& out) const override { return out; }
};

// Puts an iterator on chosen bytes with a chosen table, a state the table's own methods would not
// hand out for a foreign table.
class PlacedIterator : public smbios::SmbiosTableIterator {
public:
    PlacedIterator(smbios::ISmbiosTable* table, const uint8_t* at) : smbios::SmbiosTableIterator(table) { current = at; }
};

TEST(SmbiosTableTest, ItemsNeedTheLibrarysTable) {
    // Type 0xD0, length 4 and handle 0, then the two zero bytes that close an empty string list.
    const uint8_t structure[] = {0xD0, 4, 0, 0, 0, 0};
    ForeignTable foreign;
    EXPECT_EQ("Smbios table not found or not initialized", whatOf([&] { *PlacedIterator(&foreign, structure); }));
    EXPECT_EQ("Smbios table not found or not initialized", whatOf([&] { *PlacedIterator(nullptr, structure); }));
    // Advancing over a foreign table does nothing.
    PlacedIterator it(&foreign, structure);
    ++it;
    // Equality looks at the position and not at the table: the two iterators have different tables
    // and still compare equal, which also shows that the step left the position alone.
    EXPECT_TRUE(it == PlacedIterator(nullptr, structure));

    smbios::SmbiosTable table;
    // A null stored under a key is an error when looked up, while a key that was not stored, such
    // as structure + 1, simply gives null.
    table.cacheItem(structure, nullptr);
    EXPECT_EQ("No null pointers should ever leak into the itemList", whatOf([&] { table.cachedItem(structure); }));
    EXPECT_EQ(nullptr, table.cachedItem(structure + 1));
}

TEST(SmbiosTableTest, PrintsTheHeaderAndEveryItem) {
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "1.0", 0x00DA)).add(systemId(0x42)).add(endOfTable());
    ImageScope scope(image);
    std::ostringstream out;
    // The stream's uppercase flag must not reach the hex digits, so 0x00da stays in lower case.
    // The 12 at the end shows that the base is decimal again afterwards; left in hex it would
    // print as C.
    out << std::uppercase << *smbios::SmbiosFactory::instance()->sharedTable() << 12;
    // Taken from the image so that the expected text follows the length of the helper's strings.
    const size_t length = image.table().size();
    EXPECT_EQ("\nSMBIOS table \n"
              "\tversion    : 2.4\n"
              "\taddress    : f1000\n"
              "\tlength     : " + std::to_string(length) + "\n"
              "\tnum structs: 3\n"
              "\n"
              "Handle 0x00da\n\tDMI type 0x0, 18 bytes.\n\n"
              "Handle 0xd000\n\tDMI type 0xd0, 10 bytes.\n\n"
              "Handle 0x7f00\n\tDMI type 0x7f, 4 bytes.\n\n"
              "12",
              out.str());
}

TEST(SmbiosFactoryTest, ParametersModesAndRetry) {
    FactoryScope scope;
    smbios::SmbiosFactory* f = smbios::SmbiosFactory::instance();
    EXPECT_EQ(0u, f->getParameterNum("strictValidation"));
    EXPECT_EQ(0u, f->getParameterNum("offset"));
    // Mode 2 is refused when a table is made, not when the mode is set; mode 1 below is accepted.
    f->setMode(2);
    EXPECT_EQ("Unknown smbios factory mode requested", whatOf([&] { f->createTable(); }));
    f->setMode(1);

    // A first failing sharedTable leaves it unset; the next call reads again.
    SmbiosImage bad = standardImage();
    bad.noEntryPoint();
    ImageFile file(bad);
    useMemoryImage(file.path());
    EXPECT_EQ("Could not instantiate SMBIOS table.", whatOf([&] { f->sharedTable(); }));
    // The failed call leaves no half-made table behind, which is what lets the next call try
    // again.
    EXPECT_EQ(nullptr, smbios::SmbiosFactoryImpl::_tableInstance);
    standardImage().writeTo(file.path());
    EXPECT_NE(nullptr, f->sharedTable());

    // Strictness comes from the parameter.
    SmbiosImage skewed = standardImage();
    // Byte 4 of the entry point is its checksum, so the table itself stays intact and strict
    // validation alone decides the outcome.
    skewed.poke(0xF0004, {0x01});
    skewed.writeTo(file.path());
    f->setParameter("strictValidation", 1u);
    // The caller owns what createTable returns. The delete keeps the test from leaking if the call
    // should succeed against expectation.
    EXPECT_EQ("Could not instantiate SMBIOS table.", whatOf([&] { delete f->createTable(); }));
    f->setParameter("strictValidation", 0u);
    std::unique_ptr<smbios::ISmbiosTable> lax(f->createTable());
    EXPECT_EQ(5u, typesOf(*lax).size());
}

// Outside input that must end in the Part's failures, never in a crash or an
// endless walk.
struct BadTableCase {
    const char* name;
    // A function, so that the image is built when its case runs and not while the case table is
    // set up.
    std::function<SmbiosImage()> image;
    std::vector<int> types;       // visited types; empty when no table loads
    // Compared as a prefix; null means that the items are made without failure.
    const char* itemFailure;      // what() dereferencing the last visited one
};

// The raw bytes become the table, while the entry point declares its own length and address, so
// the two can disagree. The parameters have 64 bits so that an address such as 0xFFFFFF80 cannot
// be mixed up with -1, the value for "not given".
SmbiosImage withTable(const std::vector<uint8_t>& raw, int64_t length = -1, int64_t address = -1) {
    SmbiosImage image;
    EntryPointSettings s;
    s.tableLength = length;
    s.tableAddress = address;
    return image.addBytes(raw).entry(s);
}

const char kOverflowPrefix[] = "Overflow while getting byte data at location: cur_loc >= base_loc + header_size\n";

// A structure can be visited and still fail as an item, because the walk and the item check
// different things. In LengthShorterThanTheStructures the declared 20 bytes hold the 18 formatted
// bytes of the first structure and two bytes of its strings: the walk lists type 0, but the item
// runs over the end. In TableAddressNearTop, 0xFFFFFF80 + 0x100 passes the top of the 32-bit
// range.
const BadTableCase kBadTables[] = {
    {"ShortImage", [] { return standardImage().truncateTo(0xF0010); }, {}, nullptr},
    {"NoEntryPoint", [] { return standardImage().noEntryPoint(); }, {}, nullptr},
    {"TableOutsideImage", [] { return withTable(standardImage().table(), -1, 0x200000); }, {}, nullptr},
    {"TableRunsPastImage", [] { return withTable({}, 0x2000, 0xFF000); }, {}, nullptr},
    {"TableAddressNearTop", [] { return withTable({}, 0x100, 0xFFFFFF80); }, {}, nullptr},
    {"StructureLongerThanTable",
     [] { Structure s = systemId(1); s.formattedLength = 0xF0; return withTable(s.bytes()); }, {0xD0},
     kOverflowPrefix},
    {"StringsWithoutTerminator",
     [] {
         // The second structure is the damaged one, so the first item has to be made properly
         // before the failure appears.
         Structure last = oemStrings({"VARN SYSTEM", "never ends"});
         last.terminated = false;
         std::vector<uint8_t> raw = systemId(2).bytes();
         std::vector<uint8_t> tail = last.bytes();
         raw.insert(raw.end(), tail.begin(), tail.end());
         return withTable(raw);
     },
     {0xD0, 11}, kOverflowPrefix},
    // A structure shorter than its own header ends the table before it.
    {"ZeroLengthStructures", [] { return withTable(std::vector<uint8_t>(12, 0)); }, {}, nullptr},
    {"LengthBelowTheHeaderAfterOemStrings",
     [] {
         std::vector<uint8_t> raw;
         for (const Structure& s : {biosInformation("Tarnwick Firmware", "1.0"), systemInformation("M", "P"),
                                    oemStrings({"VARN SYSTEM"})}) {
             std::vector<uint8_t> b = s.bytes();
             raw.insert(raw.end(), b.begin(), b.end());
         }
         // A length-0 entry, then bytes that read as structures when the
         // walk steps over it.
         raw.insert(raw.end(), {0x84, 0x00, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04});
         // Well-formed structures follow the damaged entry. Types 0xD0 and 127 are missing from
         // the expected list because the walk must not pick up again behind it.
         std::vector<uint8_t> tail = systemId(0x42).bytes();
         raw.insert(raw.end(), tail.begin(), tail.end());
         tail = endOfTable().bytes();
         raw.insert(raw.end(), tail.begin(), tail.end());
         return withTable(raw);
     },
     {0, 1, 11}, nullptr},
    {"LengthOfTwoBeforeRealStructures",
     [] {
         std::vector<uint8_t> raw = biosInformation("Tarnwick Firmware", "1.0").bytes();
         // A length of 2 is below the four header bytes, so the table ends here although real
         // structures follow.
         raw.insert(raw.end(), {0x84, 0x02, 0x00, 0x00});
         for (const Structure& s : {systemId(0x42), endOfTable()}) {
             std::vector<uint8_t> b = s.bytes();
             raw.insert(raw.end(), b.begin(), b.end());
         }
         return withTable(raw);
     },
     {0}, nullptr},
    // Declared longer than it holds: the zeros after the last structure are
    // no structures of type 0.
    {"DeclaredLongerThanHeld",
     [] {
         // This image only lays the two structures out as bytes; withTable then puts them in
         // another one that declares 0x400 bytes more than they take.
         SmbiosImage image;
         image.add(biosInformation("Tarnwick Firmware", "1.0")).add(systemId(0x42));
         std::vector<uint8_t> raw = image.table();
         return withTable(raw, static_cast<int64_t>(raw.size()) + 0x400);
     },
     {0, 0xD0}, nullptr},
    {"LengthShorterThanTheStructures", [] { return withTable(standardImage().table(), 20); }, {0}, kOverflowPrefix},
    {"TinyTable", [] { return withTable({0x7F, 0x04, 0x00}); }, {}, nullptr},
};

class BadTableTest : public ::testing::TestWithParam<BadTableCase> {};

// Walks the table twice: by raw pointers to see which structures are found, then by iterators to
// see which item fails.
TEST_P(BadTableTest, EndsInTheFailure) {
    const BadTableCase& c = GetParam();
    ImageScope scope(c.image());
    smbios::ISmbiosTable* table = nullptr;
    std::string loadFailure = whatOf([&] { table = smbios::SmbiosFactory::instance()->sharedTable(); });
    // An empty type list allows two outcomes: no table at all, or a table in which the walk finds
    // nothing. The second goes on to the checks below.
    if (c.types.empty() && table == nullptr) {
        EXPECT_EQ("Could not instantiate SMBIOS table.", loadFailure);
        return;
    }
    ASSERT_NE(nullptr, table) << loadFailure;
    // nextStructure belongs to the library's own table class and not to the interface.
    auto* owner = dynamic_cast<smbios::SmbiosTable*>(table);
    ASSERT_NE(nullptr, owner);
    std::vector<int> walked;
    // Null asks for the first structure, and null comes back after the last. The limit of 100000
    // turns an endless walk into a failed comparison instead of a hanging test.
    for (const uint8_t* p = owner->nextStructure(nullptr); p != nullptr && walked.size() < 100000;
         p = owner->nextStructure(p))
        walked.push_back(p[0]);
    std::string failure = "no failure";
    // size() forces the item to be made. The loop ends at the first failure so that a later item
    // cannot overwrite its text.
    for (auto it = table->begin(); it != table->end() && failure == "no failure"; ++it)
        failure = whatOf([&] { (void)it->size(); });
    EXPECT_EQ(c.types, walked);
    if (c.itemFailure != nullptr)
        EXPECT_EQ(0u, failure.rfind(c.itemFailure, 0)) << failure;
    else
        EXPECT_EQ("no failure", failure);
}

INSTANTIATE_TEST_SUITE_P(Images, BadTableTest, ::testing::ValuesIn(kBadTables),
                         [](const ::testing::TestParamInfo<BadTableCase>& info) { return info.param.name; });

}  // namespace
