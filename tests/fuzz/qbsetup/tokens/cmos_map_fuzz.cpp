// An arbitrary CMOS map file read and written through the file accessor,
// with a checksum observer over a range the input chooses. Beside "no
// crash": every byte reads as the file holds it (0xFF past its end), a
// write lands at index port * 256 + offset, after the write the observer's
// checksum is right whenever it lies outside its range, and a checksum that
// would leave its bank is refused.
#include "qbsetup/smbios/CmosChecksumObserver.h"
#include "qbsetup/smbios/CmosRW.h"
#include "qbsetup/smbios/Exception.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t stored(cmos::ICmosRW& c, uint32_t index, uint32_t at, unsigned width)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i)
        v = v * 256 + c.readByte(index, 0, at + i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchDir mapDir;
    static const std::string path = mapDir.file("cmos.map");
    // type, first, last, checksum, offset, value, then the map file.
    if (size < 6 || size > 0x8000)
        return 0;
    const int type = data[0] % 5;
    const uint32_t first = data[1], last = data[2], checksumAt = data[3], offset = data[4];
    const uint8_t value = data[5];
    const std::vector<uint8_t> map(data + 6, data + size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(map.data()), static_cast<std::streamsize>(map.size()));
    }
    const uint32_t index = map.size() > 0x7000 ? 0x70 : 0;

    cmos::CmosRWFile file(path);
    for (uint32_t o = 0; o < 256; o += 17) {
        const size_t at = index * 256 + o;
        check(file.readByte(index, 0x99, o) == (at < map.size() ? map[at] : 0xFF));
    }

    smbios::CmosRWChecksumObserver observer("fuzz", &file, type, index, 0, first, last, checksumAt);
    const unsigned width = type == 1 ? 1 : 2;
    // A checksum whose second byte would lie in the next bank is refused.
    const bool pastBank = checksumAt + width - 1 > 255;
    try {
        file.writeByte(index, 0, offset, value);
    } catch (const smbios::IException&) {
        check(type == 4 || pastBank);
        return 0;
    }
    const bool noRange = first == 0 && last == 0 && checksumAt == 0;
    check(type != 4 || noRange);
    check(!pastBank || type == 4);
    const std::vector<uint8_t> after = readAll(path);
    const size_t at = index * 256 + offset;
    check(after.size() > at);
    if (offset < checksumAt || offset >= checksumAt + width)
        check(after[at] == value);
    if (type == 4)
        return 0;

    const bool outside = checksumAt + width - 1 < first || checksumAt > last;
    if (outside && !noRange) {
        uint32_t expected = 0;
        switch (type) {
        case 0: expected = smbios::wordChecksum(&file, first, last, index, 0, false); break;
        case 1: expected = smbios::byteChecksum(&file, first, last, index, 0); break;
        case 2: expected = smbios::wordCrc(&file, first, last, index, 0); break;
        case 3: expected = smbios::wordChecksum(&file, first, last, index, 0, true); break;
        }
        check(stored(file, index, checksumAt, width) == expected);
    }
    return 0;
}
