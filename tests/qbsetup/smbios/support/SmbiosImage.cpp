/*
 * Encodes structure descriptions as SMBIOS table bytes and lays them, an entry point and loose
 * patches into a memory image. add() appends an encoded structure and raises the structure count,
 * while addBytes() appends raw bytes without counting them. The other setters just store values
 * until build() places everything, so addresses and settings may be given before or after the
 * structures. Structures keep the order they were added in, and a later poke overwrites an earlier
 * one. The temporary-file class gives a built image a path that code under test can open.
 */
#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace smbiostest {

std::vector<uint8_t> Structure::bytes() const {
    std::vector<uint8_t> out;
    // The length covers the 4 header bytes and the fields but not the strings, so 2 fields give 6.
    // A formattedLength of 0 or more changes just this byte; the fields are still written in full.
    uint8_t length = formattedLength >= 0 ? static_cast<uint8_t>(formattedLength)
                                          : static_cast<uint8_t>(4 + fields.size());
    out.push_back(type);
    out.push_back(length);
    // The handle goes out low byte first: 0x0300 becomes 00 03.
    out.push_back(static_cast<uint8_t>(handle));
    out.push_back(static_cast<uint8_t>(handle >> 8));
    out.insert(out.end(), fields.begin(), fields.end());
    for (const std::string& s : strings) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // Each string already carries its own zero, so one more closes the set; an empty set needs
    // two. The single string "ab" ends as 61 62 00 00.
    if (terminated) {
        if (strings.empty())
            out.push_back(0);
        out.push_back(0);
    }
    return out;
}

Structure rawStructure(uint8_t type, uint16_t handle, const std::vector<uint8_t>& fields,
                       const std::vector<std::string>& strings) {
    Structure s;
    s.type = type;
    s.handle = handle;
    s.fields = fields;
    s.strings = strings;
    return s;
}

Structure biosInformation(const std::string& vendor, const std::string& version, uint16_t handle) {
    // vendor string 1 at 4, version string 2 at 5, start segment, date string 3
    // at 8, ROM size, characteristics.
    return rawStructure(0, handle, {1, 2, 0x00, 0xF0, 3, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0},
                        {vendor, version, "01/02/2026"});
}

Structure systemInformation(const std::string& maker, const std::string& product, const std::string& serial,
                            uint16_t handle) {
    // Without a serial the string number is 0, meaning no string, and the set holds two strings;
    // otherwise the serial is string 3.
    std::vector<uint8_t> fields = {1, 2, 0, static_cast<uint8_t>(serial.empty() ? 0 : 3)};
    // Zero-fills to 21 field bytes, which makes the formatted length 25.
    fields.resize(4 + 16 + 1, 0);
    std::vector<std::string> strings = {maker, product};
    if (!serial.empty())
        strings.push_back(serial);
    return rawStructure(1, handle, fields, strings);
}

Structure chassis(const std::string& serial, const std::string& assetTag, uint16_t handle) {
    // maker string at 4, type, version at 6, serial at 7, asset tag at 8.
    return rawStructure(3, handle, {1, 0x17, 0, 2, 3, 0, 0, 0, 0}, {"Tarnwick Works", serial, assetTag});
}

// The only field is the string count, held in one byte, so the list can have at most 255 strings.
Structure oemStrings(const std::vector<std::string>& strings, uint16_t handle) {
    return rawStructure(11, handle, {static_cast<uint8_t>(strings.size())}, strings);
}

Structure systemId(uint8_t idByte, uint16_t idWord, uint16_t handle) {
    return rawStructure(0xD0, handle,
                        {0x01, 0x00, idByte, 0x00, static_cast<uint8_t>(idWord), static_cast<uint8_t>(idWord >> 8)});
}

Structure endOfTable(uint16_t handle) { return rawStructure(127, handle, {}); }

SmbiosImage::SmbiosImage() {}

SmbiosImage& SmbiosImage::add(const Structure& s) {
    std::vector<uint8_t> raw = s.bytes();
    tableBytes.insert(tableBytes.end(), raw.begin(), raw.end());
    ++structures;
    return *this;
}

SmbiosImage& SmbiosImage::addBytes(const std::vector<uint8_t>& raw) {
    tableBytes.insert(tableBytes.end(), raw.begin(), raw.end());
    return *this;
}

SmbiosImage& SmbiosImage::poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    pokes.emplace_back(address, bytes);
    return *this;
}

SmbiosImage& SmbiosImage::vendorString(const std::string& text) {
    return poke(0xFE076, std::vector<uint8_t>(text.begin(), text.end()));
}

// idBlock(0xFE, 0x1234) writes 34 12 at 0xFE840 and FE at 0xFE845; the rest of the 13 bytes are
// zero.
SmbiosImage& SmbiosImage::idBlock(uint8_t idByte, uint16_t idWord) {
    std::vector<uint8_t> block(13, 0);
    block[0] = static_cast<uint8_t>(idWord);
    block[1] = static_cast<uint8_t>(idWord >> 8);
    block[5] = idByte;
    return poke(0xFE840, block);
}

