// Opens the copy session of the client and empties its queue.
#include "repository/secureTelmo.h"

#include "repository/TelmoLog.h"

bool secureTelmo::StartCopyFile()
{
    return guarded(TELMO_SITE, false, [&] {
        if (m_copyState != 0) {
            storeErr(VRIM_EWRONGORDER);
            TELMO_LOG("l_state != 0");
            return false;
        }
        m_copyEntries.clear();
        m_entryOrder = 1;
        m_firstPayloadAdded = 0;
        m_copyState = 1;
        return true;
    });
}
