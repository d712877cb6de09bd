/*
 * Executes the pass-through command on the record in the caller's buffer. passThrough checks the
 * lengths, notes header, CDB and outgoing data for the journal, lets a fault decide the outcome,
 * and only then looks up the device and calls the handler for the opcode. Observers run after that
 * with the reply, and status and sense go back into the record. Handlers and observers enter their
 * tables through constructors, so registration has to precede the calls that rely on it.
 */
#include "sim/storelib/ScsiTargets.h"

#include "sim/storelib/Faults.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace sim {
namespace {

// Pass-through record: 64-byte header, data from 64.
const size_t PT_HEADER = 64, PT_TARGET = 0, PT_DIR = 4, PT_STATUS = 10, PT_CDB_LEN = 11, PT_CDB = 12,
             PT_SENSE = 28, PT_SENSE_LEN = 32, PT_DATA_SIZE = 60, CDB_MAX = 16, JOURNAL_DATA_MAX = 256;

// A function-local static is created on first use, so other files can register during static
// initialization, whose order across files is not defined.
std::map<uint8_t, ScsiHandler>& handlers()
{
    static std::map<uint8_t, ScsiHandler> table;
    return table;
}

std::multimap<uint8_t, ScsiObserver>& observers()
{
    static std::multimap<uint8_t, ScsiObserver> table;
    return table;
}

// Fixed-format sense: the additional length of 10 counts bytes 8 to 17, and the rest of the 32
// bytes stays zero.
void putSense(uint8_t* sense, const ScsiReply& reply)
{
    std::memset(sense, 0, PT_SENSE_LEN);
    sense[0] = 0x70;
    sense[2] = reply.senseKey;
    sense[7] = 10;
    sense[12] = reply.asc;
    sense[13] = reply.ascq;
}

uint32_t passThrough(Context& c)
{
    Call& call = c.call;
    call.passThrough = true;
    if (!call.data || call.dataSize < PT_HEADER)
        return RC_BAD_BUFFER;
    uint8_t* pt = call.data;
    // Recorded before the checks below, so that a call they reject still carries its header and
    // CDB.
    call.headerHex = toHex(pt, PT_HEADER);
    const uint8_t cdbLength = pt[PT_CDB_LEN];
    call.cdbHex = toHex(pt + PT_CDB, std::min<size_t>(cdbLength, CDB_MAX));
    const uint32_t dataLength = readLE32(pt + PT_DATA_SIZE);
    if (cdbLength == 0 || cdbLength > CDB_MAX)
        return RC_INVALID_COMMAND;
    // Summed in 64 bits: in 32 bits a length of 0xFFFFFFF0 would wrap to 48 and pass.
    if (PT_HEADER + static_cast<uint64_t>(dataLength) > call.dataSize)
        return RC_BAD_BUFFER;
    const uint8_t direction = pt[PT_DIR];
    uint8_t* data = pt + PT_HEADER;
    // Captured before the handler runs, since an answer overwrites the same area.
    if (direction == 1 || direction == 3)
        call.outHex = toHex(data, std::min<size_t>(dataLength, JOURNAL_DATA_MAX));

    const uint8_t* cdb = pt + PT_CDB;
    // Comes before the lookups, so a fault can decide a call whose controller or device is not
    // described.
    FaultAction fault = takeFault(FaultQuery{call, cdb[0], scsiPage(cdb, cdbLength)});
    if (fault.hasResult)
        return fault.result;
    if (fault.hasStatus) {
        pt[PT_STATUS] = fault.scsiStatus;
        std::memcpy(pt + PT_SENSE, fault.sense, PT_SENSE_LEN);
        call.scsiStatus = fault.scsiStatus;
        return RC_OK;
    }

    const Description& description = Description::instance();
    const json* ctrl = description.controller(call.ctrlId);
    if (!ctrl)
        return RC_INVALID_CTRL;
    const json* device = description.device(call.ctrlId, readLE16(pt + PT_TARGET));
    if (!device)
        return RC_INVALID_DEVICE;

    ScsiRequest request{cdb, cdbLength, direction, data, dataLength, *ctrl, *device};
    auto it = handlers().find(cdb[0]);
    ScsiReply reply = it == handlers().end() ? checkCondition(0x05, 0x20) : it->second(request);
    // Observers also see refused requests, including those whose opcode has no handler.
    auto seen = observers().equal_range(cdb[0]);
    for (auto o = seen.first; o != seen.second; ++o)
        o->second(request, reply);
    pt[PT_STATUS] = reply.status;
    call.scsiStatus = reply.status;
    if (reply.status != 0)
        putSense(pt + PT_SENSE, reply);
    return RC_OK;
}

// Nothing is looked up beforehand because passThrough takes the device id from the record's own
// target field.
const RegisterCommand r60(6, 0, passThrough, Needs::Nothing);

}  // namespace

RegisterScsi::RegisterScsi(uint8_t opcode, ScsiHandler handler) { handlers()[opcode] = handler; }

ObserveScsi::ObserveScsi(uint8_t opcode, ScsiObserver observer) { observers().emplace(opcode, observer); }

ScsiReply checkCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq)
{
    ScsiReply reply;
    reply.status = 2;
    reply.senseKey = senseKey;
    reply.asc = asc;
    reply.ascq = ascq;
    return reply;
}

void answer(const ScsiRequest& request, const uint8_t* bytes, size_t size, size_t allocation)
{
    size_t n = std::min({size, allocation, static_cast<size_t>(request.dataLength)});
    if (n > 0)
        std::memcpy(request.data, bytes, n);
}

int scsiPage(const uint8_t* cdb, uint8_t cdbLength)
{
    switch (cdb[0]) {
    case 0x12: return cdbLength >= 3 && (cdb[1] & 1) ? cdb[2] : -1;
    case 0x1C: return cdbLength >= 3 ? cdb[2] : -1;
    case 0x85: return cdbLength >= 9 ? cdb[8] : -1;
    case 0x3B: return cdbLength >= 3 ? cdb[2] : -1;
    default: return -1;
    }
}

}  // namespace sim
