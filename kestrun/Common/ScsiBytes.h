// Byte helpers the families share for the SCSI command blocks they build
// and for the debug-log lines about their answers.
#ifndef KESTRUN_SCSI_BYTES_H
#define KESTRUN_SCSI_BYTES_H

#include "FWKTypes.h"

#include <cstddef>
#include <iomanip>
#include <sstream>
#include <string>

namespace scsi_bytes {

// A 24-bit big-endian field (offset and length of WRITE BUFFER (10)).
inline void putBE24(U8* p, U32 v)
{
    p[0] = static_cast<U8>(v >> 16);
    p[1] = static_cast<U8>(v >> 8);
    p[2] = static_cast<U8>(v);
}

// Two hexadecimal digits per byte, each followed by ":".
inline std::string hexBytes(const U8* bytes, size_t n)
{
    std::ostringstream out;
    out << std::hex << std::setfill('0');
    for (size_t i = 0; i < n; ++i)
        out << std::setw(2) << static_cast<unsigned>(bytes[i]) << ":";
    return out.str();
}

// A library result code as "0x" and hexadecimal digits.
inline std::string hexCode(U32 code)
{
    std::ostringstream out;
    out << "0x" << std::hex << code;
    return out.str();
}

}  // namespace scsi_bytes

#endif
