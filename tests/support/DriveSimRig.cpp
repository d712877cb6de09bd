#include "DriveSimRig.h"

#include <fstream>

namespace testing_support {

DriveSimRig::DriveSimRig(const nlohmann::json& server)
{
    m_package.describe(server);
    // The talker installs the support package before its first library
    // load; the script only leaves the marker that says it did.
    m_package.tempDir().write("doRPM.sh", "#!/bin/sh\n");
    RecordingRunner::Script script;
    const std::string marker = m_package.tempDir().file("rpm_rc");
    script.effect = [marker](const std::vector<std::string>&) { std::ofstream(marker) << "1"; };
    m_host.runner.script("./doRPM.sh", script);
}

nlohmann::json DriveSimRig::server(const std::string& library, const nlohmann::json& controllerId,
                                   const nlohmann::json& devices, const nlohmann::json& faults)
{
    nlohmann::json controller = {{"id", controllerId}, {"devices", devices}};
    return {{"libraries", {{library, {{"controllers", {controller}}}}}}, {"faults", faults}};
}

FWKStoreLibTalker* DriveSimRig::talker()
{
    if (!m_talker)
        m_talker.reset(new FWKStoreLibTalker());
    return m_talker.get();
}

std::vector<SimCall> DriveSimRig::deviceCalls() const
{
    std::vector<SimCall> out;
    for (const SimCall& call : commandsOf(m_package.journal()))
        if (!call.is(0, 0) && !call.is(0, 3) && !call.is(0, 1))
            out.push_back(call);
    return out;
}

std::vector<SimCall> DriveSimRig::passThroughs() const
{
    std::vector<SimCall> out;
    for (const SimCall& call : commandsOf(m_package.journal()))
        if (call.passThrough)
            out.push_back(call);
    return out;
}

}  // namespace testing_support
