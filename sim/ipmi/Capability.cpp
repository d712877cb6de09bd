// The two capability commands outside the repository command set: the
// system kind (0xBD) and the dependency-check support with the firmware's
// numbers (0xBF). See sim/README.md.
#include "sim/ipmi/Capability.h"

namespace simipmi {

bool answerCapability(const nlohmann::json& description, Exchange& x)
{
    if (x.netfn != 0xC0 || (x.command != 0xBD && x.command != 0xBF))
        return false;
    const nlohmann::json& caps = description.value("/controller/capabilities"_json_pointer, nlohmann::json::object());
    if (x.command == 0xBD) {
        // Completion code 0 means modular; anything else monolithic.
        x.data[2] = caps.value("modular", false) ? 0x00 : 0xC1;
        return true;
    }
    if (!caps.value("depCheck", false)) {
        x.data[2] = 0xC1;
        return true;
    }
    x.data[2] = 0x00;
    x.data[3] = static_cast<uint8_t>(number(caps.value("major", nlohmann::json(0))));
    x.data[4] = static_cast<uint8_t>(number(caps.value("minor", nlohmann::json(0))));
    return true;
}

} // namespace simipmi
