// ATA PASS-THROUGH (16) carrying READ LOG EXT: the vendor log 0x99 of a SATA
// drive, with the component id at bytes 4..9 of the sector.
#include "sim/storelib/DeviceData.h"
#include "sim/storelib/ScsiTargets.h"

namespace sim {
namespace {

const size_t SECTOR = 512, LOG99_COMPONENT = 4;
const uint8_t ATA_READ_LOG_EXT = 0x2F, LOG_VENDOR = 0x99;

ScsiReply ataPassThrough(const ScsiRequest& r)
{
    if (r.cdbLength != 16 || r.cdb[14] != ATA_READ_LOG_EXT)
        return checkCondition(0x05, 0x24);
    const json& log = member(r.device, "ataLog99");
    if (r.cdb[8] != LOG_VENDOR || !r.device.contains("ataLog99"))
        return checkCondition(0x0B, 0x00);  // the ATA command aborted
    uint8_t sector[SECTOR] = {};
    putText(sector + LOG99_COMPONENT, 6, textOr(log, "componentId"), ' ');
    applySet(log, sector, sizeof sector);
    answer(r, sector, sizeof sector, SECTOR);
    return ScsiReply();
}

const RegisterScsi reg(0x85, ataPassThrough);

}  // namespace
}  // namespace sim
