// A package directory with the stand-in libraries describing one simulated
// controller, a talker bound to it, and the controller commands it received.
#ifndef KESTRUN_TESTS_CONTROLLER_SIM_RIG_H
#define KESTRUN_TESTS_CONTROLLER_SIM_RIG_H

#include "tests/support/SimRig.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

class FWKDevice;

namespace testing_support {

// The inventory element the result writer prints for one device.
std::string inventoryElementOf(FWKDevice* device);

class ControllerSimRig : public SimRig {
public:
    // `library` names the stand-in that lists `controller`; `faults` is the
    // description's fault list.
    ControllerSimRig(const std::string& library, const nlohmann::json& controller,
                     const nlohmann::json& faults = nlohmann::json::array());

    // Commands addressed to controllers (command type 1), in order.
    std::vector<SimCall> controllerCommands() const;
};

}  // namespace testing_support

#endif
