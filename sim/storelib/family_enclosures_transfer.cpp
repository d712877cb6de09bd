// The enclosure families' firmware transfer: SEND DIAGNOSTIC String Out
// pages (page-4 download pieces, the backplane's download mode with its
// sector pieces, the reset page), REQUEST SENSE, TEST UNIT READY, and the
// WRITE BUFFER downloads of the second external family (answered in
// WriteBuffer.cpp, followed here).
//
// What an enclosure took goes to the enclosure journal
// (./storelib-sim.enclosures, env STORELIB_SIM_ENCLOSURES), one line each:
//   lib=<file> ctrl=0x<hex> dev=0x<hex> string-out type=0x<hex> offset=<n> length=<n> digest=<16 hex>
//   lib=<file> ctrl=0x<hex> dev=0x<hex> enter module=<n>
//   lib=<file> ctrl=0x<hex> dev=0x<hex> sector type=0x<hex> sector=<n> length=<n> digest=<16 hex>
//   lib=<file> ctrl=0x<hex> dev=0x<hex> exit module=<n>
//   lib=<file> ctrl=0x<hex> dev=0x<hex> wb buffer=0x<hex> offset=<n> length=<n> digest=<16 hex>
//   lib=<file> ctrl=0x<hex> dev=0x<hex> reset[ emm0=<v>][ emm1=<v>][ image=<16 hex>]
// digest is the FNV-1a 64 of the piece's bytes; a reset names the versions
// the modules took and the digest of the image they took them from.
#include "sim/storelib/DeviceData.h"
#include "sim/storelib/Journal.h"
#include "sim/storelib/WriteBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sim {
namespace {

// The word the backplane wants in its enter-download-mode page.
const char DOWNLOAD_WORD[] = "FWDL";
const uint8_t STRING_OUT = 4, RESET_CODE = 2;
const size_t HEADER = 28, VERSION_AT = 12, LENGTH_AT = 16, TAVIK_VERSION_AT = 16, SENSE_SIZE = 18;

std::string hex64(uint64_t value)
{
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

uint32_t readBE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
}
uint16_t readBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void enclosureJournal(const ScsiRequest& r, const std::string& text)
{
    char ids[48];
    std::snprintf(ids, sizeof ids, "ctrl=0x%x dev=0x%x ", numberOr(r.controller, "id", 0), numberOr(r.device, "id", 0));
    appendJournalLine("STORELIB_SIM_ENCLOSURES", "./storelib-sim.enclosures", ids + text);
}

std::string pieceText(const char* what, const char* where, uint32_t type, uint32_t position, const uint8_t* bytes,
                      size_t n)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s type=0x%x %s=%u length=%u digest=%s", what, type, where, position,
                  static_cast<unsigned>(n), hex64(fnv1a(FNV_OFFSET, bytes, n)).c_str());
    return text;
}

// The stand-in's state of one enclosure, kept in its loaded description.
json& stateOf(const ScsiRequest& r)
{
    json& state = mutableOf(r.device)["sim.enclosure"];
    if (!state.is_object())
        state = json::object();
    return state;
}
json& page4Of(const ScsiRequest& r) { return mutableOf(r.device)["diag"]["4"]; }
const json& settingsOf(const ScsiRequest& r) { return member(r.device, "enclosure"); }

// A list member of the device's "enclosure" object, or null.
const json* listOf(const ScsiRequest& r, const char* key)
{
    const json& settings = settingsOf(r);
    auto it = settings.find(key);
    return it != settings.end() && it->is_array() ? &*it : nullptr;
}

bool stuck(const ScsiRequest& r, const char* module)
{
    const json* list = listOf(r, "stuck");
    if (!list)
        return false;
    for (const json& m : *list)
        if (m.is_string() && m.get<std::string>() == module)
            return true;
    return false;
}

