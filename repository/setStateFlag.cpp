// The controller's state flag, and the host buffer flush the content
// operations use.
#include "repository/secureTelmo.h"

#include "repository/IPMITransport.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

uint8_t secureTelmo::setStateFlag(uint8_t flag)
{
    // The handle is written from offset 3, then a zero at 5 and the flag at 6; the clear has to
    // come before all three.
    return guarded(TELMO_SITE, 1, [&] {
        IPMIReqBuf.clear();
        IPMIReqBuf.setDataU16(3, m_session.handle);
        IPMIReqBuf.data()[5] = 0;
        IPMIReqBuf.data()[6] = flag;
        if (IPMIRequest(SUB_SET_FLAG, IPMIReqBuf, SETFLAGSTATUS_REQLEN, SETFLAGSTATUS_RSPLEN) != 0) {
            TELMO_LOG("IPMI call for setStateFlag failed.");
            storeErr(VRIM_SETSTATEERROR);
            return 1;
        }
        storeErr(VRIM_OK_CODE);
        return 0;
    });
}

int secureTelmo::syncAll(std::string)
{
    // A sync without operands flushes every file system, so the string argument plays no part.
    m_platform.processes().run({"sync"}, platform::ProcessOptions());
    return 0;
}
