/*
 * Checks the corrections that are applied to SMBIOS items on systems with known faulty tables. The
 * first 0xD0 structure gives the system id, the id selects a row of workarounds, and a workaround
 * whose symptoms match an item writes its fixes into that item's copy of the bytes. Most tests go
 * through the factory's shared table; others call the workaround classes directly to try overlong
 * fixes, a missing table and items made before the workarounds are loaded.
 */
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "qbsetup/smbios/SmbiosTable.h"
#include "qbsetup/smbios/SmbiosWorkarounds.h"

#include "tests/qbsetup/smbios/support/WhatOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace smbiostest;

// A CMOS-area structure: byte 8 is its checksum type.
Structure cmosArea(uint8_t type, uint16_t handle, uint8_t checksumType) {
    // The four header bytes come first, so the fifth value here lands at byte 8. With seven values
    // and the two closing zero bytes the structure takes 4 + 7 + 2 = 13 bytes, the size that the
    // overflow test relies on.
    return rawStructure(type, handle, {0x70, 0x00, 0x71, 0x00, checksumType, 0x10, 0x20});
}

struct FixCase {
    const char* name;
    // Adds the structures that tell which system this is, or none.
    std::function<void(SmbiosImage&)> identify;
    uint8_t type;
    uint16_t handle;
    uint8_t checksumType;
    // Byte 8 of the item after the fixes; equal to checksumType where nothing may change.
    uint8_t expected;
};

// A fix needs a known system id together with type 0xD4, handle 0xD402 and checksum type 3, and
// the "Untouched" rows break one of these at a time. An id byte of 0xFE means that the id is the
// word at offset 8, such as 0x01C2.
const FixCase kFixes[] = {
    {"ByteIdRowFixesToZero", [](SmbiosImage& i) { i.add(systemId(0x9A)); }, 0xD4, 0xD402, 3, 0},
    {"WordIdRowFixesToZero", [](SmbiosImage& i) { i.add(systemId(0xFE, 0x01C2)); }, 0xD4, 0xD402, 3, 0},
    {"WordIdRowFixesToOne", [](SmbiosImage& i) { i.add(systemId(0xFE, 0x01E5)); }, 0xD4, 0xD402, 3, 1},
    {"OtherHandleUntouched", [](SmbiosImage& i) { i.add(systemId(0x9A)); }, 0xD4, 0xD403, 3, 3},
    {"OtherChecksumTypeUntouched", [](SmbiosImage& i) { i.add(systemId(0x9A)); }, 0xD4, 0xD402, 2, 2},
    {"OtherStructureTypeUntouched", [](SmbiosImage& i) { i.add(systemId(0x9A)); }, 0xD5, 0xD402, 3, 3},
    {"NoSystemIdStructure", [](SmbiosImage&) {}, 0xD4, 0xD402, 3, 3},
    {"SystemWithoutRow", [](SmbiosImage& i) { i.add(systemId(0x55)); }, 0xD4, 0xD402, 3, 3},
    // Byte 6 is 0xFE but the structure has no word at 8: the id stays 0xFE,
    // which no row has.
    {"EscapeWithoutWord",
     [](SmbiosImage& i) { i.add(rawStructure(0xD0, 0xD000, {0x01, 0x00, 0xFE})); }, 0xD4, 0xD402, 3, 3},
    // Only the first 0xD0 structure identifies the system.
    {"FirstSystemIdCounts",
     [](SmbiosImage& i) { i.add(systemId(0x55)).add(systemId(0x9A)); }, 0xD4, 0xD402, 3, 3},
};

class WorkaroundFixTest : public ::testing::TestWithParam<FixCase> {};

