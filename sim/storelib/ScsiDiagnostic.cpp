// RECEIVE DIAGNOSTIC RESULTS: the pages listed under the device's "diag"
// object. Page 4 (String In) carries the download status at byte 4 and the
// two module versions at bytes 16..19 and 20..23.
#include "sim/storelib/DeviceData.h"
#include "sim/storelib/ScsiTargets.h"
#include "sim/storelib/family_enclosures.h"

#include <string>

namespace sim {
namespace {

const size_t PAGE_SIZE = 128, PAGE_STATUS = 4, PAGE_EMM0 = 16, PAGE_EMM1 = 20;

ScsiReply receiveDiagnostic(const ScsiRequest& r)
{
    if (r.cdbLength < 6 || !(r.cdb[1] & 0x01))
        return checkCondition(0x05, 0x24);
    const json& diag = member(r.device, "diag");
    const std::string code = std::to_string(r.cdb[2]);
    if (!diag.contains(code))
        return checkCondition(0x05, 0x24);
    const json& p = member(diag, code.c_str());
    uint8_t page[PAGE_SIZE] = {};
    page[0] = r.cdb[2];
    writeBE16(page + 2, PAGE_SIZE - 4);
    page[PAGE_STATUS] = static_cast<uint8_t>(numberOr(p, "status", 0));
    if (p.contains("emm0"))
        putText(page + PAGE_EMM0, 4, textOr(p, "emm0"), ' ');
    if (p.contains("emm1"))
        putText(page + PAGE_EMM1, 4, textOr(p, "emm1"), ' ');
    size_t returned = sizeof page;
    shapeEnclosurePage(p, page, sizeof page, returned);
    applySet(p, page, sizeof page);
    const size_t allocation = static_cast<size_t>(r.cdb[3]) << 8 | r.cdb[4];
    answer(r, page, returned, allocation);
    return ScsiReply();
}

const RegisterScsi reg(0x1C, receiveDiagnostic);

}  // namespace
}  // namespace sim
