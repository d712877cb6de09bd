// The expander family's download: WRITE BUFFER in data mode (mode 2) to a
// device listed with an expander's type (0x0F, 0x2A or 0x7F). WRITE BUFFER
// is answered in WriteBuffer.cpp; this file follows each answered transfer
// to an expander and keeps a journal per buffer id, so a test sees the
// firmware and the manufacturing image apart.
//
// Expander journal (./storelib-sim.expanders, env STORELIB_SIM_EXPANDERS),
// one line per transfer the expander received:
//   lib=<file> ctrl=0x<hex> dev=0x<hex> xwb mode=<n> buffer=<n> offset=<n> length=<n> digest=<hex> image=<hex> scsi=<n>
// digest is the FNV-1a 64 of the transfer, image that of every byte this
// buffer received since its last transfer at offset 0. A transfer a fault
// turned away never reached the expander and has no line.
#include "sim/storelib/DeviceData.h"
#include "sim/storelib/Journal.h"
#include "sim/storelib/WriteBuffer.h"

#include <cstdio>
#include <string>

namespace sim {
namespace {

const uint8_t WRITE_BUFFER_DATA_MODE = 2;

bool isExpander(const json& device)
{
    const uint32_t type = numberOr(device, "scsiDevType", 0);
    return type == 0x0F || type == 0x2A || type == 0x7F;
}

void followWriteBuffer(const ScsiRequest& r, const WriteBufferTransfer& t, const ScsiReply& reply)
{
    if (!isExpander(r.device))
        return;
    json& device = mutableOf(r.device);
    json& state = device["sim.expanderImages"];
    const std::string key = std::to_string(t.bufferId);
    uint64_t image = t.offset == 0 || !state.contains(key) ? FNV_OFFSET : state[key].get<uint64_t>();
    if (reply.status == 0) {
        image = fnv1a(image, t.data, t.length);
        state[key] = image;
    }
    char line[320];
    std::snprintf(line, sizeof line,
                  "ctrl=0x%x dev=0x%x xwb mode=%u buffer=%u offset=%u length=%u digest=%016llx image=%016llx scsi=%u",
                  numberOr(r.controller, "id", 0), numberOr(r.device, "id", 0), t.mode, t.bufferId, t.offset,
                  t.length, static_cast<unsigned long long>(t.digest()), static_cast<unsigned long long>(image),
                  reply.status);
    appendJournalLine("STORELIB_SIM_EXPANDERS", "./storelib-sim.expanders", line);
    // An expander given a new revision reports it once it took data.
    const json& expander = member(r.device, "expander");
    auto revision = expander.find("newRevision");
    if (reply.status == 0 && t.mode == WRITE_BUFFER_DATA_MODE && revision != expander.end() && revision->is_string())
        device["inquiry"]["revision"] = *revision;
}

const ObserveWriteBuffer wb(followWriteBuffer);

}  // namespace
}  // namespace sim
