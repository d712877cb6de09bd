// FAT12, FAT16 and FAT32 volume images made byte by byte for the label
// reader's tests, fuzz seeds and benchmark. An image is a list of written
// stretches over a nominal size: small ones are flattened into memory, large
// ones written as sparse files.
#ifndef KESTRUN_TESTS_REPOSITORY_FAT_IMAGE_BUILDER_H
#define KESTRUN_TESTS_REPOSITORY_FAT_IMAGE_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fatimage {

enum class FatKind { Fat12, Fat16, Fat32 };

struct Geometry {
    FatKind kind = FatKind::Fat16;
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 1;
    uint16_t reservedSectors = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 0;   // fixed root directory of FAT12 and FAT16
    uint32_t totalSectors = 0;
    uint32_t sectorsPerFat = 0;
    uint32_t rootCluster = 2;   // FAT32
    std::string typeText;       // 8 bytes; empty: the kind's own ("FAT16   ")
    std::string bootLabel = "NO NAME    ";
};

// A geometry whose FATs are just large enough for the clusters left beside
// them, as a formatter lays it out.
Geometry layout(FatKind kind, uint32_t totalSectors, uint8_t sectorsPerCluster, uint16_t reservedSectors,
                uint16_t rootEntries, uint16_t bytesPerSector = 512);
Geometry fat12Floppy();    // 1.44 MB
Geometry fat16Volume();    // 20 MB
Geometry fat32Volume();    // 70 MB, one sector per cluster
Geometry fat32Large();     // 2.05 GiB, its two FATs over more than 65,535 sectors

// 32-byte directory entries.
std::string dirEntry(const std::string& name11, unsigned char attribute);
std::string labelEntry(const std::string& label11);
std::string fileEntry(const std::string& name11);
std::string deletedEntry(const std::string& name11, unsigned char attribute);
std::string longNameEntry(unsigned char order, const std::string& fiveChars);
std::string endEntry();

class Image {
public:
    // Writes the boot sector and the media entries of every FAT.
    explicit Image(const Geometry& geometry);

    const Geometry& geometry() const { return geo_; }
    uint64_t size() const;
    uint64_t rootDirOffset() const;              // FAT12, FAT16
    uint64_t clusterOffset(uint32_t cluster) const;
    uint64_t clusterSize() const;

    void put(uint64_t offset, const std::string& bytes);
    // FAT32: sets the entry in every FAT copy.
    void setFat32Entry(uint32_t cluster, uint32_t value);
    // FAT12, FAT16: the root directory's entries from its start, the rest of
    // the fixed area zeroed.
    void setRootDirectory(const std::vector<std::string>& entries);
    // FAT32: the root directory over the given clusters, chained in order and
    // ended; entries[i] go into clusters[i].
    void setRootChain(const std::vector<uint32_t>& clusters, const std::vector<std::vector<std::string>>& entries);

    // The bytes from offset 0 to the end of the last written stretch.
    std::string bytes() const;
    // The whole image as a sparse file of size() bytes.
    bool writeTo(const std::string& path) const;

private:
    uint64_t fatOffset(unsigned copy) const;

    Geometry geo_;
    std::vector<std::pair<uint64_t, std::string>> written_;
};

} // namespace fatimage

#endif
