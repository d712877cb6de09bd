// Table load, walks and the system-id query over tables up to the largest an
// entry point can describe (65535 bytes of structures): each should cost
// time linear in the table, and the second walk, served from the item cache,
// less than the first. Prints a table of figures; a benchmark run by hand,
// not a test.
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"
#include "qbsetup/smbios/SmbiosTable.h"
#include "qbsetup/smbios/SystemInfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace smbiostest;

namespace {

// Smallest structures (header and an empty string set, 6 bytes) up to the
// size, an OEM-strings and a system-id structure last so every query walks
// the whole table.
SmbiosImage tableOf(uint32_t bytes) {
    SmbiosImage image;
    image.tableAt(0x10000);
    Structure tail1 = oemStrings({"Tarnwick note", "X-00"});
    Structure tail2 = systemId(0xFE, 0x1234);
    uint32_t tail = static_cast<uint32_t>(tail1.bytes().size() + tail2.bytes().size());
    uint16_t handle = 0;
    while (image.table().size() + 6 + tail <= bytes)
        image.add(rawStructure(0x80, handle++, {}));
    return image.add(tail1).add(tail2);
}

double millis(const std::function<void()>& work, int repeats) {
    std::vector<double> runs;
    for (int i = 0; i < repeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

size_t walkAll(smbios::ISmbiosTable& table) {
    size_t bytes = 0;
    for (auto it = table.begin(); it != table.end(); ++it)
        bytes += it->size();
    return bytes;
}

}  // namespace

int main() {
    // The recording fake is the process's platform: nothing reaches the machine.
    qbtest::processFake();
    const int repeats = 15;
    std::printf("%-12s %-11s %-10s %-12s %-12s %-14s %-14s\n", "table bytes", "structures", "load ms",
                "1st walk ms", "2nd walk ms", "systemId ms", "systemId again");
    for (uint32_t size : {8192u, 16384u, 32768u, 65535u}) {
        SmbiosImage image = tableOf(size);
        ImageScope scope(image);
        unsigned structures = 0;
        double load = millis([&] {
            resetSmbiosFactories();
            useMemoryImage(scope.path());
            smbios::SmbiosFactory::instance()->sharedTable();
        }, repeats);
        double first = 0, second = 0;
        for (int i = 0; i < repeats; ++i) {
            resetSmbiosFactories();
            useMemoryImage(scope.path());
            smbios::ISmbiosTable& table = *smbios::SmbiosFactory::instance()->sharedTable();
            structures = 0;
            for (auto it = table.begin(); it != table.end(); ++it)
                ++structures;
            first += millis([&] { walkAll(table); }, 1);
            second += millis([&] { walkAll(table); }, 1);
        }
        double query = millis([&] {
            resetSmbiosFactories();
            useMemoryImage(scope.path());
            if (querySystemId() != 0x1234)
                std::printf("wrong system id\n");
        }, repeats);
        double again = millis([&] { querySystemId(); }, repeats);
        std::printf("%-12u %-11u %-10.3f %-12.3f %-12.3f %-14.3f %-14.3f\n", static_cast<unsigned>(image.table().size()),
                    structures, load, first / repeats, second / repeats, query, again);
    }
    return 0;
}
