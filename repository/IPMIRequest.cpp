// The OEM request transport: framing, driver status and completion code,
// the repository request with its handle refresh and status poll.
#include "repository/IPMITransport.h"
#include "repository/secureTelmo.h"

#include "repository/TelmoLog.h"

#include <cstdio>
#include <string>

namespace {

// The rows of c_CompletionCodes must stay in code order from 0: completionText searches them, but
// newIPMIRequest uses the code as the index.
struct CompletionText {
    uint8_t code;
    const char* text;
};

// Codes 0 to 8 are the request's result as they stand.
const CompletionText c_CompletionCodes[] = {
    {TELMO_SUCCESS, "QORVA returned SUCCESS\n"},
    {TELMO_FAILURE, "QORVA returned FAILURE\n"},
    {TELMO_PENDING, "QORVA returned PENDING\n"},
    {TELMO_INVALID, "QORVA returned INVALID\n"},
    {TELMO_OVERFLOW, "QORVA returned OVERFLOW\n"},
    {TELMO_DISABLED, "QORVA returned TELMO_DISABLED\n"},
    {TELMO_BMAP_IMAGE_INVALID, "QORVA returned TELMO_BMAP_IMAGE_INVALID\n"},
    {TELMO_SESSION_IN_PROGRESS, "QORVA returned TELMO_SESSION_IN_PROGRESS\n"},
    {TELMO_PARTITIONS_ATTACHED, "QORVA returned TELMO_PARTITIONS_ATTACHED\n"},
};

// Null tells the caller that the code is not in the table and needs handling of its own.
const char* completionText(uint8_t code, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (c_CompletionCodes[i].code == code)
            return c_CompletionCodes[i].text;
    return nullptr;
}

// Decode leaves the result to the completion code in data byte 2; Pending and Failure make
// OEMIPMIRequest return 2 and 1 without reading it.
enum class DriverOutcome { Decode, Pending, Failure };

// Driver statuses that leave the request pending without a completion code.
DriverOutcome sortDriverStatus(int32_t status)
{
    // Statuses outside -1 to 22 do not fail the request by themselves. So 23 is decoded, 3 is
    // pending, and 5 and -1 fail through the default case.
    if (status < -1 || status > 22)
        return DriverOutcome::Decode;
    switch (status) {
    case 0:
    case 16:
    case 20:
        return DriverOutcome::Decode;
    case 3:
    case 6:
    case 8:
    case 10:
    case 14:
    case 17:
    case 21:
    case 22:
        return DriverOutcome::Pending;
    default:
        return DriverOutcome::Failure;
    }
}

// Leaves data byte 2 alone: OEMIPMIRequest fills it afterwards, while callers of newIPMIRequest
// must have set it before.
void frame(IPMIBlock& block, uint8_t command, uint16_t requestLength, uint16_t responseLength)
{
    block.data()[0] = TELMO_NETFUN_LUN;
    block.data()[1] = command;
    frameHeader(block, requestLength, responseLength);
}

std::string hex2(unsigned value)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

} // namespace

void frameHeader(IPMIBlock& block, uint16_t requestLength, uint16_t responseLength)
{
    block.setU32(ipmiblock::RequestType, ipmiblock::RequestTypeValue);
    block.bytes[ipmiblock::SlaveAddress] = ipmiblock::ControllerAddress;
    block.bytes[ipmiblock::AfterAddress] = 0;
    block.setU32(ipmiblock::RequestLength, requestLength);
    block.setU32(ipmiblock::ResponseLength, responseLength);
}

// Data byte 2 carries the subcommand out and the completion code back, so a block must be filled
// again before it is resent. The driver status is sorted before that byte is read. Returns a
// listed code as it stands, 2 while the request is pending and 1 for a failure or an unknown code.
int secureTelmo::OEMIPMIRequest(eOEMIPMIRequestType command, uint8_t subcommand, IPMIBlock& block,
                                uint16_t requestLength, uint16_t responseLength)
{
    frame(block, command, requestLength, responseLength);
    block.data()[2] = subcommand;
    if (callIPMILibrary(block) == 0) {
        TELMO_LOG("WXIPMCommand ERROR\n");
        return 1;
    }
    switch (sortDriverStatus(block.driverStatus())) {
    case DriverOutcome::Pending:
        return 2;
    case DriverOutcome::Failure:
        return 1;
    case DriverOutcome::Decode:
        break;
    }
    const uint8_t code = block.data()[2];
    if (const char* text = completionText(code, sizeof c_CompletionCodes / sizeof c_CompletionCodes[0])) {
        TELMO_LOG(text);
        return code;
    }
    if (code == TELMO_INPROCESS) {
        TELMO_LOG("QORVA is processing\n");
        // IPMIRequest decides on polling by this byte and not by the return value, so the
        // in-process code is rewritten to the pending one.
        block.data()[2] = TELMO_PENDING;
        cm_sleep(2);
        return 2;
    }
    // Creation and hand-over answer with codes of their own while they run.
    if (subcommand == SUB_CREATE_DYNPART || subcommand == SUB_HASH) {
        block.data()[2] = TELMO_PENDING;
        return 2;
    }
    return 1;
}

