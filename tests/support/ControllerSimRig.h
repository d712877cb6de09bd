// A package directory with the stand-in libraries describing one simulated
// controller, a talker bound to it, and the controller commands it received.
#ifndef KESTRUN_TESTS_CONTROLLER_SIM_RIG_H
#define KESTRUN_TESTS_CONTROLLER_SIM_RIG_H

#include "FWKStoreLibTalker.h"

#include "FakeSeams.h"
#include "SimPackage.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

class FWKDevice;

namespace testing_support {

// The inventory element the result writer prints for one device.
std::string inventoryElementOf(FWKDevice* device);

class ControllerSimRig {
public:
    // `library` names the stand-in that lists `controller`; `faults` is the
    // description's fault list.
    ControllerSimRig(const std::string& library, const nlohmann::json& controller,
                     const nlohmann::json& faults = nlohmann::json::array());

    FWKStoreLibTalker* talker();
    // Commands addressed to controllers (command type 1), in order.
    std::vector<SimCall> controllerCommands() const;
    SimPackage& package() { return m_package; }

private:
    FakeHost m_host;
    SimPackage m_package;
    ScopedChdir m_cwd{m_package.dir()};
    std::unique_ptr<FWKStoreLibTalker> m_talker;
};

}  // namespace testing_support

#endif
