#include "tests/support/SimRig.h"

#include <fstream>
#include <vector>

namespace testing_support {

SimRig::SimRig(const nlohmann::json& description)
{
    m_package.describe(description);
    // The talker installs the support package before its first library
    // load; the script only leaves the marker that says it did.
    m_package.tempDir().write("doRPM.sh", "#!/bin/sh\n");
    RecordingRunner::Script script;
    const std::string marker = m_package.tempDir().file("rpm_rc");
    script.effect = [marker](const std::vector<std::string>&) { std::ofstream(marker) << "1"; };
    m_host.runner.script("./doRPM.sh", script);
}

SimRig::~SimRig() = default;

nlohmann::json SimRig::oneController(const std::string& library, const nlohmann::json& controller,
                                     const nlohmann::json& faults)
{
    return {{"libraries", {{library, {{"controllers", {controller}}}}}}, {"faults", faults}};
}

FWKStoreLibTalker* SimRig::talker()
{
    if (!m_talker)
        m_talker.reset(new FWKStoreLibTalker(m_host));
    return m_talker.get();
}

}  // namespace testing_support
