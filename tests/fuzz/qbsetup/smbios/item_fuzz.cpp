// One structure from arbitrary bytes: construction, bounded reads, strings,
// bit fields and the built-in workarounds. The first four input bytes pick
// offset, length, lsb and msb; the rest is the structure.
#include "qbsetup/smbios/SmbiosItem.h"
#include "qbsetup/smbios/SmbiosWorkarounds.h"

#include "qbsetup/smbios/Exception.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const uint32_t offset = data[0], length = data[1] % 16, lsb = data[2], msb = data[3];
    // A copy of exactly the structure bytes, so reads past it are caught.
    std::vector<uint8_t> bytes(data + 4, data + size);
    std::unique_ptr<smbios::SmbiosItem> item;
    try {
        item.reset(new smbios::SmbiosItem(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())));
    } catch (const smbios::IException&) {
        return 0;
    }
    const uint32_t copySize = item->size();
    const uint32_t formatted = item->formattedLength();
    if (copySize > bytes.size() || copySize < 2 || bytes[copySize - 1] != 0 || bytes[copySize - 2] != 0)
        std::abort();
    uint32_t sizeOut = 0;
    std::unique_ptr<uint8_t[]> whole(item->copyData(sizeOut));
    if (sizeOut != copySize || std::memcmp(whole.get(), bytes.data(), copySize) != 0)
        std::abort();

    uint8_t buffer[16] = {};
    bool allowed = offset + length <= formatted;
    try {
        item->readData(offset, buffer, length);
        if (!allowed || std::memcmp(buffer, bytes.data() + offset, length) != 0)
            std::abort();
    } catch (const smbios::DataOutOfBounds&) {
        if (allowed)
            std::abort();
    }
    try {
        uint8_t bits[8] = {};
        item->readBits(offset, bits, lsb, msb);
        uint32_t top = msb < lsb ? lsb : msb;
        uint32_t count = top - lsb + 1;
        uint64_t value = 0;
        std::memcpy(&value, bits, sizeof value);
        if (count < 64 && (value >> count) != 0)
            std::abort();
    } catch (const smbios::DataOutOfBounds&) {
    }
    try {
        item->stringByNumber(0);
        std::abort();
    } catch (const smbios::StringUnavailable&) {
    }
    // Strings until the first that does not exist; each lies inside the copy
    // after the formatted area.
    try {
        for (unsigned n = 1; n < 256; ++n) {
            const char* s = item->stringByNumber(static_cast<uint8_t>(n));
            if (std::strlen(s) + formatted >= copySize)
                std::abort();
        }
    } catch (const smbios::StringUnavailable&) {
    } catch (const smbios::ParseException&) {
    }
    std::ostringstream out;
    out << *item;

    // The built-in workarounds change at most byte 8 and never the size.
    for (const smbios::WorkaroundRow& row : smbios::kWorkaroundRows) {
        smbios::SmbiosWorkaroundTable workarounds(row.workarounds);
        std::unique_ptr<smbios::ISmbiosItem> clone(item->clone());
        try {
            static_cast<smbios::SmbiosItem&>(*clone).applyWorkarounds(&workarounds);
        } catch (const smbios::IException&) {
        }
        std::unique_ptr<uint8_t[]> after(clone->copyData(sizeOut));
        if (sizeOut != copySize)
            std::abort();
        for (uint32_t i = 0; i < copySize; ++i)
            if (i != 8 && after[i] != bytes[i])
                std::abort();
    }
    return 0;
}
