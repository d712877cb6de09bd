// The library's only entry. Every call reads the description and the state
// file, answers, writes the state back and appends one journal line, so the
// controller keeps its state between calls, between loads and between runs.
#include "sim/ipmi/Block.h"
#include "sim/ipmi/Controller.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

// The paths one call works with, worked out afresh by files() from the description's own path.
struct Files {
    std::string description;
    std::string state;
    std::string journal;
    std::string root;
};

// A bare file name gives "."; "/x.json" gives an empty string, which still works because callers
// append "/" themselves.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// State and journal lie beside the description. A relative simulationRoot counts from there too,
// not from the working directory: "/t/sim.json" with root "box" gives "/t/box".
Files files(const json& description, const std::string& descriptionPath)
{
    Files f;
    f.description = descriptionPath;
    const std::string dir = directoryOf(descriptionPath);
    f.state = dir + "/wxipm-sim-state.json";
    f.journal = dir + "/wxipm-sim.journal";
    const std::string root = description.value("simulationRoot", std::string("."));
    f.root = !root.empty() && root[0] == '/' ? root : dir + "/" + root;
    return f;
}

// A file that is absent, malformed or not an object at the top reads as an empty object, so a
// first run simply starts with empty state.
json readJson(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return json::object();
    json j = json::parse(in, nullptr, false);
    return j.is_discarded() || !j.is_object() ? json::object() : j;
}

// Writes a temporary file and renames it over the old one, so a reader does not see a half-written
// state. The inner scope closes the stream, and so flushes it, before the rename.
void writeJson(const std::string& path, const json& j)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << j.dump(1) << '\n';
    }
    std::rename(temp.c_str(), path.c_str());
}

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// Conditions a fault leaves out match everything; those it names must all hold.
bool matches(const json& fault, const simipmi::Exchange& x, unsigned long call)
{
    if (fault.contains("command") && simipmi::number(fault["command"]) != x.command)
        return false;
    if (fault.contains("netfn") && simipmi::number(fault["netfn"]) != x.netfn)
        return false;
    if (fault.contains("subcommand") && simipmi::number(fault["subcommand"]) != static_cast<unsigned long>(x.subcommand & 0xFF))
        return false;
    if (!fault.contains("call"))
        return true;
    // The window starts at call and lasts times calls: call 3 with times 2 covers the third and
    // fourth call of this key.
    const unsigned long first = simipmi::number(fault["call"], 1);
    const unsigned long times = simipmi::number(fault.value("times", json(1)), 1);
    return call >= first && call < first + times;
}

// A fault decides before the controller does; rotateHandle after.
bool applyFault(const json& fault, simipmi::Exchange& x, json& state)
{
    // The first kind found wins, so noAnswer hides a completionCode in the same fault. False
    // leaves the exchange to the controller.
    if (fault.value("noAnswer", false)) {
        x.answered = false;
        x.fault = "noAnswer";
        return true;
    }
    // The exchange still counts as answered; x.data is untouched, so the request's own data bytes
    // go back with the status.
    if (fault.contains("driverStatus")) {
        x.driverStatus = static_cast<int32_t>(fault["driverStatus"].get<long>());
        x.fault = "driverStatus";
        return true;
    }
    // The value is stored under the subcommand's two hex digits in the persisted state, so it
    // outlasts this call. Bytes 0 and 1 keep the request's netfn and command; the rest is cleared.
    if (fault.contains("pending")) {
        char key[4];
        std::snprintf(key, sizeof key, "%02X", x.subcommand & 0xFF);
        state["polls"][key] = fault["pending"];
        std::memset(x.data + 2, 0, sizeof x.data - 2);
        x.data[2] = 2;
        x.fault = "pending";
        return true;
    }
    if (fault.contains("completionCode")) {
        std::memset(x.data + 2, 0, sizeof x.data - 2);
        x.data[2] = static_cast<uint8_t>(simipmi::number(fault["completionCode"]));
        x.fault = "completionCode";
        return true;
    }
    return false;
}

} // namespace

