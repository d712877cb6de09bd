// Transfers the queued entries through the drop box, which is not in place
// yet: nothing is transferred and the copy session closes.
#include "secureTelmo.h"

#include "TelmoLog.h"

bool secureTelmo::CompleteCopyFile()
{
    m_copyState = 0;
    TELMO_LOG("CompleteCopyFile: drop box not available");
    storeErr(VRIM_NODYNPRESENT);
    return false;
}
