// The request block as the stand-in reads it: its own offsets, no header
// shared with the client.
#ifndef SIM_IPMI_BLOCK_H
#define SIM_IPMI_BLOCK_H

#include <cstddef>
#include <cstdint>

namespace simipmi {

constexpr size_t kBlockSize = 72;
constexpr size_t kDriverStatusAt = 12;
constexpr size_t kRequestTypeAt = 16;
constexpr size_t kAddressAt = 20;
constexpr size_t kRequestLengthAt = 24;
constexpr size_t kResponseLengthAt = 28;
constexpr size_t kDataAt = 32;
constexpr size_t kDataBytes = 40;

constexpr uint32_t kRequestType = 11;
constexpr uint8_t kControllerAddress = 0x20;

inline uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void writeU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace simipmi

#endif
