// One simulated enclosure behind one controller of a stand-in library, a
// talker bound to it, and what the enclosure received and what the result
// writer makes of a device built on it. Header only: the enclosure family
// tests share it.
#ifndef KESTRUN_TESTS_ENCLOSURE_SIM_RIG_H
#define KESTRUN_TESTS_ENCLOSURE_SIM_RIG_H

#include "FWKStoreLibTalker.h"
#include "XMLWriter.h"

#include "CaptureStdout.h"
#include "FakeSeams.h"
#include "SimPackage.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class EnclosureSimRig {
public:
    // `device` is the enclosure's description (its "id" is the device id);
    // `faults` the description's fault list.
    EnclosureSimRig(const std::string& library, const std::string& ctrlId, const nlohmann::json& device,
                    const nlohmann::json& faults = nlohmann::json::array())
    {
        nlohmann::json ctrl = {{"id", ctrlId}, {"devices", {device}}};
        m_package.describe({{"libraries", {{library, {{"controllers", {ctrl}}}}}}, {"faults", faults}});
        m_package.tempDir().write("doRPM.sh", "#!/bin/sh\n");
        RecordingRunner::Script script;
        const std::string marker = m_package.tempDir().file("rpm_rc");
        script.effect = [marker](const std::vector<std::string>&) { std::ofstream(marker) << "1"; };
        m_host.runner.script("./doRPM.sh", script);
        m_talker.reset(new FWKStoreLibTalker);
    }

    FWKStoreLibTalker* talker() { return m_talker.get(); }
    const RecordingSleeper& sleeper() const { return m_host.sleeper; }

    // The CDBs of the pass-through commands, in hexadecimal, in order.
    std::vector<std::string> cdbsSent() const
    {
        static const char digits[] = "0123456789abcdef";
        std::vector<std::string> cdbs;
        for (const SimCall& call : commandsOf(m_package.journal())) {
            if (!call.is(6, 0))
                continue;
            std::string hex;
            for (uint8_t b : call.cdb) {
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            cdbs.push_back(hex);
        }
        return cdbs;
    }

    // The inventory elements the result writer writes for `device`.
    static std::string inventoryOf(FWKDevice* device)
    {
        CaptureStdout out;
        XMLWriter writer;
        writer.addInventoryDeviceInfo(device);
        return out.text();
    }

private:
    FakeHost m_host;
    SimPackage m_package;
    ScopedChdir m_cwd{m_package.dir()};
    std::unique_ptr<FWKStoreLibTalker> m_talker;
};

// The CDBs of the enclosure's identity reads.
const char* const STRING_IN_PAGE_READ = "1c0104008000";
const char* const STANDARD_INQUIRY = "120000003000";
const char* const IDENTIFICATION_PAGE_INQUIRY = "120183003000";

}  // namespace testing_support

#endif
