// Controller flash {1,3}: takes the image, journals its kind (record byte 16)
// and a digest, and lets a flashed controller report the version the image
// carried in a later controller information answer, also after the library
// was loaded again (the state file lives next to the description).
#include "sim/storelib/family_controllers.h"

#include "sim/storelib/FlashState.h"

#include <cstdio>
#include <cstring>

namespace sim {
namespace {

const char PACKAGE_TAG[] = "PACKAGE=";
const size_t PACKAGE_TEXT = 11;

// FNV-1a, 32 bits.
std::string digestOf(const uint8_t* data, size_t size)
{
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x01000193u;
    }
    char text[12];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    return text;
}

// The text behind the first "PACKAGE=" of the image, up to 11 bytes, cut at
// a NUL and stripped of blanks; empty when the image has no such tag.
std::string packageVersionIn(const uint8_t* data, size_t size)
{
    const size_t tag = sizeof PACKAGE_TAG - 1;
    for (size_t at = 0; at + tag <= size; ++at) {
        if (std::memcmp(data + at, PACKAGE_TAG, tag) != 0)
            continue;
        size_t start = at + tag, end = start;
        while (end < size && end - start < PACKAGE_TEXT && data[end] != 0)
            ++end;
        std::string text(reinterpret_cast<const char*>(data + start), end - start);
        const std::string::size_type first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            return std::string();
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    return std::string();
}

uint32_t flashController(Context& c)
{
    if (c.call.dataSize == 0 || !c.call.data)
        return RC_BAD_BUFFER;
    c.call.digest = digestOf(c.call.data, c.call.dataSize);
    const std::string version = packageVersionIn(c.call.data, c.call.dataSize);
    if (!version.empty()) {
        json state = readFlashState();
        state[libraryName()][flashStateKey(c.call.ctrlId)] = version;
        writeFlashState(state);
    }
    return RC_OK;
}

const RegisterCommand r13(1, 3, flashController, Needs::Controller);

}  // namespace

std::string packageVersionAfterFlash(uint32_t ctrlId, const std::string& described)
{
    const json state = readFlashState();
    auto lib = state.find(libraryName());
    if (lib == state.end() || !lib->is_object())
        return described;
    return textOr(*lib, flashStateKey(ctrlId).c_str(), described);
}

}  // namespace sim
