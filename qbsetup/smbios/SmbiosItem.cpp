/*
 * Copies one structure, its formatted area and string set, out of a table buffer and answers later
 * reads from that private copy. The integer, bit and string-number readers of the interface go
 * through the virtual readData, which tests the range against the formatted area before it copies.
 * Strings are found by walking the copy from the end of the formatted area. The closing pair of
 * zero bytes, which the constructor insists on, is what bounds that walk.
 */
#include "qbsetup/smbios/SmbiosItem.h"

#include "qbsetup/smbios/Exception.h"
#include "qbsetup/smbios/SmbiosWorkarounds.h"

#include <cstring>
#include <iomanip>

namespace smbios {

namespace {

// The markers such as %(offset)i name the parameters that the throwing code sets on the exception.
const char kOutsideHeader[] =
    "Attempt to access data outside the length of header. offset : %(offset)i, header_length : %(header_length)i";
const char kOutsideBuffer[] =
    "Attempt to access data outside header buffer. Impossible situation! offset : %(offset)i, header_length : %(header_length)i";
const char kStringOverflow[] =
    "Overflow while getting byte data at location: cur_loc >= base_loc + header_size\n"
    " cur_loc : %(cur_loc)i\n base_loc : %(base_loc)i\n header_size : %(header_size)i ";

// Keeps the low 32 bits only, so on a 64-bit build the messages show part of the address.
uint32_t addressNumber(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

[[noreturn]] void throwStringOverflow(const uint8_t* reached, const uint8_t* base, uint32_t size) {
    ParseExceptionImpl e(kStringOverflow);
    e.setParameter("cur_loc", addressNumber(reached));
    e.setParameter("base_loc", addressNumber(base));
    e.setParameter("header_size", size);
    throw e;
}

// Independent of the host's byte order: bytes 34 12 give 0x1234. The count must not exceed 8, the
// size of raw.
uint64_t readLittleEndian(const ISmbiosItem& item, uint32_t offset, uint32_t bytes) {
    uint8_t raw[8] = {};
    item.readData(offset, raw, bytes);
    uint64_t value = 0;
    for (uint32_t i = bytes; i-- > 0;)
        value = (value << 8) | raw[i];
    return value;
}

}  // namespace

uint8_t ISmbiosItem::readU8(uint32_t offset) const {
    return static_cast<uint8_t>(readLittleEndian(*this, offset, 1));
}
uint16_t ISmbiosItem::readU16(uint32_t offset) const {
    return static_cast<uint16_t>(readLittleEndian(*this, offset, 2));
}
uint32_t ISmbiosItem::readU32(uint32_t offset) const {
    return static_cast<uint32_t>(readLittleEndian(*this, offset, 4));
}
uint64_t ISmbiosItem::readU64(uint32_t offset) const { return readLittleEndian(*this, offset, 8); }

// A byte of 0 means no string and makes stringByNumber throw.
const char* ISmbiosItem::stringAt(uint32_t offset) const { return stringByNumber(readU8(offset)); }

// With lsb 4 and msb 11, two bytes are read, the value is shifted right by 4 and masked to 8 bits,
// and one byte is written. An msb below lsb is raised to it, giving a single bit.
void* ISmbiosItem::readBits(uint32_t offset, void* destination, uint32_t lsb, uint32_t msb) const {
    if (msb < lsb)
        msb = lsb;
    if (msb > 63) {
        DataOutOfBoundsImpl e(
            "The total length of bit field is out of bounds. The largest accessible bit is 63. lsb: %(lsb)i , msb: %(msb)i");
        e.setParameter("lsb", lsb);
        e.setParameter("msb", msb);
        throw e;
    }
    // Counts from bit 0, not from lsb, so the bytes below the field must lie in the formatted area
    // too.
    uint64_t value = readLittleEndian(*this, offset, (msb + 1 + 7) / 8);
    uint32_t bits = msb - lsb + 1;
    value >>= lsb;
    // Shifting a 64-bit value by 64 is undefined, so a full-width field skips the mask.
    if (bits < 64)
        value &= (uint64_t(1) << bits) - 1;
    // Only the field's own bytes are written; a caller passing a wider variable must clear it
    // first.
    if (destination != nullptr) {
        uint8_t* out = static_cast<uint8_t*>(destination);
        for (uint32_t i = 0; i < (bits + 7) / 8; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return destination;
}

// The bit number may run past 7: bit 10 is bit 2 of the byte at offset + 1.
uint8_t ISmbiosItem::testBit(uint32_t offset, uint32_t bit) const {
    return (readU8(offset + bit / 8) >> (bit % 8)) & 1;
}

std::ostream& operator<<(std::ostream& out, const ISmbiosItem& item) { return item.print(out); }

SmbiosItem::SmbiosItem(const uint8_t* header, uint32_t available) {
    if (header == nullptr)
        throw InternalErrorImpl("Not a valid header. header is zero.");
    // The string set ends at the first pair of zero bytes after the
    // formatted area, which must lie inside the bytes available.
    uint32_t position = available >= 2 ? header[1] : available;
    while (position + 1 < available && (header[position] != 0 || header[position + 1] != 0))
        ++position;
    // Also reached when fewer than two bytes are available or the length byte points past them.
    if (position + 1 >= available)
        throwStringOverflow(header + position, header, available);
    // Both zeros are kept, so the copy has at least two bytes and the formatted length starts out
    // at most copySize - 2.
    copySize = position + 2;
    copy = new uint8_t[copySize];
    std::memcpy(copy, header, copySize);
}

// Each item frees its own array, so a copy needs a separate one.
SmbiosItem::SmbiosItem(const SmbiosItem& source)
    : ISmbiosItem(source), copy(new uint8_t[source.copySize]), copySize(source.copySize) {
    std::memcpy(copy, source.copy, copySize);
}

SmbiosItem::~SmbiosItem() { delete[] copy; }

// The caller owns the returned item.
ISmbiosItem* SmbiosItem::clone() { return new SmbiosItem(*this); }
const ISmbiosItem* SmbiosItem::clone() const { return new SmbiosItem(*this); }

std::ostream& SmbiosItem::print(std::ostream& out) const {
    if (copy == nullptr)
        return out << "operator << on an uninitialized SmbiosItem!";
    // Base and fill stay set on a stream, so both are put back. Handle 0x1A prints as 0x001a, the
    // length in decimal.
    std::ios::fmtflags flags = out.flags();
    char fill = out.fill();
    out << "Handle 0x" << std::hex << std::nouppercase << std::noshowbase << std::right << std::setw(4) << std::setfill('0')
        << handle() << "\n";
    out << "\tDMI type 0x" << static_cast<unsigned>(type()) << std::dec << ", "
        << static_cast<unsigned>(formattedLength()) << " bytes." << "\n";
    out.flags(flags);
    out.fill(fill);
    return out;
}

uint8_t SmbiosItem::type() const { return copy[0]; }
uint8_t SmbiosItem::formattedLength() const { return copy[1]; }
// A structure shorter than a header has no handle bytes beyond its copy.
uint16_t SmbiosItem::handle() const {
    uint16_t low = copySize > 2 ? copy[2] : 0;
    uint16_t high = copySize > 3 ? copy[3] : 0;
    return static_cast<uint16_t>(low | (high << 8));
}

void SmbiosItem::readData(uint32_t offset, void* destination, uint32_t length) const {
    uint32_t formatted = formattedLength();
    uint32_t end = offset + length;
    const char* message = nullptr;
    // The middle test catches wraparound: offset 4 with length 0xFFFFFFFE gives end 2, which would
    // otherwise pass.
    if (offset > formatted || end < offset || end > formatted)
        message = kOutsideHeader;
    else if (offset >= copySize || end > copySize)
        message = kOutsideBuffer;
    if (message != nullptr) {
        DataOutOfBoundsImpl e(message);
        e.setParameter("offset", offset);
        e.setParameter("header_length", copySize);
        throw e;
    }
    if (length != 0)
        std::memcpy(destination, copy + offset, length);
}

uint8_t* SmbiosItem::copyData(uint32_t& sizeOut) const {
    uint8_t* data = new uint8_t[copySize];
    std::memcpy(data, copy, copySize);
    sizeOut = copySize;
    return data;
}

uint32_t SmbiosItem::size() const { return copySize; }

// Strings count from 1, and each step moves past one zero byte. With "A" and "BC" stored, number 2
// skips "A" and returns "BC", while number 3 lands on the closing zero and throws.
const char* SmbiosItem::stringByNumber(uint8_t number) const {
    if (number == 0)
        throw StringUnavailableImpl("String does not exist.");
    const uint8_t* end = copy + copySize;
    const uint8_t* p = copy + formattedLength();
    for (unsigned i = 1; i < number; ++i) {
        const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p));
        p = zero == nullptr ? end : static_cast<const uint8_t*>(zero) + 1;
        if (p >= end)
            throwStringOverflow(p, copy, copySize);
        if (*p == 0)
            throw StringUnavailableImpl("The string does not exist. Bad index caused this error");
    }
    return reinterpret_cast<const char*>(p);
}

void SmbiosItem::applyWorkarounds(const SmbiosWorkaroundTable* workarounds) {
    if (workarounds != nullptr)
        workarounds->fixItem(this, copy, copySize);
}

}  // namespace smbios