// An image the enclosure is receiving or holds: a running digest, the next
// offset it expects, its declared size and its version.
void takePiece(json& image, uint32_t offset, const uint8_t* bytes, size_t n, size_t versionAt, bool sizeInHeader)
{
    if (offset == 0)
        image = {{"digest", FNV_OFFSET}, {"next", 0}, {"broken", false}};
    if (!image.is_object() || image.value("next", 0u) != offset) {
        image["broken"] = true;
        return;
    }
    image["digest"] = fnv1a(image["digest"].get<uint64_t>(), bytes, n);
    image["next"] = offset + static_cast<uint32_t>(n);
    if (offset == 0 && n >= versionAt + 4) {
        std::string version(reinterpret_cast<const char*>(bytes + versionAt), 4);
        version.erase(version.find_last_not_of(std::string(" \0", 2)) + 1);
        image["version"] = version;
    }
    if (offset == 0 && sizeInHeader && n >= LENGTH_AT + 4)
        image["size"] = readBE32(bytes + LENGTH_AT) + static_cast<uint64_t>(HEADER);
}

bool complete(const json& image)
{
    if (!image.is_object() || image.value("broken", true) || !image.contains("version"))
        return false;
    return !image.contains("size") || image["size"].get<uint64_t>() == image.value("next", 0u);
}

// The module a download goes to: the first that reports a version for the
// first download (type 0x01, buffer 0x02), the other one for the second.
const char* moduleFor(const ScsiRequest& r, bool first)
{
    const json& page = member(member(r.device, "diag"), "4");
    const bool emm0Reports = !textOr(page, "emm0").empty() && textOr(page, "emm0").find_first_not_of(' ') != std::string::npos;
    if (first)
        return emm0Reports ? "emm0" : "emm1";
    return "emm1";
}

void takeVersion(const ScsiRequest& r, const char* module, const std::string& version, std::string& line)
{
    if (stuck(r, module))
        return;
    page4Of(r)[module] = version;
    line += std::string(" ") + module + "=" + version;
}

// A reset brings every complete download into force.
void reset(const ScsiRequest& r)
{
    json& state = stateOf(r);
    std::string line = "reset";
    std::string digest;
    const struct {
        const char* key;
        bool first;
    } downloads[] = {{"type1", true}, {"type50", false}, {"buffer2", true}};
    for (const auto& d : downloads) {
        json& image = state[d.key];
        if (!complete(image))
            continue;
        takeVersion(r, moduleFor(r, d.first), image["version"].get<std::string>(), line);
        digest = hex64(image["digest"].get<uint64_t>());
        if (std::string(d.key) == "buffer2")
            state["activatable"] = image["version"];
        image = json();
    }
    if (state.value("activated", false) && state.contains("activatable")) {
        takeVersion(r, "emm1", state["activatable"].get<std::string>(), line);
        state["activated"] = false;
    }
    if (!digest.empty())
        line += " image=" + digest;
    enclosureJournal(r, line);
}

void leaveDownloadMode(const ScsiRequest& r, uint8_t module)
{
    const char* key = module == 3 ? "backplane" : "driveBay";
    const json& flashed = member(settingsOf(r), "flashed");
    if (stateOf(r).value("pieces", 0u) > 0 && flashed.contains(key) && !stuck(r, key))
        page4Of(r)[key] = flashed[key];
    stateOf(r)["mode"] = 0;
    stateOf(r)["pieces"] = 0;
    char text[32];
    std::snprintf(text, sizeof text, "exit module=%u", module);
    enclosureJournal(r, text);
}

