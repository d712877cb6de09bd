/*
 * Decides whether a call gets an injected fault, by walking the description's fault list in order
 * and returning the first entry that applies. Counters kept for the life of the process, one pair
 * per list index, let an entry start late or run out.
 */
#include "sim/storelib/Faults.h"

#include <cstdlib>
#include <map>

namespace sim {

namespace {

// An absent key matches any call. A query's opcode of -1 does not match a fault naming opcode
// 0x12.
bool matches(const json& fault, const char* key, long long actual)
{
    auto it = fault.find(key);
    return it == fault.end() || static_cast<long long>(number(*it)) == actual;
}

}  // namespace

FaultAction takeFault(const FaultQuery& query)
{
    static std::map<size_t, unsigned> used;
    static std::map<size_t, unsigned> passed;
    FaultAction action;
    const json& faults = Description::instance().faults();
    for (size_t i = 0; i < faults.size(); ++i) {
        const json& f = faults[i];
        if (!matches(f, "cmdType", query.call.cmdType) || !matches(f, "cmd", query.call.cmd) ||
            !matches(f, "ctrlId", query.call.ctrlId) || !matches(f, "deviceId", query.call.deviceId) ||
            !matches(f, "opcode", query.opcode) || !matches(f, "page", query.page))
            continue;
        // skipFirst lets the first N matching calls through untouched.
        auto skip = f.find("skipFirst");
        // With skipFirst 2 and failFirst 1, calls one and two pass, the third is hit and later
        // ones pass again. A passed call may still match a later entry.
        if (skip != f.end() && passed[i] < number(*skip)) {
            ++passed[i];
            continue;
        }
        auto limit = f.find("failFirst");
        if (limit != f.end() && used[i] >= number(*limit))
            continue;
        ++used[i];
        action.hit = true;
        if (f.contains("result")) {
            action.hasResult = true;
            action.result = number(f["result"]);
        }
        if (f.contains("scsiStatus")) {
            action.hasStatus = true;
            action.scsiStatus = static_cast<uint8_t>(number(f["scsiStatus"]));
            std::string hex = textOr(f, "sense");
            // Two hex digits make a byte; an odd last digit is dropped, and unfilled bytes stay
            // zero.
            for (size_t b = 0; b < sizeof action.sense && 2 * b + 1 < hex.size(); ++b)
                action.sense[b] = static_cast<uint8_t>(std::strtoul(hex.substr(2 * b, 2).c_str(), nullptr, 16));
        }
        return action;
    }
    return action;
}

}  // namespace sim
