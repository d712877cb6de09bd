/*
 * Turns a device into its printed inventory element, and narrows the package journal to the
 * commands sent to controllers. The rig itself only builds a one-controller description and passes
 * it to its base.
 */
#include "tests/support/ControllerSimRig.h"

#include "tests/support/CaptureStdout.h"
#include "kestrun/Common/XMLWriter.h"


namespace testing_support {

std::string inventoryElementOf(FWKDevice* device)
{
    // Must outlive the writer, whose output appears only when it is destroyed.
    CaptureStdout out;
    {
        XMLWriter writer;
        writer.addInventoryDeviceInfo(device);
    }  // the writer gathers device elements until it goes
    return out.text();
}

ControllerSimRig::ControllerSimRig(const std::string& library, const nlohmann::json& controller,
                                   const nlohmann::json& faults)
    : SimRig(oneController(library, controller, faults))
{
}

std::vector<SimCall> ControllerSimRig::controllerCommands() const
{
    std::vector<SimCall> out;
    for (const SimCall& call : commandsOf(m_package.journal()))
        if (call.cmdType == 1)
            out.push_back(call);
    return out;
}

}  // namespace testing_support