SmbiosImage& SmbiosImage::legacyBlock(uint32_t base, uint8_t marker, const std::string& version,
                                      const std::string& systemString) {
    std::vector<uint8_t> block = {marker};
    block.insert(block.end(), version.begin(), version.end());
    // Pads or cuts the marker and version to 4 bytes so that the system string starts at base + 4.
    // Version "A1" gains one space; a fourth version character is dropped.
    block.resize(4, ' ');
    block.insert(block.end(), systemString.begin(), systemString.end());
    return poke(base, block);
}

std::vector<uint8_t> entryPointBytes(const EntryPointSettings& s, uint32_t tableAddress, uint16_t tableLength,
                                     uint16_t structureCount) {
    std::vector<uint8_t> ep(32, 0);
    // A short anchor leaves zero bytes and a long one is cut, so it can't run into the checksum at
    // byte 4.
    for (size_t i = 0; i < 4 && i < s.anchor.size(); ++i)
        ep[i] = static_cast<uint8_t>(s.anchor[i]);
    ep[5] = s.length;
    ep[6] = s.majorVersion;
    ep[7] = s.minorVersion;
    ep[8] = 0x40;
    for (size_t i = 0; i < 5 && i < s.dmiAnchor.size(); ++i)
        ep[16 + i] = static_cast<uint8_t>(s.dmiAnchor[i]);
    // A setting of 0 or more replaces the real value, which lets a test make the entry point
    // disagree with the table.
    uint32_t address = s.tableAddress >= 0 ? static_cast<uint32_t>(s.tableAddress) : tableAddress;
    uint16_t length = s.tableLength >= 0 ? static_cast<uint16_t>(s.tableLength) : tableLength;
    uint16_t count = s.structureCount >= 0 ? static_cast<uint16_t>(s.structureCount) : structureCount;
    ep[22] = static_cast<uint8_t>(length);
    ep[23] = static_cast<uint8_t>(length >> 8);
    for (int i = 0; i < 4; ++i)
        ep[24 + i] = static_cast<uint8_t>(address >> (8 * i));
    ep[28] = static_cast<uint8_t>(count);
    ep[29] = static_cast<uint8_t>(count >> 8);
    ep[30] = 0x24;
    uint8_t intermediate = 0;
    for (int i = 16; i < 31; ++i)
        intermediate = static_cast<uint8_t>(intermediate + ep[i]);
    // Makes bytes 16 to 30 add up to 0 modulo 256. It has to be stored before the outer sum below,
    // which covers this byte too.
    ep[21] = static_cast<uint8_t>(-intermediate);
    uint8_t sum = 0;
    for (size_t i = 0; i < s.length && i < 32; ++i)
        sum = static_cast<uint8_t>(sum + ep[i]);
    // Byte 4 is still zero while summing, so the negated sum brings the covered bytes to 0 modulo
    // 256. A sum of 0x30 stores 0xD0; a skew of 1 stores 0xD1 and the total becomes 1.
    ep[4] = static_cast<uint8_t>(-sum + s.checksumSkew);
    return ep;
}

std::vector<uint8_t> SmbiosImage::build() const {
    std::vector<uint8_t> image(kImageSize, 0);
    auto place = [&image](uint32_t address, const std::vector<uint8_t>& bytes) {
        // Bytes that would fall past the end of the image are dropped.
        for (size_t i = 0; i < bytes.size() && address + i < image.size(); ++i)
            image[address + i] = bytes[i];
    };
    // Later placements win where ranges overlap: table, then entry point, then pokes. A poke can
    // therefore spoil a byte of a finished entry point, whose checksums aren't worked out again.
    place(tableAddress, tableBytes);
    if (withEntryPoint)
        place(entryAddress, entryPointBytes(settings, tableAddress, static_cast<uint16_t>(tableBytes.size()),
                                            static_cast<uint16_t>(structures)));
    for (const auto& p : pokes)
        place(p.first, p.second);
    // Resizing comes last, so contents are placed in the full 1 MiB and then cut; a larger size
    // adds zeros at the end.
    image.resize(imageSize);
    return image;
}

void SmbiosImage::writeTo(const std::string& path) const {
    std::vector<uint8_t> image = build();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers both
    // opening and writing.
    if (!out)
        throw std::runtime_error("cannot write image " + path);
}

TempFile::TempFile(const std::string& name) {
    char pattern[] = "/tmp/smbios-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dirPath = pattern;
    filePath = dirPath + "/" + name;
}

TempFile::~TempFile() {
    // The file goes first because rmdir needs an empty directory. If it was never created, remove
    // just fails and the directory still goes.
    std::remove(filePath.c_str());
    rmdir(dirPath.c_str());
}

// A file that can't be opened reads as an empty vector.
std::vector<uint8_t> TempFile::read() const {
    std::ifstream in(filePath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace smbiostest
