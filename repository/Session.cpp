// Repository session, controller queries, power-cycle staging and the
// controller cold reset.
#include "repository/secureTelmo.h"

#include "repository/IPMITransport.h"
#include "repository/TelmoLog.h"

namespace {

// Answer byte of the type query and the repository it stands for.
etelmoSupport typeFromAnswer(uint8_t answer)
{
    // The answer byte cannot be cast to the enum, whose values lie one higher: answer 0 is
    // fullTelmoPresent (1), answer 2 is Liter (3). An answer outside 0 to 2 counts as no
    // repository.
    switch (answer) {
    case 0:
        return fullTelmoPresent;
    case 1:
        return TelmoLite;
    case 2:
        return Liter;
    default:
        return noTelmoPresent;
    }
}

} // namespace

// Asking has a side effect: an inactive session stores VRIM_NOTELMOSESS. A caller for whom
// "inactive" is the good case has to overwrite that code, as BeginTelmoSession does.
bool secureTelmo::IsSessionActive()
{
    try {
        if (m_session.active)
            return true;
        storeErr(VRIM_NOTELMOSESS);
        return false;
    } catch (...) {
        storeErr(VRIM_INTERROR);
        return false;
    }
}

bool secureTelmo::BeginTelmoSession(uint16_t timeoutSeconds)
{
    return guarded(TELMO_SITE, {"BeginTelmoSession failed"}, false, [&] {
        if (IsSessionActive()) {
            TELMO_LOG("Session is already active");
            storeErr(VRIM_SESSIONACTIVE);
            TELMO_LOG("BeginTelmoSession failed");
            return false;
        }
        // Replaces the VRIM_NOTELMOSESS that the check above has just stored, so a successful
        // start does not leave an error behind.
        storeErr(VRIM_OK_CODE);
        IPMIReqBuf.clear();
        IPMIReqBuf.setDataU16(4, timeoutSeconds);
        if (IPMIRequest(SUB_BEGIN_SESSION, IPMIReqBuf, BEGINTELMOSESS_REQLEN, BEGINTELMOSESS_RSPLEN) != 0) {
            TELMO_LOG("Error starting session");
            storeErr(VRIM_GETSESSFAIL);
            TELMO_LOG("BeginTelmoSession failed");
            return false;
        }
        TELMO_LOG("Session started successfully");
        // Set only after the controller has accepted the request, so a failed start leaves the
        // client without an active session and can be repeated.
        m_session.active = 1;
        return true;
    });
}

bool secureTelmo::EndTelmoSession()
{
    return guarded(TELMO_SITE, {"EndTelmoSession failed"}, false, [&] {
        IPMIReqBuf.clear();
        if (!IsSessionActive()) {
            TELMO_LOG("No Active Session Found");
            storeErr(VRIM_NOTELMOSESS);
            TELMO_LOG("EndTelmoSession failed");
            return false;
        }
        IPMIReqBuf.setDataU16(3, m_session.handle);
        if (IPMIRequest(SUB_END_SESSION, IPMIReqBuf, ENDTELMOSESS_REQLEN, ENDTELMOSESS_RSPLEN) != 0) {
            TELMO_LOG("EndTelmoSession failed");
            storeErr(VRIM_ENDSESSERR);
            TELMO_LOG("EndTelmoSession failed");
            return false;
        }
        // Reached only when the controller has ended the session. After a failed request this
        // method leaves the active flag set, so a later call still passes the check above and can
        // send the end request again.
        m_session.active = 0;
        clearSession();
        TELMO_LOG("EndTelmoSession succeeded");
        return true;
    });
}

int secureTelmo::GetTelmoType()
{
    return guarded(TELMO_SITE, noTelmoPresent, [&] {
        IPMIReqBuf.clear();
        if (OEMIPMIRequest(TELMO_GET_TYPE_CMD, 0, IPMIReqBuf, GETTELMOTYPE_REQLEN, GETTELMOTYPE_RSPLEN) != 0) {
            TELMO_LOG("There is no telmo present on this system.");
            storeErr(VRIM_NOTELMOPRESENT);
            return noTelmoPresent;
        }
        // The answer arrives in the buffer that carried the request. Data byte 2 is the completion
        // code, so the type is in byte 3 and must be read before the buffer is cleared for another
        // request.
        const etelmoSupport type = typeFromAnswer(IPMIReqBuf.data()[3]);
        storeErr(VRIM_OK_CODE);
        return type;
    });
}

// False has two meanings, told apart by the stored error: VRIM_GTASFAILED when the request failed,
// VRIM_OK_CODE when the controller answered with a state other than 0. Only an answer updates
// m_accessState; a failed request leaves its earlier value.
bool secureTelmo::IsTelmoEnabled()
{
    return guarded(TELMO_SITE, false, [&] {
        IPMIReqBuf.clear();
        if (OEMIPMIRequest(TELMO_GET_ACCESS_STATE_CMD, 0, IPMIReqBuf, GETTELMOACCESSSTATE_REQLEN,
                           GETTELMOACCESSSTATE_RSPLEN) != 0) {
            TELMO_LOG("The getTelmoAccessState IPMI command failed.");
            storeErr(VRIM_GTASFAILED);
            return false;
        }
        m_accessState = IPMIReqBuf.data()[3];
        storeErr(VRIM_OK_CODE);
        return m_accessState == 0;
    });
}

// Returns 0 or -1 instead of a bool, and leaves the stored error code to setStateFlag.
int secureTelmo::regPowerCycle()
{
    if (setStateFlag(5) == 0) {
        TELMO_LOG("Setting the PQF flag succeeded");
        return 0;
    }
    TELMO_LOG("Setting the PQF flag failed");
    return -1;
}

// Works on a block of its own, so the client's request buffer stays untouched and no session is
// needed. The library call reports success as non-zero, which is turned round here: 0 means the
// call went through, 1 that it failed. The completion code in the block is not examined.
int rstQorva()
{
    IPMIBlock block;
    block.clear();
    block.data()[0] = APP_NETFUN_LUN;
    block.data()[1] = 0x02; // cold reset
    frameHeader(block, 2, 0);
    if (callIPMILibrary(block) != 0)
        return 0;
    TELMO_LOG("WXIPMCommand ERROR\n");
    return 1;
}
