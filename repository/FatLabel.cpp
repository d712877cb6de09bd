#include "repository/FatLabel.h"

#include "repository/TelmoLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using fatlabel::kHeadSize;
using fatlabel::kLabelLength;
using fatlabel::kWindowSize;

namespace {

const char kSourceName[] = "FatLabel.cpp";

const uint32_t kBootSectorSize = 512;
const uint32_t kEntrySize = 32;
const unsigned char kAttrVolumeLabel = 0x08;
const unsigned char kDeletedEntry = 0xE5;
const uint32_t kFat16MaxClusters = 65524;
const uint32_t kFat32ClusterMask = 0x0FFFFFFF;
const uint32_t kFat32EndOfChain = 0x0FFFFFF8;
const unsigned kMaxRootClusters = 99;

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads until count bytes are in or the device has no more; the count read.
uint32_t readFully(int fd, unsigned char* into, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, into + done, count - done);
        if (n > 0)
            done += static_cast<uint32_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return done;
}

bool seekTo(int fd, uint64_t offset)
{
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    return ::lseek64(fd, static_cast<off64_t>(offset), SEEK_SET) == static_cast<off64_t>(offset);
}

// get_buffer with the number of bytes the returned pointer holds.
unsigned char* readAt(device* dev, uint64_t offset, uint32_t length, uint32_t* got)
{
    if (length <= kHeadSize && offset <= kHeadSize - length) {
        const uint32_t end = static_cast<uint32_t>(offset) + length;
        if (!dev->head && !(dev->head = static_cast<unsigned char*>(std::malloc(kHeadSize))))
            return nullptr;
        if (dev->headLength < end) {
            // The head always holds the device's first bytes, so it grows by
            // reading again from the start.
            if (!seekTo(dev->fd, 0))
                return nullptr;
            dev->headLength = readFully(dev->fd, dev->head, end);
            if (dev->headLength < end)
                return nullptr;
        }
        *got = length;
        return dev->head + offset;
    }

    if (length > kWindowSize)
        length = kWindowSize;
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return nullptr;
    if (!dev->window && !(dev->window = static_cast<unsigned char*>(std::malloc(kWindowSize))))
        return nullptr;
    if (offset < dev->windowOffset || offset + length > dev->windowOffset + dev->windowLength) {
        if (!seekTo(dev->fd, offset))
            return nullptr;
        dev->windowOffset = offset;
        dev->windowLength = readFully(dev->fd, dev->window, length);
        if (dev->windowLength < length)
            return nullptr;
    }
    *got = length;
    return dev->window + (offset - dev->windowOffset);
}

bool isFatType(const unsigned char* boot)
{
    return std::memcmp(boot + 82, "MSWIN", 5) == 0 || std::memcmp(boot + 82, "FAT32   ", 8) == 0 ||
           std::memcmp(boot + 54, "FAT16   ", 8) == 0 || std::memcmp(boot + 54, "MSDOS", 5) == 0 ||
           std::memcmp(boot + 54, "FAT12   ", 8) == 0;
}

bool isLabelEntry(const unsigned char* entry)
{
    // A deleted entry keeps its attribute byte but no longer names the volume.
    return entry[11] == kAttrVolumeLabel && entry[0] != kDeletedEntry;
}

void takeLabel(device* dev, const unsigned char* entry, char** label)
{
    // Copied out rather than terminated in place: the zero would land on the
    // cached attribute byte and end the directory for the next reader.
    std::memcpy(dev->label, entry, kLabelLength);
    dev->label[kLabelLength] = '\0';
    *label = dev->label;
}

struct BootSector {
    uint32_t bytesPerSector;
    uint32_t sectorsPerCluster;
    uint32_t reservedSectors;
    uint32_t fatCount;
    uint32_t rootEntries;
    uint32_t totalSectors;
    uint32_t sectorsPerFat;
    uint32_t rootCluster;

    explicit BootSector(const unsigned char* b)
        : bytesPerSector(le16(b + 11)), sectorsPerCluster(b[13]), reservedSectors(le16(b + 14)), fatCount(b[16]),
          rootEntries(le16(b + 17)), totalSectors(le16(b + 19) ? le16(b + 19) : le32(b + 32)),
          sectorsPerFat(le16(b + 22) ? le16(b + 22) : le32(b + 36)), rootCluster(le32(b + 44))
    {
    }
};

int fat16RootLabel(device* dev, uint64_t rootOffset, uint32_t rootEntries, char** label)
{
    uint32_t got = 0;
    const unsigned char* dir = readAt(dev, rootOffset, rootEntries * kEntrySize, &got);
    if (!dir)
        return 0;
    const unsigned char* found = nullptr;
    for (uint32_t at = 0; at + kEntrySize <= got; at += kEntrySize) {
        const unsigned char* entry = dir + at;
        if (entry[11] == 0)
            break;
        if (isLabelEntry(entry))
            found = entry; // the last one before the end counts
    }
    if (found)
        takeLabel(dev, found, label);
    return 0;
}

