/*
 * Computes FAT geometries, encodes 32-byte directory entries and assembles both into volume
 * images. The constructor turns a Geometry into a boot sector and the reserved FAT entries; after
 * that the setters only append an offset and its bytes to one list. Flattening and file writing
 * replay that list in order, so where stretches overlap the later one wins, and tests use this to
 * damage a finished image. Offsets are derived from the geometry copied at construction, so it
 * must be complete by then.
 */
#include "tests/repository/FatImageBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace fatimage {

namespace {

// Writes the lowest byte first into existing characters, so the string must already reach offset +
// bytes. The value 512 in two bytes becomes 00 02.
void putLe(std::string& at, size_t offset, uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; i++)
        at[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// Longer text is cut and shorter text filled with blanks, as the fixed-width FAT fields require:
// FWIMAGES gains three blanks at width 11.
std::string padded(const std::string& text, size_t n)
{
    std::string s = text.substr(0, n);
    s.resize(n, ' ');
    return s;
}

const char* defaultType(FatKind kind)
{
    switch (kind) {
    case FatKind::Fat12: return "FAT12   ";
    case FatKind::Fat16: return "FAT16   ";
    case FatKind::Fat32: return "FAT32   ";
    }
    return "";
}

} // namespace

Geometry layout(FatKind kind, uint32_t totalSectors, uint8_t sectorsPerCluster, uint16_t reservedSectors,
                uint16_t rootEntries, uint16_t bytesPerSector)
{
    Geometry g;
    g.kind = kind;
    g.bytesPerSector = bytesPerSector;
    g.sectorsPerCluster = sectorsPerCluster;
    g.reservedSectors = reservedSectors;
    g.rootEntries = kind == FatKind::Fat32 ? 0 : rootEntries;
    g.totalSectors = totalSectors;
    // Rounded up to whole sectors: 224 entries take 7,168 bytes, which is 14 sectors of 512.
    const uint64_t rootSectors = (uint64_t{g.rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
    // Halves of a byte per FAT entry: 3 for FAT12, 4 for FAT16, 8 for FAT32.
    const uint64_t halves = kind == FatKind::Fat12 ? 3 : kind == FatKind::Fat16 ? 4 : 8;
    uint64_t spf = 1;
    // The FAT size depends on the cluster count, which depends on the space the FATs take, so the
    // two are worked out in turns until they settle. For fat32Large() the rounds give 33,594,
    // 33,069 and then 33,077, which repeats. The 2 added to the clusters stands for the reserved
    // entries 0 and 1.
    for (int round = 0; round < 8; round++) {
        const uint64_t used = reservedSectors + uint64_t{g.fatCount} * spf + rootSectors;
        // The comparison keeps the unsigned subtraction from wrapping when the volume is smaller
        // than its own overhead.
        const uint64_t clusters = used < totalSectors ? (totalSectors - used) / sectorsPerCluster : 0;
        spf = ((clusters + 2) * halves / 2 + bytesPerSector - 1) / bytesPerSector;
    }
    g.sectorsPerFat = static_cast<uint32_t>(spf);
    return g;
}

Geometry fat12Floppy() { return layout(FatKind::Fat12, 2880, 1, 1, 224); }
Geometry fat16Volume() { return layout(FatKind::Fat16, 40960, 4, 4, 512); }
Geometry fat32Volume() { return layout(FatKind::Fat32, 140000, 1, 32, 0); }
Geometry fat32Large() { return layout(FatKind::Fat32, 4300000, 1, 32, 0); }

std::string dirEntry(const std::string& name11, unsigned char attribute)
{
    std::string e(32, '\0');
    e.replace(0, 11, padded(name11, 11));
    e[11] = static_cast<char>(attribute);
    return e;
}

std::string labelEntry(const std::string& label11) { return dirEntry(label11, 0x08); }
std::string fileEntry(const std::string& name11) { return dirEntry(name11, 0x20); }

std::string deletedEntry(const std::string& name11, unsigned char attribute)
{
    std::string e = dirEntry(name11, attribute);
    e[0] = static_cast<char>(0xE5);
    return e;
}

// Attribute 0x0F contains the label bit 0x08, so a reader that tests only that bit would take this
// entry for a label.
std::string longNameEntry(unsigned char order, const std::string& fiveChars)
{
    std::string e(32, '\0');
    e[0] = static_cast<char>(order);
    // The first five UTF-16 characters of the name part; the rest stays 0.
    for (size_t i = 0; i < 5 && i < fiveChars.size(); i++)
        e[1 + 2 * i] = fiveChars[i];
    e[11] = 0x0F;
    return e;
}

std::string endEntry() { return std::string(32, '\0'); }

Image::Image(const Geometry& geometry) : geo_(geometry)
{
    const Geometry& g = geo_;
    std::string boot(512, '\0');
    boot[0] = static_cast<char>(0xEB);
    boot[1] = 0x3C;
    boot[2] = static_cast<char>(0x90);
    boot.replace(3, 8, "KSTFORMT");
    putLe(boot, 11, g.bytesPerSector, 2);
    boot[13] = static_cast<char>(g.sectorsPerCluster);
    putLe(boot, 14, g.reservedSectors, 2);
    boot[16] = static_cast<char>(g.fatCount);
    putLe(boot, 17, g.rootEntries, 2);
    // A total that fits 16 bits goes to offset 19, as for the 2,880 sectors of a floppy. Otherwise
    // that field stays 0, which tells a reader to use the 32-bit one at offset 32; FAT32 uses the
    // latter at any size.
    if (g.totalSectors < 0x10000 && g.kind != FatKind::Fat32)
        putLe(boot, 19, g.totalSectors, 2);
    else
        putLe(boot, 32, g.totalSectors, 4);
    boot[21] = static_cast<char>(0xF8);
    // FAT32 keeps its FAT size, label and type text at other offsets, and the 16-bit FAT size at
    // 22 stays 0.
    if (g.kind == FatKind::Fat32) {
        putLe(boot, 36, g.sectorsPerFat, 4);
        putLe(boot, 44, g.rootCluster, 4);
        putLe(boot, 48, 1, 2);  // FS information sector
        boot[64] = static_cast<char>(0x80);
        boot[66] = 0x29;
        putLe(boot, 67, 0x2A5C0FE1, 4);
        boot.replace(71, 11, padded(g.bootLabel, 11));
        boot.replace(82, 8, padded(g.typeText.empty() ? defaultType(g.kind) : g.typeText, 8));
    } else {
        putLe(boot, 22, g.sectorsPerFat, 2);
        boot[36] = static_cast<char>(0x80);
        boot[38] = 0x29;
        putLe(boot, 39, 0x2A5C0FE1, 4);
        boot.replace(43, 11, padded(g.bootLabel, 11));
        boot.replace(54, 8, padded(g.typeText.empty() ? defaultType(g.kind) : g.typeText, 8));
    }
    boot[510] = 0x55;
    boot[511] = static_cast<char>(0xAA);
    put(0, boot);

    // Media descriptor and end-of-chain mark in entries 0 and 1.
    std::string media;
    switch (g.kind) {
    case FatKind::Fat12: media = std::string("\xF8\xFF\xFF", 3); break;
    case FatKind::Fat16: media = std::string("\xF8\xFF\xFF\xFF", 4); break;
    case FatKind::Fat32: media = std::string("\xF8\xFF\xFF\x0F\xFF\xFF\xFF\x0F", 8); break;
    }
    for (unsigned copy = 0; copy < g.fatCount; copy++)
        put(fatOffset(copy), media);
}

uint64_t Image::size() const { return uint64_t{geo_.totalSectors} * geo_.bytesPerSector; }

// The copies lie back to back after the reserved sectors. Passing the number of copies gives the
// first byte behind the last FAT, which rootDirOffset() relies on.
uint64_t Image::fatOffset(unsigned copy) const
{
    return (uint64_t{geo_.reservedSectors} + uint64_t{copy} * geo_.sectorsPerFat) * geo_.bytesPerSector;
}

uint64_t Image::rootDirOffset() const { return fatOffset(geo_.fatCount); }

uint64_t Image::clusterSize() const { return uint64_t{geo_.sectorsPerCluster} * geo_.bytesPerSector; }

// Data clusters are numbered from 2, so cluster must be at least 2 or the subtraction wraps. FAT32
// has no fixed root area, and its data starts right behind the FATs.
uint64_t Image::clusterOffset(uint32_t cluster) const
{
    const uint64_t rootBytes = uint64_t{geo_.rootEntries} * 32;
    const uint64_t rootSectors = (rootBytes + geo_.bytesPerSector - 1) / geo_.bytesPerSector;
    return rootDirOffset() + rootSectors * geo_.bytesPerSector + uint64_t{cluster - 2} * clusterSize();
}

void Image::put(uint64_t offset, const std::string& bytes) { written_.emplace_back(offset, bytes); }

// All 32 bits are stored, including the upper four that FAT32 reserves, so a test can set those on
// purpose.
void Image::setFat32Entry(uint32_t cluster, uint32_t value)
{
    std::string entry(4, '\0');
    putLe(entry, 0, value, 4);
    for (unsigned copy = 0; copy < geo_.fatCount; copy++)
        put(fatOffset(copy) + uint64_t{cluster} * 4, entry);
}

void Image::setRootDirectory(const std::vector<std::string>& entries)
{
    std::string dir;
    for (const std::string& e : entries)
        dir += e;
    // The rest of the fixed area is zeroed, as a formatter leaves it.
    if (dir.size() < size_t{geo_.rootEntries} * 32)
        dir.resize(size_t{geo_.rootEntries} * 32, '\0');
    put(rootDirOffset(), dir);
}

// Each entries[i] must fit its cluster, 16 entries at 512 bytes. Clusters without a list stay
// zeroed, which reads as an empty directory.
void Image::setRootChain(const std::vector<uint32_t>& clusters, const std::vector<std::vector<std::string>>& entries)
{
    for (size_t i = 0; i < clusters.size(); i++) {
        std::string data(clusterSize(), '\0');
        size_t at = 0;
        if (i < entries.size())
            for (const std::string& e : entries[i]) {
                data.replace(at, e.size(), e);
                at += e.size();
            }
        put(clusterOffset(clusters[i]), data);
        setFat32Entry(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFFFFFF);
    }
}

std::string Image::bytes() const
{
    uint64_t end = 0;
    for (const auto& w : written_)
        end = std::max<uint64_t>(end, w.first + w.second.size());
    // Gaps between stretches read as zeros. The result is usually much shorter than size().
    std::string out(static_cast<size_t>(end), '\0');
    for (const auto& w : written_)
        out.replace(static_cast<size_t>(w.first), w.second.size(), w.second);
    return out;
}

bool Image::writeTo(const std::string& path) const
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Setting the full length first leaves the unwritten parts as holes. Once a step fails the
    // remaining writes are skipped, and a short write counts as a failure.
    bool ok = ::ftruncate64(fd, static_cast<off64_t>(size())) == 0;
    for (const auto& w : written_)
        ok = ok && ::pwrite64(fd, w.second.data(), w.second.size(), static_cast<off64_t>(w.first)) ==
                       static_cast<ssize_t>(w.second.size());
    // close() stands first so that the descriptor is released even when a write has failed.
    return ::close(fd) == 0 && ok;
}

} // namespace fatimage
