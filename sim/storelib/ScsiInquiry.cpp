// INQUIRY: standard data and the VPD pages 00 (supported pages), 83 (device
// identification, target port id at bytes 20..27) and DC (vendor page with
// the component id at bytes 84..91).
#include "sim/storelib/DeviceData.h"
#include "sim/storelib/ScsiTargets.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace sim {
namespace {

const size_t VPD83_SIZE = 28, VPD83_NAA = 8, VPD83_TPI = 20, VPDDC_SIZE = 286, VPDDC_COMPONENT = 84;

void putBE64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
}

// Used for ids that need all 64 bits, where number() keeps only 32. Text is read with base 0, so a
// "0x" prefix means hex; a missing key or a value of another type gives 0.
uint64_t number64(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_string())
        return std::strtoull(it->get<std::string>().c_str(), nullptr, 0);
    return it->is_number() ? it->get<uint64_t>() : 0;
}

// Builds VPD page 00. An explicit "pages" array is taken as it stands; otherwise the list follows
// from the described pages, so "83" and "dc" together give 00 83 DC with a length byte of 3, seven
// bytes in all.
std::vector<uint8_t> supportedPages(const json& device, uint8_t type)
{
    const json& vpd = member(device, "vpd");
    std::vector<uint8_t> pages;
    const json& list = member(vpd, "00");
    auto explicitPages = list.find("pages");
    if (explicitPages != list.end() && explicitPages->is_array()) {
        for (const json& p : *explicitPages)
            pages.push_back(static_cast<uint8_t>(number(p)));
    } else {
        pages.push_back(0x00);
        if (vpd.contains("83"))
            pages.push_back(0x83);
        if (vpd.contains("dc"))
            pages.push_back(0xDC);
    }
    std::vector<uint8_t> page(4 + pages.size(), 0);
    page[0] = type;
    page[3] = static_cast<uint8_t>(pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        page[4 + i] = pages[i];
    // Can overwrite bytes but not lengthen the page, whose size is fixed by now.
    applySet(list, page.data(), page.size());
    return page;
}

ScsiReply inquiry(const ScsiRequest& r)
{
    if (r.cdbLength < 6)
        return checkCondition(0x05, 0x24);
    const size_t allocation = static_cast<size_t>(r.cdb[3]) << 8 | r.cdb[4];
    uint8_t standard[INQUIRY_SIZE];
    // Built even for a VPD request, because the pages repeat the device type from byte 0 of the
    // standard data.
    buildStandardInquiry(r.device, standard);
    const uint8_t type = standard[0];
    if (!(r.cdb[1] & 0x01)) {
        answer(r, standard, sizeof standard, allocation);
        return ScsiReply();
    }
    const json& vpd = member(r.device, "vpd");
    const uint8_t code = r.cdb[2];
    if (code == 0x00) {
        std::vector<uint8_t> page = supportedPages(r.device, type);
        answer(r, page.data(), page.size(), allocation);
        return ScsiReply();
    }
    if (code == 0x83 && vpd.contains("83")) {
        const json& p = member(vpd, "83");
        // The length of 24 covers two designators of 12 bytes, each a four-byte header and an
        // eight-byte id: the one at 4 for the logical unit, the one at 16 for the target port.
        uint8_t page[VPD83_SIZE] = {type, 0x83, 0x00, VPD83_SIZE - 4, 0x01, 0x03, 0x00, 0x08};
        putBE64(page + VPD83_NAA, number64(p, "naa"));
        page[16] = 0x61;
        page[17] = 0x93;
        page[19] = 0x08;
        putBE64(page + VPD83_TPI, number64(p, "tpi"));
        // Runs last so that a described "set" overrides the bytes derived above.
        applySet(p, page, sizeof page);
        answer(r, page, sizeof page, allocation);
        return ScsiReply();
    }
    if (code == 0xDC && vpd.contains("dc")) {
        const json& p = member(vpd, "dc");
        uint8_t page[VPDDC_SIZE] = {};
        page[0] = type;
        page[1] = 0xDC;
        writeBE16(page + 2, VPDDC_SIZE - 4);
        putText(page + VPDDC_COMPONENT, 8, textOr(p, "componentId"), ' ');
        applySet(p, page, sizeof page);
        answer(r, page, sizeof page, allocation);
        return ScsiReply();
    }
    // Illegal request, invalid field in CDB. Page 83 or DC also ends here when the description has
    // no object for it, even if its "pages" list names it.
    return checkCondition(0x05, 0x24);
}

const RegisterScsi reg(0x12, inquiry);

}  // namespace
}  // namespace sim
