/*
 * Loads the part of the description that concerns this library, and provides the command table and
 * the byte and JSON helpers for building answers. The Description constructor reads the file once,
 * keeps the matching section and faults, applies the revisions left by earlier downloads and then
 * indexes controllers and devices by id. The index holds pointers into that JSON, so the
 * controller and device arrays have to stay in place afterwards. Commands register by type and
 * number, and findCommand returns the handler along with what it needs looked up.
 */
#include "sim/storelib/SimCore.h"

#include "sim/storelib/DescriptionText.h"
#include "sim/storelib/FlashState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace sim {

uint32_t readLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t readLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void writeLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void writeLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void writeBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

uint32_t readBE24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]; }

std::string toHex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(n * 2, '\0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 0xF];
    }
    return out;
}

// Text longer than the field is cut and no terminator is added: "AB" in four bytes padded with
// spaces gives 41 42 20 20.
void putText(uint8_t* field, size_t width, const std::string& text, char pad)
{
    for (size_t i = 0; i < width; ++i)
        field[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : static_cast<uint8_t>(pad);
}

// Text is read with base 0, so "0x10" gives 16 and "010" gives 8. A fraction, null, array or
// object gives 0.
uint32_t number(const json& value)
{
    if (value.is_number_unsigned() || value.is_number_integer())
        return static_cast<uint32_t>(value.get<long long>());
    if (value.is_string())
        return static_cast<uint32_t>(std::strtoul(value.get<std::string>().c_str(), nullptr, 0));
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return 0;
}

// The fallback covers a missing key or a non-object; a present value of an unusable type gives 0
// through number().
uint32_t numberOr(const json& object, const char* key, uint32_t fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    return it == object.end() ? fallback : number(*it);
}

std::string textOr(const json& object, const char* key, const std::string& fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// {"0x10": "a1b2"} writes A1 at offset 16 and B2 at 17. An odd last digit is dropped, and bytes
// that would fall past the end are left out.
void applySet(const json& object, uint8_t* buffer, size_t size)
{
    if (!object.is_object())
        return;
    auto set = object.find("set");
    if (set == object.end() || !set->is_object())
        return;
    for (auto it = set->begin(); it != set->end(); ++it) {
        size_t offset = std::strtoul(it.key().c_str(), nullptr, 0);
        std::string hex = it->is_string() ? it->get<std::string>() : std::string();
        for (size_t i = 0; i + 1 < hex.size() && offset < size; i += 2, ++offset)
            buffer[offset] = static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    }
}

Description& Description::instance()
{
    static Description description;
    return description;
}

namespace {

bool forThisLibrary(const json& fault)
{
    if (!fault.is_object())
        return false;
    const std::string lib = textOr(fault, "library");
    return lib.empty() || lib == libraryName();
}

}  // namespace

Description::Description() : m_library(json::object()), m_faults(json::array())
{
    const char* path = std::getenv("STORELIB_SIM_DESCRIPTION");
    std::ifstream in(path && *path ? path : "./storelib-sim.json", std::ios::binary);
    json root = json::object();
    if (in) {
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // With exceptions turned off, malformed JSON comes back as discarded, which leaves root
        // empty and the server without controllers or faults.
        json parsed = json::parse(ownPartOf(text, libraryName()), nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            root = std::move(parsed);
    }
    auto libs = root.find("libraries");
    if (libs != root.end() && libs->is_object()) {
        auto mine = libs->find(libraryName());
        if (mine != libs->end() && mine->is_object())
            m_library = std::move(*mine);
    }
    auto faults = root.find("faults");
    if (faults != root.end() && faults->is_array())
        for (json& fault : *faults)
            if (forThisLibrary(fault))
                m_faults.push_back(std::move(fault));
    // Has to come before index(), which stores addresses of elements in m_library. It runs inside
    // the constructor, so it must not call instance(), whose static is still being initialized.
    applyDriveRevisions(m_library);
    index();
}

void Description::index()
{
    auto ctrls = m_library.find("controllers");
    if (ctrls == m_library.end() || !ctrls->is_array())
        return;
    for (const json& c : *ctrls) {
        // An id of 0x10000001 is stored as 1. On a repeated id emplace keeps the first controller,
        // and the devices of the later one are skipped too.
        auto added = m_controllers.emplace(numberOr(c, "id", 0) & 0x0FFFFFFF, Controller{&c, {}});
        if (!added.second)
            continue;
        auto devs = c.find("devices");
        if (!c.is_object() || devs == c.end() || !devs->is_array())
            continue;
        for (const json& d : *devs)
            if (d.is_object() && d.contains("id"))
                added.first->second.devices.emplace(numberOr(d, "id", 0), &d);
    }
}

const json* Description::controller(uint32_t ctrlId) const
{
    auto it = m_controllers.find(ctrlId);
    return it == m_controllers.end() ? nullptr : it->second.description;
}

const json* Description::device(uint32_t ctrlId, uint16_t deviceId) const
{
    auto c = m_controllers.find(ctrlId);
    if (c == m_controllers.end())
        return nullptr;
    auto d = c->second.devices.find(deviceId);
    return d == c->second.devices.end() ? nullptr : d->second;
}

namespace {
struct Registered {
    CommandHandler handler;
    Needs needs;
};
std::map<std::pair<uint8_t, uint8_t>, Registered>& registry()
{
    static std::map<std::pair<uint8_t, uint8_t>, Registered> commands;
    return commands;
}
}  // namespace

// A second registration of the same pair replaces the first.
RegisterCommand::RegisterCommand(uint8_t cmdType, uint8_t cmd, CommandHandler handler, Needs needs)
{
    registry()[{cmdType, cmd}] = Registered{handler, needs};
}

bool findCommand(uint8_t cmdType, uint8_t cmd, CommandHandler& handler, Needs& needs)
{
    auto it = registry().find({cmdType, cmd});
    if (it == registry().end())
        return false;
    handler = it->second.handler;
    needs = it->second.needs;
    return true;
}

// A short buffer is no error: a 100-byte answer to a 64-byte buffer copies 64 and returns RC_OK.
// Size 0 succeeds even with a null pointer.
uint32_t deliver(const Call& call, const uint8_t* answer, size_t size)
{
    if (call.dataSize > 0 && !call.data)
        return RC_BAD_BUFFER;
    size_t n = size < call.dataSize ? size : call.dataSize;
    if (n > 0)
        std::memcpy(call.data, answer, n);
    return RC_OK;
}

}  // namespace sim
