// Queues one payload for the rollback area. Needs the firmware-images
// partition attached, which is not in place yet: nothing is queued.
#include "secureTelmo.h"

#include "TelmoLog.h"

bool secureTelmo::AddNFile(std::string)
{
    TELMO_LOG("AddNFile: firmware-images partition not available");
    storeErr(VRIM_ATTACHPARTFAIL);
    return false;
}
