// Writes change-log records through the drop box, which is not in place
// yet: nothing is written.
#include "secureTelmo.h"

#include "TelmoLog.h"

bool secureTelmo::UpdateTWL(std::string, exmlMode mode, std::string)
{
    if (!IsSessionActive())
        return false;
    if (mode != twl_update_records && mode != twl_update_entire_inventory) {
        storeErr(VRIM_INVTWLREQ);
        return false;
    }
    TELMO_LOG("UpdateTWL: drop box not available");
    storeErr(VRIM_DYNPARTERR);
    return false;
}
