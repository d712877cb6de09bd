#include "sim/storelib/family_enclosures.h"

#include <cstdlib>

namespace sim {
namespace {

// Backplane group at bytes 4..6, drive-bay group at 7..9: a marker byte, the
// major version, the minor version as two BCD digits. An omitted module
// leaves its group zero (it reports nothing).
const size_t BACKPLANE_GROUP = 4, DRIVE_BAY_GROUP = 7, GROUP_SIZE = 3, PAGE_HEADER = 4, STATUS_BYTE = 4;

uint8_t bcd(unsigned value) { return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10); }

// "M.mm": M a decimal number below 256, mm two decimal digits.
void putGroup(const json& p, const char* key, uint8_t* group)
{
    if (!p.contains(key))
        return;
    const std::string text = textOr(p, key);
    const std::string::size_type dot = text.find('.');
    const unsigned major = static_cast<unsigned>(std::strtoul(text.substr(0, dot).c_str(), nullptr, 10));
    const unsigned minor =
        dot == std::string::npos ? 0 : static_cast<unsigned>(std::strtoul(text.substr(dot + 1).c_str(), nullptr, 10));
    group[0] = 1;
    group[1] = static_cast<uint8_t>(major);
    group[2] = bcd(minor);
}

}  // namespace

void shapeEnclosurePage(const json& p, uint8_t* page, size_t size, size_t& returned)
{
    if (size >= DRIVE_BAY_GROUP + GROUP_SIZE) {
        putGroup(p, "backplane", page + BACKPLANE_GROUP);
        putGroup(p, "driveBay", page + DRIVE_BAY_GROUP);
    }
    // After a WRITE BUFFER 0xF2 the download status follows its script, one
    // value per read; the last one stays.
    auto activation = p.find("sim.activation");
    if (activation != p.end() && activation->is_array() && !activation->empty() && size > STATUS_BYTE) {
        json& script = const_cast<json&>(*activation);
        page[STATUS_BYTE] = static_cast<uint8_t>(number(script.front()));
        if (script.size() > 1)
            script.erase(script.begin());
    }
    if (!p.contains("length"))
        return;
    const size_t length = numberOr(p, "length", static_cast<uint32_t>(size));
    returned = length < size ? length : size;
    if (size >= PAGE_HEADER)
        writeBE16(page + 2, static_cast<uint16_t>(returned > PAGE_HEADER ? returned - PAGE_HEADER : 0));
}

}  // namespace sim
