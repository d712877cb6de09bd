/*
 * Chooses the byte patches that belong to the running system and writes them into copies of
 * firmware structures. createWorkaroundTable turns the table's first 0xD0 structure into a system
 * id, looks that id up in kWorkaroundRows and hands the row's list to a new SmbiosWorkaroundTable.
 * fixItem then walks that list, tests the symptoms through the item and writes the fixes to the
 * caller's copy. The rows, lists and fields are constant data of this unit, so a table holds just
 * a pointer to them.
 */
#include "qbsetup/smbios/SmbiosWorkarounds.h"

#include "qbsetup/smbios/Exception.h"
#include "qbsetup/smbios/SmbiosItem.h"
#include "qbsetup/smbios/SmbiosTable.h"

#include <cstring>
#include <exception>

namespace smbios {

namespace {

// On the listed systems a CMOS checksum type of 3 published by the 0xD4
// structure with handle 0xD402 is wrong; it is read as 0 or 1 instead.
const WorkaroundField kChecksumTypeThree[] = {
    {0xD4, 8, 1, {3}},
    {0xD4, 2, 2, {0x02, 0xD4}},
    {0, 0, 0, {0}},
};
// Overwrites the byte at offset 8, the same byte the first symptom requires to be 3.
const WorkaroundField kChecksumTypeZero[] = {
    {0xD4, 8, 1, {0}},
    {0, 0, 0, {0}},
};
const WorkaroundField kChecksumTypeOne[] = {
    {0xD4, 8, 1, {1}},
    {0, 0, 0, {0}},
};

const Workaround kByteChecksum = {"checksum type 3 read as byte checksum", kChecksumTypeThree,
                                  kChecksumTypeZero};
const Workaround kWordChecksum = {"checksum type 3 read as word checksum", kChecksumTypeThree,
                                  kChecksumTypeOne};

// The closing nullptr is what ends the loop in fixItem.
const Workaround* const kByteChecksumList[] = {&kByteChecksum, nullptr};
const Workaround* const kWordChecksumList[] = {&kWordChecksum, nullptr};

// Every entry must match, so an empty symptom list would count as showing; fixItem therefore skips
// such a workaround before it calls this.
bool symptomsShow(const Workaround& workaround, const ISmbiosItem& item) {
    for (const WorkaroundField* s = workaround.symptoms; s->type != 0; ++s) {
        uint8_t bytes[8] = {};
        uint32_t length = s->length > 8 ? 8 : s->length;
        item.readData(s->offset, bytes, length);
        // Bytes are compared in stored order, least significant first: handle 0xD402 has to appear
        // as 0x02, 0xD4.
        if (std::memcmp(bytes, s->value, length) != 0)
            return false;
    }
    return true;
}

}  // namespace

// Ids from 0x01B3 up do not fit in one byte, so they can match only through the 16-bit read in
// createWorkaroundTable.
const WorkaroundRow kWorkaroundRows[12] = {
    {0x009A, "A00", "A07", kByteChecksumList},
    {0x009B, "A00", "A05", kByteChecksumList},
    {0x00A4, "A01", "A06", kByteChecksumList},
    {0x00A6, "A00", "A04", kByteChecksumList},
    {0x00B1, "A02", "A09", kByteChecksumList},
    {0x00B5, "A00", "A03", kByteChecksumList},
    {0x01B3, "A00", "A08", kByteChecksumList},
    {0x01B4, "A01", "A05", kByteChecksumList},
    {0x01C0, "A00", "A06", kByteChecksumList},
    {0x01C2, "A03", "A10", kByteChecksumList},
    {0x01D0, "A00", "A02", kByteChecksumList},
    {0x01E5, "A00", "A04", kWordChecksumList},
};

void SmbiosWorkaroundTable::fixItem(const ISmbiosItem* item, uint8_t* copy, uint32_t size) const {
    if (list == nullptr || item == nullptr)
        return;
    for (const Workaround* const* w = list; *w != nullptr; ++w) {
        const Workaround& workaround = **w;
        if (workaround.symptoms->type == 0 || item->type() != workaround.symptoms->type)
            continue;
        if (!symptomsShow(workaround, *item))
            continue;
        for (const WorkaroundField* f = workaround.fixes; f->type != 0; ++f) {
            uint32_t length = f->length > 8 ? 8 : f->length;
            // The sum is made in 64 bits so that a large offset cannot wrap past the check. A
            // one-byte fix at offset 8 needs a size of at least 9; with size 8, 9 > 8 and it
            // throws. Fixes written before the throw stay in the copy.
            if (static_cast<uint64_t>(f->offset) + length > size) {
                InternalErrorImpl e(
                    "Data overflow. Offset requested is larger than data size. offset: %(offset)i, data size: %(size)i");
                e.setParameter("offset", f->offset);
                e.setParameter("size", size);
                throw e;
            }
            std::memcpy(copy + f->offset, f->value, length);
        }
    }
}

SmbiosWorkaroundFactory* SmbiosWorkaroundFactory::instance() {
    return factory::TFactory<SmbiosWorkaroundFactory>::singleton<
        factory::TFactory<SmbiosWorkaroundFactory>>();
}

// The result is a new table even when the system is unknown or the argument is null; it then holds
// a null list and fixItem does nothing.
SmbiosWorkaroundTable* SmbiosWorkaroundFactory::createWorkaroundTable(const ISmbiosTable* table) {
    uint32_t systemId = 0;
    if (table != nullptr) {
        try {
            systemId = (*table->byType(0xD0)).readU8(6);
        } catch (const std::exception&) {
        }
        // 0xFE in the byte field sends the lookup to the 16-bit id at offset 8. If that read
        // throws, the id stays 0xFE, which matches no row.
        if (systemId == 0xFE) {
            try {
                systemId = (*table->byType(0xD0)).readU16(8);
            } catch (const std::exception&) {
            }
        }
        // The running BIOS version is read as the rows carry a version
        // range, but only the system id chooses the row.
        try {
            (void)(*table->byType(0)).stringAt(5);
        } catch (const std::exception&) {
        }
    }
    for (const WorkaroundRow& row : kWorkaroundRows)
        if (row.systemId == systemId)
            return new SmbiosWorkaroundTable(row.workarounds);
    return new SmbiosWorkaroundTable(nullptr);
}

}  // namespace smbios
