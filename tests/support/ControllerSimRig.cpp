#include "ControllerSimRig.h"

#include "CaptureStdout.h"
#include "XMLWriter.h"

#include <fstream>

namespace testing_support {

std::string inventoryElementOf(FWKDevice* device)
{
    CaptureStdout out;
    {
        XMLWriter writer;
        writer.addInventoryDeviceInfo(device);
    }  // the writer gathers device elements until it goes
    return out.text();
}

ControllerSimRig::ControllerSimRig(const std::string& library, const nlohmann::json& controller,
                                   const nlohmann::json& faults)
{
    nlohmann::json description = {{"libraries", {{library, {{"controllers", {controller}}}}}}, {"faults", faults}};
    m_package.describe(description);
    // The talker installs the support package before its first library
    // load; the script only leaves the marker that says it did.
    m_package.tempDir().write("doRPM.sh", "#!/bin/sh\n");
    RecordingRunner::Script script;
    const std::string marker = m_package.tempDir().file("rpm_rc");
    script.effect = [marker](const std::vector<std::string>&) { std::ofstream(marker) << "1"; };
    m_host.runner.script("./doRPM.sh", script);
}

FWKStoreLibTalker* ControllerSimRig::talker()
{
    if (!m_talker)
        m_talker.reset(new FWKStoreLibTalker());
    return m_talker.get();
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
