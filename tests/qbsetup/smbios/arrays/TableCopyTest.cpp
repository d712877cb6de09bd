/*
 * Re-reads one shared table in place while the image file behind it changes from no structure
 * bytes to three structures and back, and compares the structure types and the array overrun count
 * after each step.
 */
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/smbios/arrays/GuardedArrays.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "qbsetup/smbios/SmbiosTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace smbiostest;

std::vector<int> typesOf(const smbios::ISmbiosTable& table) {
    std::vector<int> types;
    for (auto it = table.begin(); it != table.end(); ++it)
        types.push_back(it->type());
    return types;
}

SmbiosImage standardImage() {
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "2.1.7")).add(systemId(0x42)).add(endOfTable());
    return image;
}

TEST(TableCopyTest, AReReadReplacesACopyOfNoBytesWithoutWritingIntoIt) {
    EntryPointSettings empty;
    empty.tableLength = 0;
    SmbiosImage image = standardImage();
    // entry has to leave its setting in image itself: the last part writes image out again and
    // expects an empty table.
    ImageScope scope(image.entry(empty));
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    EXPECT_TRUE(typesOf(*table).empty());

    // The count covers the whole process, so the test compares with this value and not with zero.
    const unsigned before = arrayOverruns();
    standardImage().writeTo(scope.path());
    table->reRead();
    EXPECT_EQ(before, arrayOverruns()) << "a write past the old copy";
    // The types follow the order in which standardImage adds its structures.
    EXPECT_EQ((std::vector<int>{0, 0xD0, 127}), typesOf(*table));

    // And back: the longer copy replaced by one of no bytes.
    image.writeTo(scope.path());
    table->reRead();
    EXPECT_TRUE(typesOf(*table).empty());
    EXPECT_EQ(before, arrayOverruns());
}

}  // namespace
