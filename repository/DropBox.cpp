// The drop box: a temporary dynamic partition. Not in place yet; creation
// is refused, so no drop box is ever left behind.
#include "secureTelmo.h"

#include "TelmoLog.h"

bool secureTelmo::CreateDropBox(const char*, uint32_t, uint32_t& granted)
{
    granted = 0;
    TELMO_LOG("CreateDropBox: not available");
    storeErr(VRIM_DYNPARTERR);
    return false;
}

bool secureTelmo::DeleteDropBox() { return true; }
