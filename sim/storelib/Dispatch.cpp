// What every entry does with a record: decodes it, applies injected faults,
// dispatches to the registered command handler and journals the call.
#include "sim/storelib/Faults.h"
#include "sim/storelib/Journal.h"
#include "sim/storelib/SimCore.h"

#include <cstring>

namespace sim {
namespace {

Call decode(const uint8_t* r)
{
    Call call;
    call.cmdType = r[rec::CMD_TYPE];
    call.cmd = r[rec::CMD];
    call.ctrlId = readLE32(r + rec::CTRL_ID);
    call.deviceId = readLE16(r + rec::DEVICE_ID);
    call.byte16 = r[rec::PARAM];
    std::memcpy(call.ref, r + rec::DEVICE_ID, sizeof call.ref);
    call.dataSize = readLE32(r + rec::DATA_SIZE);
    std::memcpy(&call.data, r + rec::P_DATA, sizeof call.data);
    return call;
}

uint32_t dispatch(Call& call)
{
    // The pass-through command matches its faults by CDB opcode and page.
    const bool passThrough = call.cmdType == 6 && call.cmd == 0;
    if (!passThrough) {
        FaultAction fault = takeFault(FaultQuery{call, -1, -1});
        if (fault.hasResult)
            return fault.result;
    }
    CommandHandler handler = nullptr;
    Needs needs = Needs::Nothing;
    if (!findCommand(call.cmdType, call.cmd, handler, needs))
        return RC_INVALID_COMMAND;
    Context context{call, nullptr, nullptr};
    if (needs != Needs::Nothing) {
        context.controller = Description::instance().controller(call.ctrlId);
        if (!context.controller)
            return RC_INVALID_CTRL;
    }
    if (needs == Needs::Device) {
        context.device = Description::instance().device(call.ctrlId, call.deviceId);
        if (!context.device)
            return RC_INVALID_DEVICE;
    }
    return handler(context);
}

}  // namespace

uint32_t processRecord(void* record)
{
    if (!record)
        return RC_BAD_BUFFER;
    Call call = decode(static_cast<const uint8_t*>(record));
    uint32_t result = dispatch(call);
    journal(call, result);
    return result;
}

}  // namespace sim