TEST_P(WorkaroundFixTest, FixesOnlyTheListedSymptoms) {
    const FixCase& c = GetParam();
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "A03"));
    c.identify(image);
    image.add(cmosArea(c.type, c.handle, c.checksumType)).add(endOfTable());
    ImageScope scope(image);
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    // The item is made by this dereference, and the fixes are applied as part of that.
    EXPECT_EQ(c.expected, table->byType(c.type)->readU8(8));
    // The fix goes onto the item, never onto the table copy.
    std::vector<uint8_t> tableBytes = image.table();
    auto* owner = dynamic_cast<smbios::SmbiosTable*>(table);
    const uint8_t* p = owner->nextStructure(nullptr);
    // Searches the table's raw bytes, because an iterator would lead to the fixed item again.
    while (p != nullptr && p[0] != c.type)
        p = owner->nextStructure(p);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.checksumType, p[8]);
}

INSTANTIATE_TEST_SUITE_P(Systems, WorkaroundFixTest, ::testing::ValuesIn(kFixes),
                         [](const ::testing::TestParamInfo<FixCase>& info) { return info.param.name; });

TEST(WorkaroundTest, BuiltInRowsHaveTheirShape) {
    std::set<uint32_t> ids;
    unsigned second = 0;
    for (const smbios::WorkaroundRow& row : smbios::kWorkaroundRows) {
        EXPECT_NE(0u, row.systemId);
        // 0xFE is the escape value, and it stays as the id when the word is missing, so a row with
        // this id would match such systems.
        EXPECT_NE(0xFEu, row.systemId);
        EXPECT_LE(row.systemId, 0xFFFFu);
        ids.insert(row.systemId);
        // Each list holds one workaround, followed by the null that ends it.
        ASSERT_NE(nullptr, row.workarounds[0]);
        EXPECT_EQ(nullptr, row.workarounds[1]);
        // Counts the rows whose first fix writes a 1; the check below expects exactly one.
        second += row.workarounds[0]->fixes[0].value[0] == 1;
    }
    EXPECT_EQ(12u, ids.size());
    EXPECT_EQ(1u, second);
}

// A symptom read that fails passes out of the dereference; the new item is
// deleted (the leak check sees it) and not cached, so the next dereference
// fails again.
TEST(WorkaroundTest, FailingSymptomReadLeavesNoItem) {
    SmbiosImage image;
    // The 0xD4 structure has 4 + 1 + 2 = 7 bytes with its closing zeros, so the symptom at offset
    // 8 lies outside it.
    image.add(systemId(0x9A)).add(rawStructure(0xD4, 0xD402, {0x70})).add(endOfTable());
    ImageScope scope(image);
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    // Finding the structure does not make its item, so the failure comes at the dereference and
    // not here.
    auto it = table->byType(0xD4);
    const std::string failure = "Attempt to access data outside the length of header. offset : 8, header_length : 7";
    EXPECT_EQ(failure, whatOf([&] { *it; }));
    EXPECT_EQ(failure, whatOf([&] { *it; }));
    EXPECT_EQ(0xD0, table->begin()->type());
}

TEST(WorkaroundTest, ItemsMadeWhileInitializingCarryNoFixes) {
    SmbiosImage image;
    image.add(systemId(0x9A)).add(cmosArea(0xD4, 0xD402, 3)).add(endOfTable());
    ImageScope scope(image);
    std::vector<std::unique_ptr<smbios::SmbiosStrategy>> strategies;
    strategies.emplace_back(new smbios::SmbiosMemoryStrategy);
    // With false the table is read but its workarounds are not loaded, so the item below still
    // shows the original 3.
    smbios::SmbiosTable table(std::move(strategies), false);
    EXPECT_EQ(3, table.byType(0xD4)->readU8(8));
    // The item made before this call must not be handed out unfixed afterwards: the same lookup
    // now gives 0.
    table.initializeWorkarounds();
    EXPECT_EQ(0, table.byType(0xD4)->readU8(8));
    // A re-read drops the fixed items; new ones are fixed again.
    table.reRead();
    EXPECT_EQ(0, table.byType(0xD4)->readU8(8));
}