int fat32RootLabel(device* dev, uint64_t volumeOffset, const BootSector& bs, uint64_t dataStartSector, char** label)
{
    const uint32_t clusterSize = bs.sectorsPerCluster * bs.bytesPerSector;
    uint32_t seen[kMaxRootClusters];
    uint32_t cluster = bs.rootCluster;
    for (unsigned walked = 0; walked < kMaxRootClusters; walked++) {
        // A chain that comes back to a cluster already walked holds nothing
        // new: the result is the one the remaining steps would give.
        for (unsigned i = 0; i < walked; i++)
            if (seen[i] == cluster)
                return 0;
        seen[walked] = cluster;

        const uint64_t sector = static_cast<uint64_t>(cluster - 2) * bs.sectorsPerCluster + dataStartSector;
        uint32_t got = 0;
        const unsigned char* dir = readAt(dev, volumeOffset + sector * bs.bytesPerSector, clusterSize, &got);
        if (!dir)
            return 0;
        for (uint32_t at = 0; at + kEntrySize <= got; at += kEntrySize) {
            const unsigned char* entry = dir + at;
            if (entry[11] == 0)
                return 0;
            if (isLabelEntry(entry)) {
                takeLabel(dev, entry, label);
                return 0;
            }
        }

        const uint64_t fatEntry =
            volumeOffset + static_cast<uint64_t>(bs.reservedSectors) * bs.bytesPerSector + uint64_t{cluster} * 4;
        const unsigned char* next = readAt(dev, fatEntry, 4, &got);
        if (!next)
            return 0;
        cluster = le32(next) & kFat32ClusterMask;
        if (cluster < 2 || cluster >= kFat32EndOfChain)
            return 0;
    }
    return 0;
}

} // namespace

device* wrap_dev(int fd)
{
    // Descriptor 0 is a valid one when the caller runs with standard input
    // closed.
    if (fd == -1)
        return nullptr;
    device* dev = static_cast<device*>(std::calloc(1, sizeof(device)));
    if (!dev) {
        ::close(fd);
        return nullptr;
    }
    dev->fd = fd;
    return dev;
}

// A path that cannot be opened gives -1, and so no handle.
device* open_dev(const char* path) { return path ? wrap_dev(::open(path, fatlabel::kOpenFlags)) : nullptr; }

unsigned char* get_buffer(device* dev, uint64_t offset, uint32_t length)
{
    if (!dev)
        return nullptr;
    uint32_t got = 0;
    return readAt(dev, offset, length, &got);
}

int getLabel(device* dev, uint64_t volumeOffset, char** label)
{
    logTelmoMsg(kSourceName, __LINE__, "getLabel");
    if (!dev || !label)
        return -1;
    uint32_t got = 0;
    const unsigned char* boot = readAt(dev, volumeOffset, kBootSectorSize, &got);
    if (!boot)
        return -1;
    if (!isFatType(boot))
        return 0;
    // Every field is taken now: the next read may reuse the boot sector's bytes.
    const BootSector bs(boot);
    switch (bs.bytesPerSector) {
    case 512:
    case 1024:
    case 2048:
    case 4096:
        break;
    default:
        return -1;
    }
    if (bs.sectorsPerCluster == 0)
        return 0;

    // 32 bits: a large FAT32 volume's two FATs take more than 65,535 sectors.
    const uint32_t fatArea = bs.fatCount * bs.sectorsPerFat;
    const uint32_t rootDirSectors = (bs.rootEntries * kEntrySize + bs.bytesPerSector - 1) / bs.bytesPerSector;
    const uint32_t clusters = (bs.totalSectors - (bs.reservedSectors + fatArea + rootDirSectors)) / bs.sectorsPerCluster;
    const uint64_t areaStartSector = uint64_t{bs.reservedSectors} + fatArea;

    // FAT12 (up to 4,084 clusters) and FAT16 both keep the root directory in
    // a fixed area after the FATs.
    if (clusters <= kFat16MaxClusters)
        return fat16RootLabel(dev, volumeOffset + areaStartSector * bs.bytesPerSector, bs.rootEntries, label);
    return fat32RootLabel(dev, volumeOffset, bs, areaStartSector, label);
}

void close_dev(device* dev)
{
    if (!dev)
        return;
    ::close(dev->fd);
    std::free(dev->head);
    std::free(dev->window);
    std::free(dev);
}
