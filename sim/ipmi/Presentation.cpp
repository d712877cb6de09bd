// The host side of an attachment, laid out under the simulation root as
// sim/README.md documents. An attached partition becomes a disk: its model
// under sys/block, a FAT image carrying its volume label (sim/images, linked
// in as the device node under dev) and its content (sim/media/<node>, a copy
// of the controller's sim/partitions/<label>). Detaching removes the disk;
// what the host left in the disk's content becomes the controller's copy.
#include "sim/ipmi/Controller.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace simipmi {

namespace {

const uint32_t kSector = 512;
const uint32_t kRootEntries = 512;
// Used for a static partition whose sizeMB is absent or zero: 1 MiB.
const uint64_t kDefaultStaticBytes = 1u << 20;
// 64 sectors, 32768 bytes. The boot sector and the 32 root directory sectors take 33 of them, so
// the unsigned subtractions in writeFatImage cannot wrap.
const uint64_t kSmallestImage = 64 * kSector;

// Static slot s is disk sd(b+s), dynamic slot s disk sd(j+s).
std::string diskName(bool dynamic, unsigned slot)
{
    // Slots are masked to 0-7 by presentAttached, so static disks run from sdb to sdi and dynamic
    // ones from sdj to sdq, and the two ranges never meet.
    return std::string("sd") + static_cast<char>((dynamic ? 'j' : 'b') + slot);
}

void put16(char* p, uint32_t v)
{
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
}
void put32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(v >> (8 * i));
}

// A freshly formatted FAT12 or FAT16 volume of `bytes` (sparse): boot
// sector, two FATs, and a root directory whose first entry is the volume
// label; the label also stands in the boot sector.
void writeFatImage(const fs::path& file, uint64_t bytes, const std::string& label)
{
    if (bytes < kSmallestImage)
        bytes = kSmallestImage;
    const uint32_t total = static_cast<uint32_t>(bytes / kSector);
    const uint32_t rootSectors = kRootEntries * 32 / kSector;
    uint32_t perCluster = 1;
    // FAT16 cannot address more than 65524 clusters, so clusters double in size until the count
    // fits. For 64 MiB, 131072 sectors leave 131039 after the boot sector and root directory; one
    // sector per cluster is too many, two give 65519.
    while (perCluster < 128 && (total - 1 - rootSectors) / perCluster > 65524)
        perCluster *= 2;
    // The sectors of the FATs themselves are not taken off, so this is an upper bound and the
    // tables sized from it are large enough.
    uint32_t clusters = (total - 1 - rootSectors) / perCluster;
    const bool fat12 = clusters <= 4084;
    // Two entries at the start of a FAT are reserved, hence the + 2. A FAT12 entry takes a byte
    // and a half, and the + 1 covers an odd count: 1 MiB has 2015 clusters, so 3026 bytes, so 6
    // sectors.
    const uint32_t fatBytes = fat12 ? (clusters + 2) * 3 / 2 + 1 : (clusters + 2) * 2;
    const uint32_t fatSectors = (fatBytes + kSector - 1) / kSector;

    char boot[kSector] = {};
    boot[0] = static_cast<char>(0xEB);
    boot[1] = 0x3C;
    boot[2] = static_cast<char>(0x90);
    std::memcpy(boot + 3, "SIMCTL  ", 8);
    put16(boot + 11, kSector);
    boot[13] = static_cast<char>(perCluster);
    put16(boot + 14, 1);
    boot[16] = 2;
    put16(boot + 17, kRootEntries);
    // The 16-bit count holds at most 65535 sectors. A larger volume leaves it zero and uses the
    // 32-bit field, which is how a reader knows where to look.
    if (total < 65536)
        put16(boot + 19, total);
    else
        put32(boot + 32, total);
    boot[21] = static_cast<char>(0xF8);
    put16(boot + 22, fatSectors);
    // Tells readers that the serial number, label and type fields after it are present.
    boot[38] = 0x29;
    char name[11];
    std::memset(name, ' ', sizeof name);
    // FAT labels are exactly 11 bytes: a longer one is cut, a shorter one keeps the spaces as
    // padding.
    std::memcpy(name, label.data(), label.size() < 11 ? label.size() : 11);
    std::memcpy(boot + 43, name, 11);
    std::memcpy(boot + 54, fat12 ? "FAT12   " : "FAT16   ", 8);
    boot[510] = 0x55;
    boot[511] = static_cast<char>(0xAA);

    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(boot, sizeof boot);
    // The two reserved entries: the media byte, the same as at boot offset 21, and an end mark.
    // They fill 3 bytes in FAT12 and 4 in FAT16.
    const char media[4] = {static_cast<char>(0xF8), static_cast<char>(0xFF), static_cast<char>(0xFF),
                           static_cast<char>(0xFF)};
    for (uint32_t copy = 0; copy < 2; ++copy) {
        // The FATs start right after the boot sector; for 1 MiB with 6 sectors each that is
        // offsets 512 and 3584. Seeking past the end leaves zeros, which mean free clusters.
        out.seekp(static_cast<std::streamoff>((1 + copy * fatSectors) * kSector));
        out.write(media, fat12 ? 3 : 4);
    }
    char entry[32] = {};
    std::memcpy(entry, name, 11);
    // Attribute 0x08 makes the entry a volume label instead of a file.
    entry[11] = 0x08;
    out.seekp(static_cast<std::streamoff>((1 + 2 * fatSectors) * kSector));
    out.write(entry, sizeof entry);
    out.close();
    // Growing the file comes after the close, when the stream has nothing left to write; it gives
    // the volume its full size without writing the data area.
    fs::resize_file(file, bytes, ec);
}