namespace {

// Runs one exchange from loading to journal and returns 1 when it was answered. State is saved
// only near the end, so an exception on the way leaves the state file, call counts included, as it
// was.
uint16_t exchange(void* request, void* response)
{
    const char* env = std::getenv("WXIPM_SIM_DESCRIPTION");
    const std::string descriptionPath = env && *env ? env : "./wxipm-sim.json";
    const json description = readJson(descriptionPath);
    const Files f = files(description, descriptionPath);
    json state = readJson(f.state);
    // Later code indexes into calls and session, so both must be objects even on a first run.
    if (!state["calls"].is_object())
        state["calls"] = json::object();
    if (!state["session"].is_object())
        state["session"] = json::object();

    uint8_t* in = static_cast<uint8_t*>(request);
    uint8_t* out = static_cast<uint8_t*>(response);
    simipmi::Exchange x;
    x.requestLength = simipmi::readU32(in + simipmi::kRequestLengthAt);
    x.responseLength = simipmi::readU32(in + simipmi::kResponseLengthAt);
    std::memcpy(x.data, in + simipmi::kDataAt, simipmi::kDataBytes);
    x.netfn = x.data[0];
    x.command = x.data[1];
    x.subcommand = x.data[2];
    // Kept for the journal, because faults and the controller overwrite x.data.
    uint8_t requestBytes[simipmi::kDataBytes];
    std::memcpy(requestBytes, x.data, sizeof requestBytes);

    const bool framed = simipmi::readU32(in + simipmi::kRequestTypeAt) == simipmi::kRequestType &&
                        in[simipmi::kAddressAt] == simipmi::kControllerAddress && x.requestLength >= 2 &&
                        x.requestLength <= simipmi::kDataBytes && x.responseLength <= simipmi::kDataBytes;
    const std::string key = simipmi::exchangeKey(x);
    // Counted before the faults are matched, so the first call is number 1; badly framed calls
    // count as well.
    const unsigned long call = simipmi::number(state["calls"].value(key, json(0))) + 1;
    state["calls"][key] = call;

    if (!framed) {
        x.answered = false;
        x.fault = "badFrame";
    } else {
        json rotate; // null: no rotation
        bool decided = false;
        // The whole list is walked: present and create settings merge, with later keys replacing
        // earlier ones, the last rotateHandle stays, and only the first deciding fault takes
        // effect.
        for (const json& fault : description.value("faults", json::array())) {
            if (!fault.is_object() || !matches(fault, x, call))
                continue;
            if (fault.contains("present") && fault["present"].is_object())
                x.present.update(fault["present"]);
            if (fault.contains("create") && fault["create"].is_object())
                x.create.update(fault["create"]);
            // A fault with rotateHandle, present or create does not reach applyFault(), so a
            // noAnswer inside it has no effect.
            if (fault.contains("rotateHandle"))
                rotate = fault;
            else if (fault.contains("present") || fault.contains("create"))
                continue;
            else if (!decided)
                decided = applyFault(fault, x, state);
        }
        if ((!x.present.empty() || !x.create.empty()) && x.fault.empty())
            x.fault = x.create.empty() ? "present" : "create";
        // A deciding fault skips the controller, and with it any rotation.
        if (!decided) {
            simipmi::Controller(description, state, f.root).handle(x);
            // Tested after handle(), so a session opened by this very exchange can be rotated. The
            // new handle goes into both state and answer, low byte first: 0x1234 becomes 0x34,
            // 0x12.
            if (!rotate.is_null() && state["session"].is_object() && state["session"].value("open", false)) {
                const unsigned long handle = simipmi::number(rotate["rotateHandle"]);
                state["session"]["handle"] = handle;
                x.data[3] = static_cast<uint8_t>(handle);
                x.data[4] = static_cast<uint8_t>(handle >> 8);
                x.fault = "rotateHandle";
            }
        }
    }

    // The request block is copied first so that fields outside the data and driver status come
    // back as sent. Without an answer the response buffer is not written.
    if (x.answered) {
        std::memcpy(out, in, simipmi::kBlockSize);
        std::memcpy(out + simipmi::kDataAt, x.data, simipmi::kDataBytes);
        simipmi::writeU32(out + simipmi::kDriverStatusAt, static_cast<uint32_t>(x.driverStatus));
    }
    state["exchanges"] = simipmi::number(state.value("exchanges", json(0))) + 1;
    writeJson(f.state, state);

    // Lengths are capped at 40 for the dump, because a badly framed request may claim more than
    // the data buffer holds.
    json line = {{"n", state["exchanges"]},
                 {"key", key},
                 {"call", call},
                 {"requestLength", x.requestLength},
                 {"responseLength", x.responseLength},
                 {"request", hex(requestBytes, x.requestLength <= 40 ? x.requestLength : 40)},
                 {"answered", x.answered}};
    if (x.answered) {
        line["driverStatus"] = x.driverStatus;
        line["response"] = hex(x.data, x.responseLength <= 40 ? x.responseLength : 40);
    }
    if (!x.fault.empty())
        line["fault"] = x.fault;
    std::ofstream journal(f.journal, std::ios::app);
    journal << line.dump() << '\n';
    return x.answered ? 1 : 0;
}

} // namespace

// A description the stand-in cannot use makes the exchange fail; nothing
// escapes into the caller.
extern "C" __attribute__((visibility("default"))) uint16_t WXIPMCommand(void* request, void* response)
{
    // A null block gives 0, the same result as an unanswered exchange.
    if (!request || !response)
        return 0;
    try {
        return exchange(request, response);
    } catch (...) {
        return 0;
    }
}
