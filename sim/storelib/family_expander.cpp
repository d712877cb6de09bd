// The expander family's download: WRITE BUFFER in data mode (mode 2) to a
// device listed with an expander's type (0x0F, 0x2A or 0x7F). The drive
// family's file answers WRITE BUFFER; this file follows each answered
// transfer to an expander and keeps a journal per buffer id, so a test sees
// the firmware and the manufacturing image apart.
//
// Expander journal (./storelib-sim.expanders, env STORELIB_SIM_EXPANDERS),
// one line per transfer the expander received:
//   lib=<file> ctrl=0x<hex> dev=0x<hex> xwb mode=<n> buffer=<n> offset=<n> length=<n> digest=<hex> image=<hex> scsi=<n>
// digest is the FNV-1a 64 of the transfer, image that of every byte this
// buffer received since its last transfer at offset 0. A transfer a fault
// turned away never reached the expander and has no line.
#include "DeviceData.h"
#include "ScsiTargets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim {
namespace {

const uint8_t WRITE_BUFFER_DATA_MODE = 2;

uint32_t readBE24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]; }

bool isExpander(const json& device)
{
    const uint32_t type = numberOr(device, "scsiDevType", 0);
    return type == 0x0F || type == 0x2A || type == 0x7F;
}

void expanderJournal(const std::string& line)
{
    const char* path = std::getenv("STORELIB_SIM_EXPANDERS");
    FILE* f = std::fopen(path && *path ? path : "./storelib-sim.expanders", "a");
    if (!f)
        return;
    std::fprintf(f, "lib=%s %s\n", SIM_LIBRARY_NAME, line.c_str());
    std::fclose(f);
}

void followWriteBuffer(const ScsiRequest& r, const ScsiReply& reply)
{
    if (!isExpander(r.device) || r.cdbLength < 10)
        return;
    const uint8_t mode = r.cdb[1] & 0x1F;
    const uint8_t buffer = r.cdb[2];
    const uint32_t offset = readBE24(r.cdb + 3);
    const uint32_t length = std::min(readBE24(r.cdb + 6), r.dataLength);
    json& device = mutableOf(r.device);
    json& state = device["sim.expanderImages"];
    const std::string key = std::to_string(buffer);
    uint64_t image = offset == 0 || !state.contains(key) ? FNV_OFFSET : state[key].get<uint64_t>();
    if (reply.status == 0) {
        image = fnv1a(image, r.data, length);
        state[key] = image;
    }
    char line[320];
    std::snprintf(line, sizeof line,
                  "ctrl=0x%x dev=0x%x xwb mode=%u buffer=%u offset=%u length=%u digest=%016llx image=%016llx scsi=%u",
                  numberOr(r.controller, "id", 0), numberOr(r.device, "id", 0), mode, buffer, offset, length,
                  static_cast<unsigned long long>(fnv1a(FNV_OFFSET, r.data, length)),
                  static_cast<unsigned long long>(image), reply.status);
    expanderJournal(line);
    // An expander given a new revision reports it once it took data.
    const json& expander = member(r.device, "expander");
    auto revision = expander.find("newRevision");
    if (reply.status == 0 && mode == WRITE_BUFFER_DATA_MODE && revision != expander.end() && revision->is_string())
        device["inquiry"]["revision"] = *revision;
}

const ObserveScsi wb(0x3B, followWriteBuffer);

}  // namespace
}  // namespace sim
