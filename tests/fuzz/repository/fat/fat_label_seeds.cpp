// Writes small FAT12, FAT16 and FAT32 images for the label reader's fuzz
// target into the folder given as the only argument. The geometries keep the
// FATs tiny (one sector) so the root directory lies within a few KiB.
#include "tests/repository/FatImageBuilder.h"

#include <cstdio>
#include <fstream>
#include <string>

using namespace fatimage;

namespace {

// Each caller's sector count has to suit its kind: with one-sector clusters, FAT12 stays below
// 4085 clusters, FAT16 below 65525, and FAT32 needs at least that many, hence 2000, 5000 and
// 70000.
Geometry compact(FatKind kind, uint32_t totalSectors, uint16_t rootEntries, uint16_t bytesPerSector = 512)
{
    Geometry g;
    g.kind = kind;
    g.bytesPerSector = bytesPerSector;
    g.sectorsPerCluster = 1;
    g.reservedSectors = 1;
    g.rootEntries = rootEntries;
    g.totalSectors = totalSectors;
    g.sectorsPerFat = 1;
    return g;
}

bool save(const std::string& dir, const std::string& name, const Image& image)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    const std::string bytes = image.bytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Collected with &=, which does not short-circuit, so a failed save still lets the later
    // images be written.
    bool ok = true;

    Image fat12(compact(FatKind::Fat12, 2000, 16));
    fat12.setRootDirectory({fileEntry("README  TXT"), labelEntry("TLM022"), endEntry()});
    ok &= save(dir, "fat12", fat12);

    Geometry msdos = compact(FatKind::Fat16, 5000, 16);
    msdos.typeText = "MSDOS5.0";
    Image fat16(msdos);
    // The deleted entry has the volume-label attribute 0x08 and stands before the live label, so a
    // reader that overlooks deletion reports OLDLABEL.
    fat16.setRootDirectory({longNameEntry(0x41, "notes"), fileEntry("NOTES   TXT"),
                            deletedEntry("OLDLABEL", 0x08), labelEntry("SECUPD"), endEntry()});
    ok &= save(dir, "fat16", fat16);

    Image fat16Big(compact(FatKind::Fat16, 5000, 16, 4096));
    fat16Big.setRootDirectory({dirEntry("ARCHIVED", 0x28), labelEntry("FWIMAGES")});
    ok &= save(dir, "fat16-4096", fat16Big);

    Image fat32(compact(FatKind::Fat32, 70000, 0));
    // Sixteen 32-byte entries fill one 512-byte cluster without an end entry, so the label in
    // cluster 5 is reached by following the chain 2, 3, 5.
    std::vector<std::string> full(16, fileEntry("FILLER  BIN"));
    fat32.setRootChain({2, 3, 5}, {full, full, {fileEntry("LAST"), labelEntry("TLM022")}});
    ok &= save(dir, "fat32-chain", fat32);

    Geometry mswin = compact(FatKind::Fat32, 70000, 0);
    mswin.typeText = "MSWIN4.1";
    Image loop(mswin);
    loop.setRootChain({2, 4}, {full, full});
    // Links cluster 4 back to 2; both are full and hold no label, so a reader must bound its walk
    // to finish.
    loop.setFat32Entry(4, 2);
    ok &= save(dir, "fat32-loop", loop);

    return ok ? 0 : 1;
}
