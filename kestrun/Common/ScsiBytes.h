// Byte and text helpers the families share: the fields of the SCSI command
// blocks and images they read and build, and the number texts of the debug
// log and the result documents (built without string streams, which cost
// more than the whole device they describe).
#ifndef KESTRUN_SCSI_BYTES_H
#define KESTRUN_SCSI_BYTES_H

#include "kestrun/Common/FWKTypes.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace scsi_bytes {

inline U16 readLE16(const U8* p) { return static_cast<U16>(p[0] | p[1] << 8); }

inline U32 readLE32(const U8* p)
{
    return static_cast<U32>(p[0]) | static_cast<U32>(p[1]) << 8 | static_cast<U32>(p[2]) << 16 |
           static_cast<U32>(p[3]) << 24;
}

inline U32 readBE32(const U8* p)
{
    return static_cast<U32>(p[0]) << 24 | static_cast<U32>(p[1]) << 16 | static_cast<U32>(p[2]) << 8 | p[3];
}

inline void putBE16(U8* p, U32 v)
{
    p[0] = static_cast<U8>(v >> 8);
    p[1] = static_cast<U8>(v);
}

// A 24-bit big-endian field (offset and length of WRITE BUFFER (10)).
inline void putBE24(U8* p, U32 v)
{
    p[0] = static_cast<U8>(v >> 16);
    p[1] = static_cast<U8>(v >> 8);
    p[2] = static_cast<U8>(v);
}

inline void putBE32(U8* p, U32 v)
{
    p[0] = static_cast<U8>(v >> 24);
    p[1] = static_cast<U8>(v >> 16);
    p[2] = static_cast<U8>(v >> 8);
    p[3] = static_cast<U8>(v);
}

// Text of a fixed-width field: up to the first NUL, never past the field.
inline std::string fieldText(const char* field, size_t width)
{
    const void* nul = std::memchr(field, '\0', width);
    const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : width;
    return std::string(field, length);
}

// Room putHex and putDecimal need at most (a 64-bit value, a sign).
const size_t NUMBER_TEXT_MAX = 20;

// Lower-case hexadecimal digits of value, at least minDigits of them
// (zero-filled, at most NUMBER_TEXT_MAX), written at out; the count written.
inline size_t putHex(char* out, unsigned long long value, int minDigits = 1)
{
    char digits[16];
    size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    size_t written = 0;
    for (size_t pad = n; pad < static_cast<size_t>(minDigits) && pad < NUMBER_TEXT_MAX; ++pad)
        out[written++] = '0';
    while (n > 0)
        out[written++] = digits[--n];
    return written;
}

// The decimal digits of value, a "-" first when negative; the count written.
inline size_t putDecimal(char* out, long long value)
{
    char digits[20];
    size_t n = 0;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t written = 0;
    if (value < 0)
        out[written++] = '-';
    while (n > 0)
        out[written++] = digits[--n];
    return written;
}

inline void appendHex(std::string& out, unsigned long long value, int minDigits = 1)
{
    char text[NUMBER_TEXT_MAX];
    out.append(text, putHex(text, value, minDigits));
}

inline void appendDecimal(std::string& out, long long value)
{
    char text[NUMBER_TEXT_MAX];
    out.append(text, putDecimal(text, value));
}

// A number in lower-case hexadecimal, as a stream with std::hex shows it.
inline std::string hexText(unsigned long long value)
{
    std::string out;
    appendHex(out, value);
    return out;
}

inline std::string decimalText(long long value)
{
    std::string out;
    appendDecimal(out, value);
    return out;
}

// Two hexadecimal digits per byte, each followed by ":".
inline std::string hexBytes(const U8* bytes, size_t n)
{
    std::string out;
    out.reserve(3 * n);
    for (size_t i = 0; i < n; ++i) {
        appendHex(out, bytes[i], 2);
        out += ':';
    }
    return out;
}

// A library result code as "0x" and hexadecimal digits.
inline std::string hexCode(U32 code) { return "0x" + hexText(code); }

}  // namespace scsi_bytes

#endif
