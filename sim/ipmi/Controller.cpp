/*
 * Plays the management controller: handle() takes one request, checks its lengths, and answers in
 * the same buffer, with the completion code in byte 2 of most answers. Fixed facts come from the
 * description, while the session, attachments, created partitions and scripted polls live in the
 * JSON state and carry over between requests. Repository commands need a session opened by
 * subcommand 0, whose handle the later requests must repeat. Changes to attachments are written to
 * the state before presentAttached is called with it.
 */
#include "sim/ipmi/Controller.h"
#include "sim/ipmi/Capability.h"
#include "sim/ipmi/Handover.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

using nlohmann::json;

namespace simipmi {

namespace {

// Completion codes the controller answers with.
constexpr uint8_t kSuccess = 0;
constexpr uint8_t kFailure = 1;
constexpr uint8_t kInvalid = 3;
constexpr uint8_t kSessionInProgress = 7;
constexpr uint8_t kInvalidCommand = 0xC1;  // the IPMI standard's "invalid command"
constexpr uint8_t kLengthInvalid = 0xC7;   // the IPMI standard's "request data length invalid"

// One accepted pair of lengths. A key may have several rows, and both lengths must match within
// the same row.
struct Lengths {
    const char* key;
    uint32_t request;
    uint32_t response;
};

// What each request must carry; the hash hand-over has a header and parts.
const Lengths kLengths[] = {
    {"A2/00", 8, 9},  {"A2/01", 7, 5},  {"A2/03", 7, 13}, {"A2/04", 9, 14}, {"A2/05", 13, 7},
    {"A2/06", 13, 7}, {"A2/07", 14, 9}, {"A2/08", 11, 11}, {"A2/08", 14, 9}, {"A2/09", 13, 7}, {"A2/09", 17, 7},
    {"A2/0A", 8, 7},  {"A2/11", 7, 7},  {"AD", 4, 6},     {"AE", 4, 6},     {"18/02", 2, 0},
    {"18/59", 6, 30}, {"B0", 4, 30},    {"18/01", 2, 14},
};

// Slot bitmaps travel high byte first, unlike the session handle and the other 16-bit fields,
// which u16At reads low byte first.
uint16_t bitmapAt(const uint8_t* d, size_t at) { return static_cast<uint16_t>(d[at] << 8 | d[at + 1]); }
void putBitmap(uint8_t* d, size_t at, uint16_t v)
{
    d[at] = static_cast<uint8_t>(v >> 8);
    d[at + 1] = static_cast<uint8_t>(v);
}
uint16_t u16At(const uint8_t* d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }

void putLabel(uint8_t* d, size_t at, const std::string& label)
{
    for (size_t i = 0; i < 6; ++i)
        d[at + i] = i < label.size() ? static_cast<uint8_t>(label[i]) : ' ';
}

} // namespace

// Lets the JSON give numbers as text too: base 0 reads "0x20" as 32 and "010" as 8. Text without
// digits gives 0, not the fallback, which is for null, fractions, arrays and objects.
unsigned long number(const json& value, unsigned long fallback)
{
    if (value.is_number_unsigned() || value.is_number_integer())
        return value.get<unsigned long>();
    if (value.is_string())
        return std::strtoul(value.get<std::string>().c_str(), nullptr, 0);
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return fallback;
}

// Names a request the way kLengths does: netfn 0x18 with command 0x59 is "18/59", command 0xA2
// with subcommand 8 is "A2/08".
std::string exchangeKey(const Exchange& x)
{
    char key[16];
    if (x.netfn == 0x18)
        std::snprintf(key, sizeof key, "18/%02X", x.command);
    else if (x.command == 0xA2)
        std::snprintf(key, sizeof key, "A2/%02X", x.subcommand & 0xFF);
    else
        std::snprintf(key, sizeof key, "%02X", x.command);
    return key;
}

Controller::Controller(const json& description, json& state, std::string root)
    : m_desc(description), m_state(state), m_root(std::move(root))
{
}

// Searches on after a mismatch because of repeated keys: "A2/08" passes with 11/11 or 14/9, but
// 14/11 is refused.
bool Controller::checkLengths(Exchange& x)
{
    const std::string key = exchangeKey(x);
    bool known = false;
    for (const Lengths& l : kLengths) {
        if (key != l.key)
            continue;
        known = true;
        if (l.request == x.requestLength && l.response == x.responseLength)
            return true;
    }
    if (!known)
        return true; // answered as an unknown command below
    x.data[2] = kLengthInvalid;
    return false;
}

uint16_t Controller::staticBitmap() const
{
    uint16_t bits = 0;
    // value() returns a copy, which the const reference keeps alive for the loop.
    const json& parts = m_desc.value("/controller/staticPartitions"_json_pointer, json::array());
    // Slot 2 sets 0x0004. The mask keeps the shift within eight bits, so slot 9 would share bit 1.
    for (const json& p : parts)
        bits = static_cast<uint16_t>(bits | 1u << (number(p.value("slot", json(0))) & 7));
    return bits;
}

// Worked out from the state at each call, so a partition just created or deleted is reflected at
// once.
uint16_t Controller::dynamicBitmap() const
{
    uint16_t bits = 0;
    for (const json& p : m_state.value("dynamicPartitions", json::array()))
        bits = static_cast<uint16_t>(bits | 1u << (number(p.value("slot", json(0))) & 7));
    return bits;
}

// Without an open session no handle matches, not even 0.
bool Controller::sessionMatches(const Exchange& x) const
{
    const json& s = m_state.value("session", json::object());
    return s.value("open", false) && number(s.value("handle", json(0))) == u16At(x.data, 3);
}

// Low byte first. The session must already be an object, since value() throws on other types;
// answerRepository sees to that.
void Controller::setHandleInAnswer(Exchange& x) const
{
    const uint16_t handle = static_cast<uint16_t>(number(m_state["session"].value("handle", json(0))));
    x.data[3] = static_cast<uint8_t>(handle);
    x.data[4] = static_cast<uint8_t>(handle >> 8);
}

void Controller::handle(Exchange& x)
{
    // Comes first because the handlers index the data without checking lengths themselves.
    // Commands with no row pass through.
    if (!checkLengths(x))
        return;
    const json& ctl = m_desc.value("controller", json::object());
    if (answerCapability(m_desc, x)) {
        // 0xBD and 0xBF: Capability.cpp
    } else if (x.netfn == 0xC0 && x.command == 0xA2) {
        answerRepository(x);
    } else if (x.netfn == 0xC0 && x.command == 0xAD) {
        x.data[2] = kSuccess;
        x.data[3] = static_cast<uint8_t>(number(ctl.value("type", json(0))));
    } else if (x.netfn == 0xC0 && x.command == 0xAE) {
        x.data[2] = kSuccess;
        x.data[3] = static_cast<uint8_t>(number(ctl.value("accessState", json(0))));
    } else if (x.netfn == 0xC0 && x.command == 0xB0) {
        powerSupplyVersion(x);
    } else if (x.netfn == 0x18 && x.command == 0x02) {
        // Cold reset: the controller forgets sessions and attachments.
        m_state["session"] = json::object();
        m_state["attached"] = {{"static", 0}, {"dynamic", 0}};
        // A missing counter reads as 0, so the first reset stores 1. No answer byte is written,
        // matching the response length of 0 in kLengths.
        m_state["coldResets"] = number(m_state.value("coldResets", json(0))) + 1;
        presentAttached(m_root, m_desc, m_state);
    } else if (x.netfn == 0x18 && x.command == 0x59) {
        powerSupplyCount(x);
    } else if (x.netfn == 0x18 && x.command == 0x01) {
        // Get Device ID: firmware major (binary) and minor (BCD) from
        // "firmwareVersion" ("1.42").
        const std::string version = ctl.value("firmwareVersion", std::string("0.00"));
        const unsigned long major = std::strtoul(version.c_str(), nullptr, 10);
        const size_t dot = version.find('.');
        // For "1.42" the minor is 42, sent as 0x42; "1.5" gives 0x05, and a version without a dot
        // gives 0.
        const unsigned long minor = dot == std::string::npos ? 0 : std::strtoul(version.c_str() + dot + 1, nullptr, 10);
        x.data[2] = kSuccess;
        x.data[3] = 0x20;
        x.data[5] = static_cast<uint8_t>(major & 0x7F);
        x.data[6] = static_cast<uint8_t>((minor / 10 % 10) << 4 | minor % 10);
    } else {
        x.data[2] = kInvalidCommand;
    }
}

// Runs one repository subcommand. Cases that break have the session handle written into the
// answer, even when they set a failure code; cases that return leave the handle bytes as they
// stand.
void Controller::answerRepository(Exchange& x)
{
    const int sub = x.subcommand;
    json& session = m_state["session"];
    if (!session.is_object())
        session = json::object();
    if (sub == 0) {
        if (session.value("open", false)) {
            x.data[2] = kSessionInProgress;
            return;
        }
        const json& ctl = m_desc.value("controller", json::object());
        session["open"] = true;
        // The configured handle must fit in 16 bits, because sessionMatches compares it with a
        // two-byte field.
        session["handle"] = number(ctl.value("sessionHandle", json(0x0101)));
        session["timeout"] = u16At(x.data, 4);
        x.data[2] = kSuccess;
        setHandleInAnswer(x);
        return;
    }
    if (!sessionMatches(x)) {
        x.data[2] = kInvalid;
        return;
    }
    // The session reference stays valid if this adds a key, as the default nlohmann::json object
    // is a std::map.
    json& attached = m_state["attached"];
    if (!attached.is_object())
        attached = {{"static", 0}, {"dynamic", 0}};
    uint8_t* d = x.data;
    d[2] = kSuccess;
    switch (sub) {
    case 0x01:
        // Closing drops the session but leaves the attachments alone, and answers with handle 0.
        session = json::object();
        d[3] = d[4] = 0;
        return;
    case 0x03:
        putBitmap(d, 5, staticBitmap());
        putBitmap(d, 9, dynamicBitmap());
        break;
    case 0x04: {
        const uint8_t type = d[5];
        const unsigned slot = d[6];
        bool found = false;
        // Type 0x80 looks among the created partitions, any other value among the described ones.
        // The slot is compared unmasked here.
        const json& parts = type == 0x80 ? m_state.value("dynamicPartitions", json::array())
                                         : m_desc.value("/controller/staticPartitions"_json_pointer, json::array());
        for (const json& p : parts) {
            if (number(p.value("slot", json(0))) == slot) {
                putLabel(d, 7, p.value("label", std::string()));
                found = true;
            }
        }
        if (!found)
            d[2] = kInvalid;
        break;
    }
    case 0x05:
    case 0x06: {
        uint16_t st = static_cast<uint16_t>(number(attached.value("static", json(0))));
        uint16_t dy = static_cast<uint16_t>(number(attached.value("dynamic", json(0))));
        const uint16_t askStatic = static_cast<uint16_t>(bitmapAt(d, 5) & staticBitmap());
        const uint16_t askDynamic = static_cast<uint16_t>(bitmapAt(d, 9) & dynamicBitmap());
        if (sub == 0x05) {
            // Attaching is all or nothing: with static slots 0 and 1 present (0x0003), asking for
            // 0x0004 is refused and neither mask changes.
            if ((bitmapAt(d, 5) & ~staticBitmap()) || (bitmapAt(d, 9) & ~dynamicBitmap())) {
                d[2] = kInvalid;
                break;
            }
            st = static_cast<uint16_t>(st | askStatic);
            dy = static_cast<uint16_t>(dy | askDynamic);
        } else {
            // Detaching does not check that the slots exist; it just clears bits, so 0x0003 less
            // 0x0001 leaves 0x0002.
            st = static_cast<uint16_t>(st & ~bitmapAt(d, 5));
            dy = static_cast<uint16_t>(dy & ~bitmapAt(d, 9));
        }
        attached = {{"static", st}, {"dynamic", dy}};
        presentAttached(m_root, m_desc, m_state, x.present);
        break;
    }
    case 0x07: {
        const unsigned slots = static_cast<unsigned>(number(m_desc.value("/controller/dynamicSlots"_json_pointer, json(1))));
        const uint16_t used = dynamicBitmap();
        unsigned slot = 0;
        // Takes the lowest free slot: with four slots and 0x0003 in use, slot 2. The limit of 8
        // matches the width of the bitmaps.
        while (slot < slots && slot < 8 && (used & 1u << slot))
            ++slot;
        if (slot >= slots || slot >= 8) {
            d[2] = kFailure;
            break;
        }
        // A creation that reports success but adds no partition.
        if (x.create.value("noSlot", false))
            break;
        // The length is explicit because the label field has no terminator; padding blanks become
        // part of the stored label.
        std::string label(reinterpret_cast<const char*>(d + 7), 6);
        clearPartitionContent(m_root, label);
        json& dyn = m_state["dynamicPartitions"];
        if (!dyn.is_array())
            dyn = json::array();
        dyn.push_back({{"slot", slot}, {"label", label}, {"units", u16At(d, 5)}, {"attribute", d[13]}});
        break;
    }
    case 0x08: {
        const uint16_t bits = bitmapAt(d, 5);
        // A drop box deleted while attached leaves the host first.
        attached["dynamic"] = number(attached.value("dynamic", json(0))) & ~static_cast<unsigned long>(bits);
        presentAttached(m_root, m_desc, m_state);
        // The list is rewritten after the call above, so presentAttached was given a state that
        // still listed the partition, but as detached.
        json kept = json::array();
        for (const json& p : m_state.value("dynamicPartitions", json::array()))
            if (!(bits & 1u << (number(p.value("slot", json(0))) & 7)))
                kept.push_back(p);
        m_state["dynamicPartitions"] = kept;
        break;
    }
    case 0x09: {
        json& parts = m_state["hashParts"];
        if (!parts.is_array())
            parts = json::array();
        std::string hex;
        char b[4];
        // Records the request from the handle on, within the 40-byte data area: a length of 17
        // gives bytes 3 to 16, or 28 digits. This precedes answerHandOver, so refused parts are
        // recorded too.
        for (uint32_t i = 3; i < x.requestLength && i < 40; ++i) {
            std::snprintf(b, sizeof b, "%02X", d[i]);
            hex += b;
        }
        parts.push_back(hex);
        answerHandOver(m_desc, m_state, m_root, x);
        if (d[2] != kSuccess)
            return;
        break;
    }
    case 0x0A: {
        // Scripted statuses of a pending command, one per poll; the last
        // one repeats.
        char key[4];
        std::snprintf(key, sizeof key, "%02X", d[5]);
        json& polls = m_state["polls"];
        uint8_t status = 0;
        // A script of [1, 0] under the polled command's key answers 1, then 0 from there on.
        // Without a script the status is 0 at once.
        if (polls.is_object() && polls.contains(key) && polls[key].is_array() && !polls[key].empty()) {
            status = static_cast<uint8_t>(number(polls[key][0]));
            if (polls[key].size() > 1)
                polls[key].erase(polls[key].begin());
        }
        d[5] = status;
        break;
    }
    case 0x11: {
        json& flags = m_state["stateFlags"];
        if (!flags.is_object())
            flags = json::object();
        // Keys are decimal text, so flag 0x10 is stored under "16".
        flags[std::to_string(d[6])] = 1;
        break;
    }
    default:
        d[2] = kInvalidCommand;
        return;
    }
    setHandleInAnswer(x);
}

void Controller::powerSupplyCount(Exchange& x) const
{
    const json& psus = m_desc.value("/controller/powerSupplies"_json_pointer, json::array());
    x.data[2] = kSuccess;
    x.data[11] = static_cast<uint8_t>(psus.size());
}

void Controller::powerSupplyVersion(Exchange& x) const
{
    const json& psus = m_desc.value("/controller/powerSupplies"_json_pointer, json::array());
    // Read before the memset below, since the request and the answer share one buffer.
    const unsigned index = x.data[3];
    if (x.data[2] != 0x0A || index >= psus.size()) {
        x.data[2] = kInvalid;
        return;
    }
    const json& p = psus[index];
    uint8_t* d = x.data;
    // Clears bytes 2 to 39, so no request bytes remain and a short text is followed by zeros.
    std::memset(d + 2, 0, 38);
    d[2] = kSuccess;
    const unsigned long flags = number(p.value("flags", json(0)));
    d[4] = static_cast<uint8_t>(flags);
    d[5] = static_cast<uint8_t>(flags >> 8);
    const unsigned long version = number(p.value("version", json(0)));
    // Low byte first: 0x01020304 is sent as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        d[9 + i] = static_cast<uint8_t>(version >> (8 * i));
    // The text may fill the data area to its end, without a terminator.
    const std::string text = p.value("text", std::string());
    // Bytes 13 to 39 hold at most 27 characters; longer text is cut.
    for (size_t i = 0; i < text.size() && 13 + i < 40; ++i)
        d[13 + i] = static_cast<uint8_t>(text[i]);
}

} // namespace simipmi
