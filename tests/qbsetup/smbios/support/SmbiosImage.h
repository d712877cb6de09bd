// Builds 1 MiB physical-memory images: an SMBIOS entry point at a chosen
// address, a table of chosen structures, the fixed BIOS-area blocks, and a
// switch for every check the entry point must pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace smbiostest {

constexpr uint32_t kImageSize = 1u << 20;

// One structure: 4-byte header (type, formatted length, handle), the bytes
// after the header, then the string set.
struct Structure {
    uint8_t type = 0;
    uint16_t handle = 0;
    std::vector<uint8_t> fields;          // bytes 4 .. formatted length - 1
    std::vector<std::string> strings;
    // Formatted length written in byte 1; -1 takes 4 + fields.size().
    int formattedLength = -1;
    // False leaves the string set without its closing zero bytes.
    bool terminated = true;

    std::vector<uint8_t> bytes() const;
};

Structure biosInformation(const std::string& vendor, const std::string& version, uint16_t handle = 0);
Structure systemInformation(const std::string& maker, const std::string& product,
                            const std::string& serial = "", uint16_t handle = 0x100);
Structure chassis(const std::string& serial, const std::string& assetTag, uint16_t handle = 0x300);
Structure oemStrings(const std::vector<std::string>& strings, uint16_t handle = 0xB00);
// 0xD0: byte 6 the system id byte, bytes 8-9 the 16-bit id used when
// byte 6 is 0xFE.
Structure systemId(uint8_t idByte, uint16_t idWord = 0, uint16_t handle = 0xD000);
Structure endOfTable(uint16_t handle = 0x7F00);
// Any structure from its raw formatted fields (vendor types 0xD4-0xD6, 0xDA).
Structure rawStructure(uint8_t type, uint16_t handle, const std::vector<uint8_t>& fields,
                       const std::vector<std::string>& strings = {});

struct EntryPointSettings {
    std::string anchor = "_SM_";
    std::string dmiAnchor = "_DMI_";
    uint8_t length = 0x1F;
    uint8_t majorVersion = 2;
    uint8_t minorVersion = 4;
    // Added to the checksum byte after it is made right (0 keeps it right).
    uint8_t checksumSkew = 0;
    // -1 takes the real values.
    int64_t tableLength = -1;
    int64_t tableAddress = -1;
    int structureCount = -1;
};

class SmbiosImage {
public:
    SmbiosImage();

    SmbiosImage& entryPointAt(uint32_t address) { entryAddress = address; return *this; }
    SmbiosImage& noEntryPoint() { withEntryPoint = false; return *this; }
    SmbiosImage& tableAt(uint32_t address) { tableAddress = address; return *this; }
    SmbiosImage& entry(const EntryPointSettings& s) { settings = s; return *this; }
    SmbiosImage& add(const Structure& s);
    SmbiosImage& addBytes(const std::vector<uint8_t>& raw);
    // The vendor system string at 0xFE076 (its first 4 characters are the
    // vendor name) and the identifier block at 0xFE840.
    SmbiosImage& vendorString(const std::string& text);
    SmbiosImage& idBlock(uint8_t idByte, uint16_t idWord = 0);
    // A legacy block at 0xD8040 or 0xDC040: marker, 3 version characters,
    // the vendor system string at +4.
    SmbiosImage& legacyBlock(uint32_t base, uint8_t marker, const std::string& version,
                             const std::string& systemString);
    SmbiosImage& poke(uint32_t address, const std::vector<uint8_t>& bytes);
    // Cuts the image short.
    SmbiosImage& truncateTo(uint32_t size) { imageSize = size; return *this; }

    const std::vector<uint8_t>& table() const { return tableBytes; }
    std::vector<uint8_t> build() const;
    void writeTo(const std::string& path) const;

    uint32_t entryAddress = 0xF0000;
    uint32_t tableAddress = 0xF1000;

private:
    bool withEntryPoint = true;
    EntryPointSettings settings;
    std::vector<uint8_t> tableBytes;
    unsigned structures = 0;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> pokes;
    uint32_t imageSize = kImageSize;
};

// The 32 entry-point bytes as the settings make them.
std::vector<uint8_t> entryPointBytes(const EntryPointSettings& s, uint32_t tableAddress, uint16_t tableLength,
                                     uint16_t structureCount);

// A file in a fresh temporary directory, removed with it.
class TempFile {
public:
    explicit TempFile(const std::string& name = "memory.img");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return filePath; }
    const std::string& dir() const { return dirPath; }
    std::vector<uint8_t> read() const;

private:
    std::string dirPath;
    std::string filePath;
};

// An image written to a temporary file.
class ImageFile : public TempFile {
public:
    explicit ImageFile(const SmbiosImage& image) { image.writeTo(path()); }
};

}  // namespace smbiostest
