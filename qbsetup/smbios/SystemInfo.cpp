/*
 * Identifies the machine and its BIOS from fixed memory locations and from SMBIOS structures, and
 * offers the results as plain values. Each reader handles one source and may throw; the queries
 * run readers through runRecorded, which turns an exception into a stored message, and move on
 * until one gives a usable result. Vendor detection falls back on the system identifier, so it can
 * run the whole identifier query inside its own. Returned texts are allocated with new[] and
 * belong to the caller, except the library version and the error string.
 */
#include "qbsetup/smbios/SystemInfo.h"

#include "qbsetup/smbios/Memory.h"
#include "qbsetup/smbios/SmbiosTable.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

// Neither array ends in a zero, so comparisons must take their length from sizeof.
const char kVendorName[4] = {'V', 'A', 'R', 'N'};
const char kVendorSystemString[11] = {'V', 'A', 'R', 'N', ' ', 'S', 'Y', 'S', 'T', 'E', 'M'};

smbios::Exception<smbios::IException> SysInfoException;

IdByteFunction VarnIdByteFunctions[4] = {readIdByteMemory, readIdByteOemStrings, readIdByteLegacy,
                                         readIdByteStructureD0};
DetectionFunction VarnDetectionFunctions[3] = {detectVendorMemory, detectVendorOemStrings, detectVendorIdByte};
StringFunction VarnBiosVersionFunctions[2] = {readBiosVersionMemory, readBiosVersionSmbios};
StringFunction VarnSystemNameFunctions[1] = {readSystemName};

namespace {

// Fixed BIOS-area locations.
constexpr uint64_t kVendorStringAddress = 0xFE076;
constexpr uint64_t kIdBlockAddress = 0xFE840;
constexpr uint32_t kIdBlockLength = 13;
constexpr uint8_t kIdByteEscape = 0xFE;
constexpr uint8_t kLegacyMarker = 0x8C;
constexpr uint64_t kLegacyBlocks[] = {0xD8040, 0xDC040};

constexpr uint8_t kOemStrings = 11;
constexpr uint8_t kSystemIdStructure = 0xD0;

smbios::ISmbiosTable& sharedTable() {
    smbios::ISmbiosTable* table = smbios::SmbiosFactory::instance()->sharedTable();
    if (table == nullptr)
        throw smbios::InternalErrorImpl();
    return *table;
}

bool vendorSystemStringAt(memory::IMemory& mem, uint64_t address) {
    char bytes[sizeof kVendorSystemString];
    mem.readBlock(reinterpret_cast<uint8_t*>(bytes), address, sizeof bytes);
    return std::memcmp(bytes, kVendorSystemString, sizeof bytes) == 0;
}

// A legacy block qualifies when the vendor system string stands at +4 and
// the marker byte at +0.
bool legacyBlockQualifies(memory::IMemory& mem, uint64_t block) {
    // The marker byte is read only after the string has matched.
    return vendorSystemStringAt(mem, block + 4) && mem.readByte(block) == kLegacyMarker;
}

char* newText(const char* bytes, size_t length) {
    // The source needs no terminator, as length alone bounds the copy; freeQueryString's delete[]
    // matches this new[].
    char* text = new char[length + 1];
    std::memcpy(text, bytes, length);
    text[length] = 0;
    return text;
}

}  // namespace

void stripTrailingBlanks(char* text) {
    if (text == nullptr)
        return;
    for (size_t i = std::strlen(text); i > 0 && text[i - 1] == ' '; --i)
        text[i - 1] = 0;
}

char* readSmbiosString(uint8_t type, uint32_t offset) {
    smbios::ISmbiosTable& table = sharedTable();
    const char* field = (*table.byType(type)).stringAt(offset);
    char* text = newText(field, std::strlen(field));
    stripTrailingBlanks(text);
    // A blank field counts as a failure, so a table query goes on to its next method. The text is
    // freed first because nothing else owns it.
    if (text[0] == 0) {
        delete[] text;
        throw std::exception();
    }
    return text;
}

uint16_t readIdByteMemory() {
    memory::IMemory& mem = memory::requireSharedMemory();
    if (!vendorSystemStringAt(mem, kVendorStringAddress))
        return 0;
    uint8_t block[kIdBlockLength];
    mem.readBlock(block, kIdBlockAddress, sizeof block);
    // Byte 5 is the identifier unless it is 0xFE; then bytes 0 and 1 hold a wider one, low byte
    // first: 0x34, 0x02 gives 0x0234.
    if (block[5] == kIdByteEscape)
        return static_cast<uint16_t>(block[0] | (block[1] << 8));
    return block[5];
}