// With BenchFlag at 1 the code read below is whatever the caller left in data byte 2. Codes above
// TELMO_OVERFLOW become 1, which also keeps the table index in range.
int newIPMIRequest(IPMIBlock& block, uint16_t requestLength, uint16_t responseLength)
{
    frame(block, TELMO_IPMI_OEM_CMD, requestLength, responseLength);
    if (BenchFlag != 1 && callIPMILibrary(block) == 0) {
        TELMO_LOG("WXIPMCommand ERROR\n");
        return 1;
    }
    const uint8_t code = block.data()[2];
    if (code <= TELMO_OVERFLOW) {
        TELMO_LOG(c_CompletionCodes[code].text);
        return code;
    }
    return 1;
}

// Sends the request and, if data byte 2 then says pending, waits for it through
// PollTelmoCmdComplete. The result becomes the final status only when the poll succeeds; otherwise
// the first result stands.
uint8_t secureTelmo::IPMIRequest(uint8_t subcommand, IPMIBlock& block, uint16_t requestLength,
                                 uint16_t responseLength)
{
    int result = OEMIPMIRequest(TELMO_IPMI_OEM_CMD, subcommand, block, requestLength, responseLength);
    if (result == 0) {
        // The handle is in data bytes 3 and 4, low byte first: 0x34, 0x12 gives 0x1234. Zero means
        // no new handle, and the session keeps its present one.
        const uint16_t handle = block.dataU16(3);
        if (handle != 0) {
            m_session.handle = handle;
            if (telmolog::isOpen())
                TELMO_LOG("New Telmo Handle = " + std::to_string(handle));
        }
    } else if (block.data()[2] == TELMO_PENDING) {
        if (PollTelmoCmdComplete(VRIM_MAXPOLLCNT, subcommand))
            result = block.data()[2];
    }
    if (telmolog::isOpen()) {
        std::string line = " 0x" + hex2(subcommand) + " IPMIReq[";
        // The log stops at the 40 bytes of the data area, even when a longer answer was asked for.
        const uint32_t shown = responseLength < ipmiblock::DataSize ? responseLength : ipmiblock::DataSize;
        for (uint32_t i = 0; i < shown; ++i)
            line += " 0x" + hex2(block.data()[i]);
        TELMO_LOG(line + "]");
    }
    return static_cast<uint8_t>(result);
}

// True only when the last status reported is 0. Without an active session nothing is sent and the
// result is false; running out of polls also gives false.
bool secureTelmo::PollTelmoCmdComplete(int maxPolls, uint8_t subcommand)
{
    if (!IsSessionActive())
        return false;
    // -1 stands for no status received yet, so a loop that breaks off at once cannot pass for
    // success.
    int lastStatus = -1;
    for (int poll = 0; poll < maxPolls; ++poll) {
        cm_sleep(1);
        PollReqBuf.clear();
        PollReqBuf.setDataU16(3, m_session.handle);
        PollReqBuf.data()[5] = subcommand;
        const int result =
            OEMIPMIRequest(TELMO_IPMI_OEM_CMD, SUB_STATUS, PollReqBuf, GETTELMOSTATUS_REQLEN, GETTELMOSTATUS_RSPLEN);
        // Only a result of 1 gives up. Other nonzero results, such as 2 for pending, use up one
        // poll and the loop goes on.
        if (result == 1) {
            TELMO_LOG("GetTELMOStatus Command returned: FAILURE.  Breaking out of Poll Loop");
            break;
        }
        if (result == 0) {
            // Byte 5 held the subcommand in the request; in the answer it is that subcommand's
            // status, whereas byte 2 is the result of the status query itself.
            lastStatus = PollReqBuf.data()[5];
            TELMO_LOG("SubCmdStatus: " + std::to_string(lastStatus));
            // IPMIRequest reads the final status from its own block, so it sees this value when
            // that block is IPMIReqBuf.
            IPMIReqBuf.data()[2] = static_cast<uint8_t>(lastStatus);
            if (lastStatus != TELMO_PENDING)
                break;
        }
    }
    return lastStatus == 0;
}
