// The drive family's commands: WRITE BUFFER downloads to drives, and the
// RAID library's patrol-read, logical-drive and progress commands that the
// drive prerequisites read. What changes (patrol-read mode and state, a
// drive's revision after a download) is kept in the loaded description, so
// later answers of the same library see it.
//
// Downloads and patrol-read property writes also go to the drive journal
// (./storelib-sim.drives, env STORELIB_SIM_DRIVES), one line each:
//   lib=<file> ctrl=0x<hex> dev=0x<hex> wb mode=<n> buffer=<n> offset=<n> length=<n> digest=<hex> image=<hex>
//   lib=<file> ctrl=0x<hex> setpr opMode=<n> ref=<hex>
// digest is the FNV-1a 64 of the transfer, image that of every byte the
// device received since the last transfer at offset 0.
#include "sim/storelib/DeviceData.h"
#include "sim/storelib/FlashState.h"
#include "sim/storelib/Journal.h"
#include "sim/storelib/WriteBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sim {
namespace {

const uint32_t RC_NO_LD_OF_PD = 0x8019;
const size_t CTRL_PROP_SIZE = 64, LD_LIST_SIZE = 1032, LD_LIST_MAX = 64, LD_ENTRY = 16, PR_STATUS_SIZE = 16,
             PR_PROPS_SIZE = 208, PD_PROGRESS_SIZE = 32, LD_OF_PD_SIZE = 68, LD_OF_PD_MAX = 64, LD_INFO_SIZE = 384,
             LD_INFO_RECON = 302, LD_PROGRESS_SIZE = 36;

// The stand-in's own state lives in its loaded description.

void driveJournal(const std::string& line) { appendJournalLine("STORELIB_SIM_DRIVES", "./storelib-sim.drives", line); }

// ---- WRITE BUFFER -----------------------------------------------------------

// Every transfer taken, to any device, is a drive journal line.
void followWriteBuffer(const ScsiRequest& r, const WriteBufferTransfer& t, const ScsiReply& reply)
{
    if (reply.status != 0)
        return;
    json& device = mutableOf(r.device);
    json& state = device["sim.download"];
    uint64_t image = t.offset == 0 || !state.contains("image") ? FNV_OFFSET : state["image"].get<uint64_t>();
    image = fnv1a(image, t.data, t.length);
    state["image"] = image;
    char line[256];
    std::snprintf(line, sizeof line,
                  "ctrl=0x%x dev=0x%x wb mode=%u buffer=%u offset=%u length=%u digest=%016llx image=%016llx",
                  numberOr(r.controller, "id", 0), numberOr(r.device, "id", 0), t.mode, t.bufferId, t.offset,
                  t.length, static_cast<unsigned long long>(t.digest()), static_cast<unsigned long long>(image));
    driveJournal(line);
    // A drive that was given a new revision reports it once it took firmware.
    const json& download = member(r.device, "download");
    auto revision = download.find("newRevision");
    if (t.mode == 5 && revision != download.end() && revision->is_string()) {
        device["inquiry"]["revision"] = *revision;
        recordDriveRevision(numberOr(r.controller, "id", 0), numberOr(r.device, "id", 0), *revision);
    }
}

const ObserveWriteBuffer wb(followWriteBuffer);

// A result script: the object's "results" member maps "<type>,<cmd>" to a
// list of result codes the command answers with, one per call, in order;
// once the list is used up the command answers normally.
uint32_t scripted(const json& object, const Call& call)
{
    auto results = object.find("results");
    if (results == object.end() || !results->is_object())
        return RC_OK;
    const std::string key = std::to_string(call.cmdType) + "," + std::to_string(call.cmd);
    auto list = results->find(key);
    if (list == results->end() || !list->is_array() || list->empty())
        return RC_OK;
    json& script = mutableOf(*list);
    const uint32_t code = number(script.front());
    script.erase(script.begin());
    return code;
}

// ---- controller commands ----------------------------------------------------

json& patrolRead(const json& controller) { return mutableOf(controller)["patrolRead"]; }

uint32_t ctrlProperties(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    uint8_t prop[CTRL_PROP_SIZE] = {};
    const json& p = member(*c.controller, "ctrlProp");
    writeLE16(prop, static_cast<uint16_t>(numberOr(p, "seqNum", 0)));
    applySet(p, prop, sizeof prop);
    return deliver(c.call, prop, sizeof prop);
}

uint32_t ldList(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    uint8_t list[LD_LIST_SIZE] = {};
    auto lds = c.controller->find("logicalDrives");
    uint32_t n = 0;
    if (lds != c.controller->end() && lds->is_array()) {
        for (const json& ld : *lds) {
            if (n == LD_LIST_MAX)
                break;
            uint8_t* entry = list + 8 + LD_ENTRY * n++;
            writeLE32(entry, numberOr(ld, "targetId", 0));
            entry[4] = static_cast<uint8_t>(numberOr(ld, "state", 3));
        }
    }
    writeLE32(list, numberOr(*c.controller, "ldCountOverride", n));
    return deliver(c.call, list, sizeof list);
}

uint32_t prStatus(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    uint8_t status[PR_STATUS_SIZE] = {};
    status[4] = static_cast<uint8_t>(numberOr(patrolRead(*c.controller), "state", 0));
    return deliver(c.call, status, sizeof status);
}

uint32_t prProperties(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    uint8_t props[PR_PROPS_SIZE] = {};
    const json& pr = patrolRead(*c.controller);
    applySet(pr, props, sizeof props);
    props[0] = static_cast<uint8_t>(numberOr(pr, "opMode", 0));
    return deliver(c.call, props, sizeof props);
}

uint32_t setPrProperties(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    if (!c.call.data || c.call.dataSize < PR_PROPS_SIZE)
        return RC_BAD_BUFFER;
    patrolRead(*c.controller)["opMode"] = c.call.data[0];
    char line[128];
    std::snprintf(line, sizeof line, "ctrl=0x%x setpr opMode=%u ref=%s", numberOr(*c.controller, "id", 0),
                  c.call.data[0], toHex(c.call.ref, sizeof c.call.ref).c_str());
    driveJournal(line);
    return RC_OK;
}

uint32_t startPr(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    patrolRead(*c.controller)["state"] = 2;
    return RC_OK;
}

uint32_t stopPr(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    patrolRead(*c.controller)["state"] = 0;
    return RC_OK;
}

// ---- drive and logical-drive commands ---------------------------------------

uint32_t pdProgress(Context& c)
{
    if (uint32_t rc = scripted(*c.device, c.call))
        return rc;
    uint8_t progress[PD_PROGRESS_SIZE] = {};
    writeLE32(progress, numberOr(member(*c.device, "pdProgress"), "active", 0));
    return deliver(c.call, progress, sizeof progress);
}

uint32_t ldOfPd(Context& c)
{
    if (uint32_t rc = scripted(*c.device, c.call))
        return rc;
    auto lds = c.device->find("logicalDrives");
    if (lds == c.device->end() || !lds->is_array() || lds->empty())
        return RC_NO_LD_OF_PD;
    uint8_t answer[LD_OF_PD_SIZE] = {};
    uint32_t n = 0;
    for (const json& t : *lds)
        if (n < LD_OF_PD_MAX)
            answer[4 + n++] = static_cast<uint8_t>(number(t));
    writeLE32(answer, numberOr(*c.device, "ldOfPdCountOverride", n));
    return deliver(c.call, answer, sizeof answer);
}

// The controller's logical drive the reference's target id (byte 2) names.
const json* logicalDrive(const Context& c)
{
    auto lds = c.controller->find("logicalDrives");
    if (lds == c.controller->end() || !lds->is_array())
        return nullptr;
    for (const json& ld : *lds)
        if (numberOr(ld, "targetId", 0) == c.call.ref[2])
            return &ld;
    return nullptr;
}

uint32_t ldInfo(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    const json* ld = logicalDrive(c);
    if (!ld)
        return RC_INVALID_DEVICE;
    uint8_t info[LD_INFO_SIZE] = {};
    info[LD_INFO_RECON] = static_cast<uint8_t>(numberOr(*ld, "reconstructActive", 0));
    return deliver(c.call, info, sizeof info);
}

uint32_t ldProgress(Context& c)
{
    if (uint32_t rc = scripted(*c.controller, c.call))
        return rc;
    const json* ld = logicalDrive(c);
    if (!ld)
        return RC_INVALID_DEVICE;
    uint8_t progress[LD_PROGRESS_SIZE] = {};
    writeLE32(progress, numberOr(*ld, "progress", 0));
    return deliver(c.call, progress, sizeof progress);
}

const RegisterCommand r11(1, 1, ctrlProperties, Needs::Controller);
const RegisterCommand r113(1, 13, ldList, Needs::Controller);
const RegisterCommand r114(1, 14, prStatus, Needs::Controller);
const RegisterCommand r115(1, 15, prProperties, Needs::Controller);
const RegisterCommand r116(1, 16, setPrProperties, Needs::Controller);
const RegisterCommand r117(1, 17, startPr, Needs::Controller);
const RegisterCommand r118(1, 18, stopPr, Needs::Controller);
const RegisterCommand r27(2, 7, pdProgress, Needs::Device);
const RegisterCommand r216(2, 16, ldOfPd, Needs::Device);
const RegisterCommand r30(3, 0, ldInfo, Needs::Controller);
const RegisterCommand r38(3, 8, ldProgress, Needs::Controller);

}  // namespace
}  // namespace sim
