// The 72-byte block the IPMI access library takes as request and answer.
// Kept as raw bytes with named offsets: the library writes its answer over
// the request, and the data area is read byte by byte.
#ifndef REPOSITORY_IPMI_BLOCK_H
#define REPOSITORY_IPMI_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ipmiblock {

constexpr size_t DriverStatus = 12;   // int32, written by the library
constexpr size_t RequestType = 16;    // uint32, 11 in every request
constexpr size_t SlaveAddress = 20;   // byte, the controller's address
constexpr size_t AfterAddress = 21;   // byte, 0 in every request
constexpr size_t RequestLength = 24;  // uint32
constexpr size_t ResponseLength = 28; // uint32
constexpr size_t Data = 32;           // request bytes; the answer overwrites them
constexpr size_t DataSize = 40;
constexpr size_t Size = 72;

constexpr uint32_t RequestTypeValue = 11;
constexpr uint8_t ControllerAddress = 0x20; // TELMO_BMC_ADD

} // namespace ipmiblock

struct _RtqIPMICmdIoctlReq {
    uint8_t bytes[ipmiblock::Size];

    void clear() { std::memset(bytes, 0, sizeof bytes); }
    uint8_t* data() { return bytes + ipmiblock::Data; }
    const uint8_t* data() const { return bytes + ipmiblock::Data; }

    uint32_t u32(size_t offset) const
    {
        return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
    }
    void setU32(size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    int32_t driverStatus() const { return static_cast<int32_t>(u32(ipmiblock::DriverStatus)); }

    // Little-endian 16-bit value at a data offset (handle, timeout, units).
    uint16_t dataU16(size_t at) const { return static_cast<uint16_t>(data()[at] | data()[at + 1] << 8); }
    void setDataU16(size_t at, uint16_t value)
    {
        data()[at] = static_cast<uint8_t>(value);
        data()[at + 1] = static_cast<uint8_t>(value >> 8);
    }
};
using IPMIBlock = _RtqIPMICmdIoctlReq;

// The offsets above are the library's 32-bit record; the mirror makes the
// compiler confirm them.
namespace ipmiblock {
struct Layout32 {
    uint8_t head[12];
    int32_t driverStatus;
    uint32_t requestType;
    uint8_t slaveAddress;
    uint8_t afterAddress;
    uint8_t pad[2];
    uint32_t requestLength;
    uint32_t responseLength;
    uint8_t data[40];
};
static_assert(sizeof(Layout32) == Size, "request block is 72 bytes");
static_assert(offsetof(Layout32, driverStatus) == DriverStatus, "driverStatus offset");
static_assert(offsetof(Layout32, requestType) == RequestType, "requestType offset");
static_assert(offsetof(Layout32, slaveAddress) == SlaveAddress, "slaveAddress offset");
static_assert(offsetof(Layout32, afterAddress) == AfterAddress, "byte 21 offset");
static_assert(offsetof(Layout32, requestLength) == RequestLength, "requestLength offset");
static_assert(offsetof(Layout32, responseLength) == ResponseLength, "responseLength offset");
static_assert(offsetof(Layout32, data) == Data, "data offset");
} // namespace ipmiblock
static_assert(sizeof(_RtqIPMICmdIoctlReq) == ipmiblock::Size, "request block is 72 bytes");

#endif