uint16_t readIdByteOemStrings() {
    if (!detectVendorOemStrings())
        return 0;
    smbios::ISmbiosTable& table = sharedTable();
    uint16_t id = 0;
    // The last structure decides, since each pass overwrites id. "1[0234]" gives 0x0234: two
    // characters are skipped and strtoul stops at the bracket.
    for (auto it = table.byType(kOemStrings); it != table.end(); ++it) {
        const char* second = it->stringByNumber(2);
        // The identifier is written in hexadecimal after two leading
        // characters; a shorter string has none.
        id = std::strlen(second) < 2 ? 0 : static_cast<uint16_t>(std::strtoul(second + 2, nullptr, 16));
    }
    return id;
}

uint16_t readIdByteLegacy() {
    memory::IMemory& mem = memory::requireSharedMemory();
    uint16_t id = 0;
    // A qualifying block yields the marker itself as identifier, the value detectVendorIdByte
    // looks for.
    for (uint64_t block : kLegacyBlocks)
        if (legacyBlockQualifies(mem, block))
            id = kLegacyMarker;
    return id;
}

uint16_t readIdByteStructureD0() {
    smbios::ISmbiosTable& table = sharedTable();
    uint16_t id = 0;
    for (auto it = table.byType(kSystemIdStructure); it != table.end(); ++it) {
        // As in readIdByteMemory, 0xFE is an escape: the identifier is then the 16-bit field at
        // offset 8.
        id = it->readU8(6);
        if (id == kIdByteEscape)
            id = it->readU16(8);
    }
    return id;
}

bool detectVendorMemory() {
    char bytes[sizeof kVendorName];
    memory::requireSharedMemory().readBlock(reinterpret_cast<uint8_t*>(bytes), kVendorStringAddress, sizeof bytes);
    return std::memcmp(bytes, kVendorName, sizeof bytes) == 0;
}

bool detectVendorOemStrings() {
    smbios::ISmbiosTable& table = sharedTable();
    bool found = false;
    for (auto it = table.byType(kOemStrings); it != table.end(); ++it) {
        const char* first = it->stringByNumber(1);
        // strncmp stops at the string's end, so a short string never makes
        // the comparison read past it.
        if (std::strncmp(first, kVendorSystemString, sizeof kVendorSystemString) == 0)
            found = true;
    }
    return found;
}

// True only when the first non-zero identifier is 0x8C; another source's identifier found earlier
// hides a legacy block.
bool detectVendorIdByte() { return querySystemId() == kLegacyMarker; }

char* readBiosVersionMemory() {
    memory::IMemory& mem = memory::requireSharedMemory();
    std::unique_ptr<char[]> result;
    for (uint64_t block : kLegacyBlocks) {
        if (!legacyBlockQualifies(mem, block))
            continue;
        // The three characters fill the gap between the marker at +0 and the vendor string at +4.
        // If both blocks qualify, reset frees the first text and the second one is returned.
        char version[3];
        mem.readBlock(reinterpret_cast<uint8_t*>(version), block + 1, sizeof version);
        result.reset(newText(version, sizeof version));
    }
    return result.release();
}

char* readBiosVersionSmbios() { return readSmbiosString(0, 5); }
char* readSystemName() { return readSmbiosString(1, 5); }

int querySystemId() {
    uint16_t id = 0;
    for (IdByteFunction method : VarnIdByteFunctions) {
        // A method that throws leaves id at 0 and the loop goes on; its message stays in
        // SysInfoException even when a later method succeeds.
        runRecorded([&] { id = method(); });
        if (id != 0)
            break;
    }
    return id;
}

int isVendorSystem() {
    for (DetectionFunction method : VarnDetectionFunctions) {
        bool yes = false;
        runRecorded([&] { yes = method(); });
        if (yes)
            return 1;
    }
    return 0;
}

char* queryBiosVersion() { return queryFirstString(VarnBiosVersionFunctions); }
char* querySystemName() { return queryFirstString(VarnSystemNameFunctions); }

char* queryVendorName() {
    char* result = nullptr;
    // On failure result stays null, which is also what the caller gets.
    runRecorded([&] { result = readSmbiosString(1, 4); });
    stripTrailingBlanks(result);
    return result;
}

// A literal, so it must not be handed to freeQueryString.
const char* queryLibraryVersion() { return "0.12.3"; }

const char* queryErrorString() { return SysInfoException.what(); }

void freeQueryString(const char* text) { delete[] text; }
