// Token-table build over the largest token structures an SMBIOS table can
// hold, and the CMOS traffic of one token write with many checksummed
// ranges. A benchmark run by hand, not a test.
#include "qbsetup/smbios/CmosRWFactory.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "qbsetup/smbios/TokenTable.h"

#include <chrono>
#include <cstdio>
#include <vector>

using namespace smbiostest;

namespace {

const size_t kMaxTable = 0xFFFF;

// 0xD4 structures of formatted length 255: 48 byte-value entries each.
// 0xDA structures of formatted length 251: 39 entries each.
SmbiosImage tableOf(size_t bytes, uint8_t type)
{
    SmbiosImage image;
    image.tableAt(0xE0000);  // room for the largest table below the entry point
    uint16_t id = 1;
    size_t used = 0;
    for (uint16_t handle = 0;; ++handle) {
        Structure s;
        if (type == 0xD4) {
            std::vector<D4Entry> entries;
            for (int i = 0; i < 48; ++i, ++id)
                entries.push_back({id, static_cast<uint8_t>(0x10 + i), 0, 1});
            s = cmosTokenStructure(handle, 0x70, 0x71, 1, 0x10, 0x3F, 0x40, entries, false);
            s.fields.push_back(0xFF); // formatted length 255
            s.fields.push_back(0xFF);
            s.fields.push_back(0);
        } else {
            std::vector<DAEntry> entries;
            for (int i = 0; i < 39; ++i, ++id)
                entries.push_back({id, static_cast<uint16_t>(i), 1});
            s = smiTokenStructure(handle, 0xB2, 0x5A, entries, true);
        }
        const size_t size = s.bytes().size();
        if (used + size + 6 > bytes)
            break;
        image.add(s);
        used += size;
    }
    image.add(endOfTable());
    return image;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void buildFigures(uint8_t type)
{
    std::printf("\nToken table build, 0x%02X structures\n", type);
    std::printf("%12s %10s %10s %12s %14s\n", "table bytes", "tokens", "observers", "build ms", "us per token");
    for (size_t bytes : {kMaxTable / 8, kMaxTable / 4, kMaxTable / 2, kMaxTable}) {
        PlatformScope scope(tableOf(bytes, type));
        smbios::SmbiosFactory::instance()->sharedTable();  // the SMBIOS table itself is not timed
        const auto start = std::chrono::steady_clock::now();
        smbios::ITokenTable* table = smbios::TokenTableFactory::instance()->sharedTable(nullptr);
        const double ms = millisecondsSince(start);
        int tokens = 0;
        for (auto it = table->begin(); it != table->end(); ++it)
            ++tokens;
        const size_t observers = dynamic_cast<smbios::TokenTable&>(*table).checksumObservers().size();
        std::printf("%12zu %10d %10zu %12.2f %14.3f\n", bytes, tokens, observers, ms, 1000.0 * ms / tokens);
    }
}

// One 4-byte token value under `covering` ranges that hold it and
// `others` that do not; counts the CMOS traffic of one write.
void writeFigures()
{
    std::printf("\nOne token write (4-byte value), CMOS traffic through the port accessor\n");
    std::printf("%8s %8s %12s %14s %12s %10s\n", "ranges", "covering", "byte writes", "checksum bytes",
                "byte reads", "write us");
    for (int covering : {1, 2, 4}) {
        for (int others : {0, 4, 16, 60}) {
            SmbiosImage image;
            // The value at 0x10..0x13; covering ranges 0x10..0x1F with their
            // word checksums at 0x80 + 2i, other ranges 0x20..0x2F at 0xC0+.
            image.add(cmosTokenStructure(0xD000, 0x70, 0x71, 0, 0x10, 0x1F, 0x80, {{0xC000, 0x10, 0, 4}}));
            for (int i = 1; i < covering; ++i)
                image.add(cmosTokenStructure(static_cast<uint16_t>(0xD000 + i), 0x70, 0x71, 0, 0x10, 0x1F,
                                             static_cast<uint8_t>(0x80 + 2 * i), {}));
            for (int i = 0; i < others; ++i)
                image.add(cmosTokenStructure(static_cast<uint16_t>(0xD100 + i), 0x70, 0x71, 0, 0x20, 0x2F,
                                             static_cast<uint8_t>(0xC0 + i % 32), {}));
            image.add(endOfTable());
            PlatformScope scope(image);
            scope.cmos.tracing = false;
            smbios::IToken& token = *(*smbios::TokenTableFactory::instance()->sharedTable(nullptr))[0xC000];
            const uint8_t first[4] = {1, 2, 3, 4};
            token.setString(first, 4);  // settle every checksum once
            scope.cmos.dataWrites = scope.cmos.dataReads = 0;
            const uint8_t value[4] = {9, 8, 7, 6};
            const auto start = std::chrono::steady_clock::now();
            token.setString(value, 4);
            const double us = 1000.0 * millisecondsSince(start);
            std::printf("%8d %8d %12u %14u %12u %10.1f\n", covering + others, covering, scope.cmos.dataWrites,
                        scope.cmos.dataWrites - 4, scope.cmos.dataReads, us);
        }
    }
}

}  // namespace

int main()
{
    // The recording fake is the process's platform: nothing reaches the machine.
    qbtest::processFake();
    buildFigures(0xD4);
    buildFigures(0xDA);
    writeFigures();
    return 0;
}