struct Partition {
    bool dynamic;
    unsigned slot;
    std::string label;
    uint64_t bytes;
};

// Replaces the target, so files deleted in the source vanish there too. A source that is no
// directory leaves the target as an empty directory.
void copyTree(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to, ec);
    if (fs::is_directory(from))
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

void appear(const fs::path& root, const Partition& p, const json& present)
{
    std::error_code ec;
    const std::string disk = diskName(p.dynamic, p.slot);
    // Catalogue partitions carry their file system in the first partition.
    const std::string node = p.dynamic ? disk : disk + "1";
    const std::string model = p.dynamic ? "TWDRIVE" : p.label;
    // A delay puts the model in sim/pending, with the count on the first line, instead of under
    // sys/block. The image, node and content are made now in either case.
    const unsigned long later = number(present.value("diskAfterSleeps", json(0)));
    if (later > 0) {
        fs::create_directories(root / "sim/pending", ec);
        std::ofstream(root / "sim/pending" / disk) << later << '\n' << model << '\n';
    } else {
        fs::create_directories(root / "sys/block" / disk / "device", ec);
        std::ofstream(root / "sys/block" / disk / "device/model") << model << '\n';
    }
    const fs::path image = root / "sim/images" / node;
    writeFatImage(image, p.bytes, present.value("label", p.label));
    fs::create_directories(root / "dev", ec);
    // A hard link cannot be made over an existing name, so an old node has to go first.
    fs::remove(root / "dev" / node, ec);
    if (!present.value("nodeMissing", false))
        fs::create_hard_link(image, root / "dev" / node, ec);
    // A static disk's content hangs on its first partition; the whole disk gets only an empty
    // file, for example sdb beside sdb1.
    if (!p.dynamic)
        std::ofstream(root / "dev" / disk, std::ios::trunc);
    // Creates the directory that presented() looks for, even when the partition has no content, so
    // an empty partition still counts as shown.
    copyTree(root / "sim/partitions" / p.label, root / "sim/media" / node);
}

void disappear(const fs::path& root, const Partition& p)
{
    std::error_code ec;
    const std::string disk = diskName(p.dynamic, p.slot);
    const std::string node = p.dynamic ? disk : disk + "1";
    const fs::path media = root / "sim/media" / node;
    // Must come before the media directory is removed, or what the host wrote is lost.
    copyTree(media, root / "sim/partitions" / p.label);
    fs::remove_all(media, ec);
    fs::remove_all(root / "sys/block" / disk, ec);
    fs::remove(root / "sim/pending" / disk, ec);
    fs::remove(root / "sim/images" / node, ec);
    // A dynamic disk has no node ending in 1; removing a name that does not exist is not an error,
    // so both kinds share these lines.
    fs::remove(root / "dev" / disk, ec);
    fs::remove(root / "dev" / (disk + "1"), ec);
}

// Presented while its disk's content exists.
bool presented(const fs::path& root, const Partition& p)
{
    const std::string disk = diskName(p.dynamic, p.slot);
    return fs::exists(root / "sim/media" / (p.dynamic ? disk : disk + "1"));
}

} // namespace

void clearPartitionContent(const std::string& root, const std::string& label)
{
    // An empty source path is no directory, so copyTree just leaves an empty target.
    copyTree(fs::path(), fs::path(root) / "sim/partitions" / label);
}

// Compares the wanted state, one bit per slot in the static and dynamic masks, with what is on
// disk, and acts only on differences. A repeated call therefore leaves a shown disk and the host's
// changes in it alone.
void presentAttached(const std::string& rootText, const json& description, const json& state, const json& present)
{
    const fs::path root(rootText);
    const json attached = state.value("attached", json::object());
    const unsigned long st = number(attached.value("static", json(0)));
    const unsigned long dy = number(attached.value("dynamic", json(0)));
    std::vector<std::pair<Partition, bool>> all;
    for (const json& p : description.value("/controller/staticPartitions"_json_pointer, json::array())) {
        const unsigned slot = static_cast<unsigned>(number(p.value("slot", json(0))) & 7);
        const uint64_t bytes = number(p.value("sizeMB", json(0))) << 20;
        // A static mask of 5 has bits 0 and 2 set, so slots 0 and 2 are attached, as sdb1 and
        // sdd1.
        all.push_back({{false, slot, p.value("label", std::string()), bytes ? bytes : kDefaultStaticBytes},
                       ((st >> slot) & 1) != 0});
    }
    for (const json& p : state.value("dynamicPartitions", json::array())) {
        const unsigned slot = static_cast<unsigned>(number(p.value("slot", json(0))) & 7);
        // A unit is 32 KiB, so 4 units make 131072 bytes; a missing count means one unit. The cast
        // keeps the product in 64 bits.
        const uint64_t bytes = static_cast<uint64_t>(number(p.value("units", json(1)))) * 32768u;
        all.push_back({{true, slot, p.value("label", std::string()), bytes}, ((dy >> slot) & 1) != 0});
    }
    for (const auto& entry : all) {
        const bool shown = presented(root, entry.first);
        if (entry.second && !shown)
            appear(root, entry.first, present);
        else if (!entry.second && shown)
            disappear(root, entry.first);
    }
}

} // namespace simipmi
