// Shared pieces of the simulated StoreLib library: the decoded call, the
// loaded description, byte helpers and the command registry. Every layout
// constant here is the stand-in's own; it includes nothing of kestrun's.
#ifndef SIM_STORELIB_CORE_H
#define SIM_STORELIB_CORE_H

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace sim {

using json = nlohmann::json;

// The file name of this stand-in ("libstorelibir.so"), as its entry file
// was built with.
const char* libraryName();
// The entry's work on one command record: the result the library returns.
uint32_t processRecord(void* record);

static_assert(sizeof(void*) == 4, "the stand-ins follow the 32-bit x86 ABI of the vendor libraries");

// Result codes of the stand-in.
const uint32_t RC_OK = 0;
const uint32_t RC_INVALID_COMMAND = 0x8001;
const uint32_t RC_BAD_BUFFER = 0x8003;
const uint32_t RC_INVALID_CTRL = 0x800A;
const uint32_t RC_INVALID_DEVICE = 0x800C;

// Command record: 36 bytes, little-endian.
namespace rec {
const size_t CMD_TYPE = 0, CMD = 1, CTRL_ID = 4, DEVICE_ID = 8, PARAM = 16, DATA_SIZE = 28, P_DATA = 32;
}

// Everything one call carries, decoded.
struct Call {
    uint8_t cmdType = 0;
    uint8_t cmd = 0;
    uint32_t ctrlId = 0;
    uint16_t deviceId = 0;
    uint8_t byte16 = 0;
    uint8_t ref[8] = {};  // the 8-byte device reference, as sent
    uint32_t dataSize = 0;
    uint8_t* data = nullptr;
    // Filled by the pass-through command for the journal.
    bool passThrough = false;
    std::string cdbHex, headerHex, outHex;
    unsigned scsiStatus = 0;
    // A digest of the data a command delivered (flash, download), for the journal.
    std::string digest;
};

uint32_t readLE32(const uint8_t* p);
uint16_t readLE16(const uint8_t* p);
void writeLE16(uint8_t* p, uint16_t v);
void writeLE32(uint8_t* p, uint32_t v);
void writeBE16(uint8_t* p, uint16_t v);
uint32_t readBE24(const uint8_t* p);
std::string toHex(const uint8_t* p, size_t n);
// Copies text into a field of `width` bytes, padded with `pad`.
void putText(uint8_t* field, size_t width, const std::string& text, char pad);

// A number given as a JSON number or as text ("0x1000", "12").
uint32_t number(const json& value);
uint32_t numberOr(const json& object, const char* key, uint32_t fallback);
std::string textOr(const json& object, const char* key, const std::string& fallback = std::string());
// Applies an object's "set" member ({"<offset>": "<hex bytes>"}) to an
// answer, never beyond `size`.
void applySet(const json& object, uint8_t* buffer, size_t size);

// The simulated server as far as this library is concerned: only this
// library's part of the description and the faults that may apply to it are
// kept, and its controllers and devices are indexed by id once, so a lookup
// costs the same on a full server as on an empty one.
class Description {
public:
    static Description& instance();
    const json& library() const { return m_library; }
    // The description's faults that name this library or no library.
    const json& faults() const { return m_faults; }
    // Controller whose id, masked as the caller masks it, is `ctrlId`; the
    // first listed wins.
    const json* controller(uint32_t ctrlId) const;
    // Device `deviceId` of that controller; the first listed wins.
    const json* device(uint32_t ctrlId, uint16_t deviceId) const;

    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

private:
    Description();
    void index();
    struct Controller {
        const json* description;
        std::unordered_map<uint32_t, const json*> devices;
    };
    json m_library;
    json m_faults;
    // Points into m_library, whose arrays never change after loading.
    std::unordered_map<uint32_t, Controller> m_controllers;
};

// One command's handler. `controller` and `device` are looked up before the
// call when the command addresses them (null otherwise or when absent).
struct Context {
    Call& call;
    const json* controller;
    const json* device;
};
typedef uint32_t (*CommandHandler)(Context& context);

// Command families register their handlers from their own files:
//   static const sim::RegisterCommand reg(1, 0, handler, sim::Needs::Controller);
enum class Needs { Nothing, Controller, Device };
struct RegisterCommand {
    RegisterCommand(uint8_t cmdType, uint8_t cmd, CommandHandler handler, Needs needs);
};
bool findCommand(uint8_t cmdType, uint8_t cmd, CommandHandler& handler, Needs& needs);

// Writes `answer` (of `size` bytes) into the caller's data buffer, cut to
// the buffer's size; RC_BAD_BUFFER when there is no buffer.
uint32_t deliver(const Call& call, const uint8_t* answer, size_t size);

// Digest of transferred bytes for the journals (64-bit FNV-1a); chain calls
// by passing the previous result as `hash`.
const uint64_t FNV_OFFSET = 1469598103934665603ULL;
inline uint64_t fnv1a(uint64_t hash, const uint8_t* p, size_t n)
{
    const uint64_t FNV_PRIME = 1099511628211ULL;
    for (size_t i = 0; i < n; ++i) {
        hash ^= p[i];
        hash *= FNV_PRIME;
    }
    return hash;
}

// The description is loaded once and handed out read-only; the families
// that keep device state (flashed revisions, patrol read) write into it.
inline json& mutableOf(const json& object) { return const_cast<json&>(object); }

}  // namespace sim

#endif