ScsiReply sendDiagnostic(const ScsiRequest& r)
{
    if (r.cdbLength != 6 || r.direction != 1 || !(r.cdb[1] & 0x10) || r.dataLength < 5 || r.data[0] != STRING_OUT)
        return checkCondition(0x05, 0x24);
    const size_t pageLength = readBE16(r.data + 2);
    if (4 + pageLength > r.dataLength || 4 + pageLength > readBE16(r.cdb + 3))
        return checkCondition(0x05, 0x26);
    const uint8_t code = r.data[4];
    json& state = stateOf(r);
    const uint32_t mode = state.value("mode", 0u);
    if (pageLength == 1 && code == RESET_CODE) {
        reset(r);
        state["mode"] = 0;
        return ScsiReply();
    }
    if (pageLength == 1 && (code == 3 || code == 6)) {
        if (mode != static_cast<uint32_t>(code - 1))
            return checkCondition(0x05, 0x26);
        leaveDownloadMode(r, code);
        return ScsiReply();
    }
    if (pageLength == 5 && (code == 2 || code == 5)) {
        if (std::string(reinterpret_cast<const char*>(r.data + 5), 4) != DOWNLOAD_WORD)
            return checkCondition(0x05, 0x26);
        state["mode"] = code;
        state["pieces"] = 0;
        char text[32];
        std::snprintf(text, sizeof text, "enter module=%u", code);
        enclosureJournal(r, text);
        return ScsiReply();
    }
    if (mode != 0) {
        // In download mode: a 2-byte sector number, then the piece.
        if (pageLength < 3)
            return checkCondition(0x05, 0x26);
        const size_t n = pageLength - 3;
        state["pieces"] = state.value("pieces", 0u) + 1;
        enclosureJournal(r, pieceText("sector", "sector", code, readBE16(r.data + 5), r.data + 7, n));
        return ScsiReply();
    }
    if (pageLength < 5)
        return checkCondition(0x05, 0x26);
    const size_t n = pageLength - 5;
    const uint32_t offset = readBE32(r.data + 5);
    takePiece(state["type" + std::to_string(code)], offset, r.data + 9, n, VERSION_AT, true);
    enclosureJournal(r, pieceText("string-out", "offset", code, offset, r.data + 9, n));
    return ScsiReply();
}

// REQUEST SENSE: a current-error header with nothing to report. Another
// family may answer it instead; the enclosure's own script is applied after
// whichever handler answered.
ScsiReply requestSense(const ScsiRequest& r)
{
    const uint8_t sense[SENSE_SIZE] = {0x70, 0, 0, 0, 0, 0, 0, 10};
    answer(r, sense, sizeof sense, r.cdbLength >= 5 ? r.cdb[4] : 0);
    return ScsiReply();
}

// The device's "enclosure.requestSense" list: the sense data of successive
// REQUEST SENSE commands, one per command.
void scriptedSense(const ScsiRequest& r, const ScsiReply&)
{
    auto settings = r.device.find("enclosure");
    if (settings == r.device.end() || !settings->is_object())
        return;
    auto found = settings->find("requestSense");
    if (found == settings->end() || !found->is_array() || found->empty())
        return;
    json& script = mutableOf(*found);
    const std::string hex = script.front().is_string() ? script.front().get<std::string>() : std::string();
    script.erase(script.begin());
    uint8_t sense[SENSE_SIZE] = {};
    for (size_t b = 0; b < sizeof sense; ++b)
        if (2 * b + 1 < hex.size())
            sense[b] = static_cast<uint8_t>(std::strtoul(hex.substr(2 * b, 2).c_str(), nullptr, 16));
    answer(r, sense, sizeof sense, r.cdbLength >= 5 ? r.cdb[4] : 0);
}

ScsiReply testUnitReady(const ScsiRequest&) { return ScsiReply(); }

// WRITE BUFFER to an enclosure, once taken.
void followWriteBuffer(const ScsiRequest& r, const WriteBufferTransfer& t, const ScsiReply& reply)
{
    if (reply.status != 0 || !r.device.contains("diag"))
        return;
    json& state = stateOf(r);
    if (t.bufferId == 0x02)
        takePiece(state["buffer2"], t.offset, t.data, t.length, TAVIK_VERSION_AT, false);
    if (t.bufferId == 0xF2) {
        state["activated"] = true;
        json& page = page4Of(r);
        const json* activation = listOf(r, "activation");
        page["sim.activation"] = activation && !activation->empty() ? *activation : json::array({7});
    }
    char text[160];
    std::snprintf(text, sizeof text, "wb buffer=0x%x offset=%u length=%u digest=%s", t.bufferId, t.offset, t.length,
                  hex64(t.digest()).c_str());
    enclosureJournal(r, text);
}

const RegisterScsi sd(0x1D, sendDiagnostic);
const RegisterScsi rs(0x03, requestSense);
const RegisterScsi tur(0x00, testUnitReady);
const ObserveWriteBuffer wb(followWriteBuffer);
const ObserveScsi sense(0x03, scriptedSense);

}  // namespace
}  // namespace sim