// A fix must stay inside the item's copy: offset plus length past the size
// is refused, offset equal to the size included; fixes before it stay.
TEST(WorkaroundTest, FixesPastTheCopyAreRefused) {
    // A list ends with an entry of zeros. The symptom holds because byte 4 of cmosArea is 0x70.
    const smbios::WorkaroundField symptoms[] = {{0xD4, 4, 1, {0x70}}, {0, 0, 0, {0}}};
    // Against 13 bytes: 13 + 1, 12 + 2 and 9 + 8 all end past the copy. 0xFFFFFFFF + 2 wraps to 1
    // in 32 bits, so a plain check of the sum would let it through.
    struct Overflow { uint32_t offset, length; } overflows[] = {{13, 1}, {12, 2}, {9, 8}, {0xFFFFFFFF, 2}};
    for (const Overflow& o : overflows) {
        // The first fix is valid and comes before the overlong one, to show that it stays written
        // when the second is refused.
        const smbios::WorkaroundField fixes[] = {{0xD4, 5, 1, {0xEE}}, {0xD4, o.offset, o.length, {1, 2, 3, 4, 5, 6, 7, 8}},
                                                 {0, 0, 0, {0}}};
        const smbios::Workaround w = {"probe", symptoms, fixes};
        const smbios::Workaround* const list[] = {&w, nullptr};
        smbios::SmbiosWorkaroundTable workarounds(list);
        std::vector<uint8_t> bytes = cmosArea(0xD4, 0x0001, 3).bytes();
        ASSERT_EQ(13u, bytes.size());
        smbios::SmbiosItem item(bytes.data(), static_cast<uint32_t>(bytes.size()));
        std::vector<uint8_t> copy = bytes;
        EXPECT_EQ("Data overflow. Offset requested is larger than data size. offset: " + std::to_string(o.offset) +
                      ", data size: 13",
                  whatOf([&] { workarounds.fixItem(&item, copy.data(), 13); }));
        EXPECT_EQ(0xEE, copy[5]);
        // Takes the valid fix back, so that the comparison finds any other byte that changed.
        copy[5] = bytes[5];
        EXPECT_EQ(bytes, copy) << "wrote past the fix at " << o.offset;
    }
    // A fix that ends exactly at the copy's end is written.
    const smbios::WorkaroundField last[] = {{0xD4, 11, 2, {0x11, 0x22}}, {0, 0, 0, {0}}};
    const smbios::Workaround w = {"probe", symptoms, last};
    const smbios::Workaround* const list[] = {&w, nullptr};
    std::vector<uint8_t> bytes = cmosArea(0xD4, 0x0001, 3).bytes();
    smbios::SmbiosItem item(bytes.data(), static_cast<uint32_t>(bytes.size()));
    smbios::SmbiosWorkaroundTable(list).fixItem(&item, bytes.data(), 13);
    EXPECT_EQ(0x11, bytes[11]);
    EXPECT_EQ(0x22, bytes[12]);
}

TEST(WorkaroundTest, FactoryKeepsItsOwnModeAndMakesTablesWithoutATable) {
    FactoryScope scope;
    smbios::SmbiosWorkaroundFactory* f = smbios::SmbiosWorkaroundFactory::instance();
    EXPECT_EQ(f, smbios::SmbiosWorkaroundFactory::instance());
    f->setMode(7);
    EXPECT_EQ(7, f->getMode());
    // The qualified call reads the mode of the base factory, which is kept apart and stays 0 when
    // this factory is set to 7.
    EXPECT_EQ(0, f->factory::TFactory<factory::IFactory>::getMode());
    std::unique_ptr<smbios::SmbiosWorkaroundTable> none(f->createWorkaroundTable(nullptr));
    // Handle 0xD402 with checksum type 3 would be fixed on a listed system. Without an SMBIOS
    // table there is no system id, so the bytes stay as they are.
    std::vector<uint8_t> bytes = cmosArea(0xD4, 0xD402, 3).bytes();
    smbios::SmbiosItem item(bytes.data(), static_cast<uint32_t>(bytes.size()));
    none->fixItem(&item, bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(3, bytes[8]);
}

}  // namespace
