// Writes seed inputs made by the tests' image builder into the folder given
// as the only argument.
#include "tests/fuzz/qbsetup/smbios/FuzzArea.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace smbiostest;

namespace {

// Writes one file per seed, replacing an earlier one of the same name; the folder must already
// exist. SEEDS_FOR_ITEMS decides at compile time whether the seeds are single structures behind
// four parameter bytes or BIOS areas cut from built images.
void writeSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

#ifndef SEEDS_FOR_ITEMS
// The BIOS area of an image, cut after its last meaningful byte.
std::vector<uint8_t> area(SmbiosImage image) {
    // The entry point sits at 0xE0000 and the table 32 bytes later, so both fall at the start of
    // the cut and the seed stays short. The image is taken by value, leaving the caller's
    // unchanged.
    image.entryPointAt(smbiosfuzz::kAreaStart).tableAt(smbiosfuzz::kAreaStart + 0x20);
    std::vector<uint8_t> bytes = image.build();
    std::vector<uint8_t> out(bytes.begin() + smbiosfuzz::kAreaStart, bytes.end());
    // Trailing zeros can go even where they end a structure, because the area beyond an input's
    // bytes stands for zeros anyway.
    while (!out.empty() && out.back() == 0)
        out.pop_back();
    return out;
}

SmbiosImage full() {
    SmbiosImage image;
    image.add(biosInformation("Tarnwick Firmware", "2.1.7  "))
        .add(systemInformation("Tarnwick Works", "Ostrel 4400", "SN0042"))
        .add(chassis("CH001", "ASSET-9"))
        .add(oemStrings({"VARN SYSTEM ready", "X-01C2"}))
        .add(systemId(0xFE, 0x01E5))
        .add(rawStructure(0xD4, 0xD402, {0x70, 0x00, 0x71, 0x00, 3, 0x10, 0x20}))
        .add(rawStructure(0xDA, 0xDA00, {0xB2, 0x00, 0x01, 0x02}))
        .add(endOfTable());
    return image;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
#ifdef SEEDS_FOR_ITEMS
    // Four parameter bytes (offset, length, lsb, msb), then the structure.
    const Structure items[] = {
        biosInformation("Tarnwick Firmware", "2.1.7"), oemStrings({"VARN SYSTEM", "X-2B", "third"}),
        systemId(0x42), rawStructure(0xD4, 0xD402, {0x70, 0x00, 0x71, 0x00, 3, 0x10, 0x20}), endOfTable(),
    };
    int n = 0;
    for (const Structure& s : items) {
        // Offset 4 and length 2 read bytes 4 and 5 of the structure; lsb 1 and msb 9 ask for nine
        // bits, crossing a byte boundary.
        std::vector<uint8_t> bytes = {4, 2, 1, 9};
        std::vector<uint8_t> raw = s.bytes();
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        writeSeed(dir, "item" + std::to_string(n++), bytes);
    }
#else
    writeSeed(dir, "full", area(full()));
    SmbiosImage minimal;
    minimal.add(systemId(0x42)).add(endOfTable());
    writeSeed(dir, "minimal", area(minimal));
    // Unlike the other two images, this one gets no endOfTable structure, so a seed exists for a
    // table that simply stops.
    SmbiosImage bios;
    bios.add(biosInformation("Tarnwick Firmware", "A07")).add(oemStrings({"VARN SYSTEM", "X-1A"}));
    writeSeed(dir, "no-end-of-table", area(bios));
#endif
    return 0;
}
