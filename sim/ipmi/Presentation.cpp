// The host side of an attachment, laid out under the simulation root as
// sim/README.md documents: for every attached partition a disk under
// sys/block, its device node under dev holding a FAT boot sector with the
// partition's volume label, and its content under sim/media/<node>. A
// detached partition's disk and node disappear; its content stays in
// sim/partitions/<label>.
#include "Controller.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace simipmi {

namespace {

// Static slot s is disk sd(b+s), dynamic slot s disk sd(j+s).
std::string diskName(bool dynamic, unsigned slot)
{
    return std::string("sd") + static_cast<char>((dynamic ? 'j' : 'b') + slot);
}

void writeBootSector(const fs::path& node, const std::string& label)
{
    char sector[512];
    std::memset(sector, 0, sizeof sector);
    sector[0] = static_cast<char>(0xEB);
    sector[1] = 0x3C;
    sector[2] = static_cast<char>(0x90);
    std::memcpy(sector + 3, "SIMCTL  ", 8);
    sector[11] = 0x00; // 512 bytes per sector
    sector[12] = 0x02;
    sector[0x26] = 0x29; // extended boot signature: label and type follow
    std::memset(sector + 0x2B, ' ', 11);
    std::memcpy(sector + 0x2B, label.data(), label.size() < 11 ? label.size() : 11);
    std::memcpy(sector + 0x36, "FAT16   ", 8);
    sector[510] = 0x55;
    sector[511] = static_cast<char>(0xAA);
    std::ofstream out(node, std::ios::binary | std::ios::trunc);
    out.write(sector, sizeof sector);
}

void present(const fs::path& root, bool dynamic, unsigned slot, const std::string& label, bool attached)
{
    std::error_code ec;
    const std::string disk = diskName(dynamic, slot);
    // Catalogue partitions carry their file system in the first partition.
    const std::string node = dynamic ? disk : disk + "1";
    const fs::path block = root / "sys/block" / disk;
    const fs::path media = root / "sim/media" / node;
    if (!attached) {
        fs::remove_all(block, ec);
        fs::remove(root / "dev" / disk, ec);
        fs::remove(root / "dev" / (disk + "1"), ec);
        fs::remove(media, ec);
        return;
    }
    fs::create_directories(block / "device", ec);
    std::ofstream(block / "device/model") << (dynamic ? "TWDRIVE" : label) << '\n';
    fs::create_directories(root / "dev", ec);
    writeBootSector(root / "dev" / node, label);
    if (!dynamic)
        std::ofstream(root / "dev" / disk, std::ios::trunc);
    const fs::path content = root / "sim/partitions" / label;
    fs::create_directories(content, ec);
    fs::create_directories(media.parent_path(), ec);
    fs::remove(media, ec);
    fs::create_directory_symlink(fs::path("../partitions") / label, media, ec);
}

} // namespace

void presentAttached(const std::string& rootText, const json& description, const json& state)
{
    const fs::path root(rootText);
    const json attached = state.value("attached", json::object());
    const unsigned long st = number(attached.value("static", json(0)));
    const unsigned long dy = number(attached.value("dynamic", json(0)));
    for (const json& p : description.value("/controller/staticPartitions"_json_pointer, json::array())) {
        const unsigned slot = static_cast<unsigned>(number(p.value("slot", json(0))) & 7);
        present(root, false, slot, p.value("label", std::string()), (st >> slot) & 1);
    }
    for (const json& p : state.value("dynamicPartitions", json::array())) {
        const unsigned slot = static_cast<unsigned>(number(p.value("slot", json(0))) & 7);
        present(root, true, slot, p.value("label", std::string()), (dy >> slot) & 1);
    }
}

} // namespace simipmi
