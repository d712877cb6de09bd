// A package directory with the stand-in libraries describing a simulated
// server, a fake host and a talker on it, for the drive and expander
// family tests.
#ifndef KESTRUN_TESTS_DRIVE_SIM_RIG_H
#define KESTRUN_TESTS_DRIVE_SIM_RIG_H

#include "tests/support/SimRig.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// One line of the stand-ins' drive journal (sim/README.md), as key=value.
struct DriveJournalLine {
    std::map<std::string, std::string> fields;
    bool isWriteBuffer() const { return fields.count("wb") != 0; }
    bool isSetPatrolRead() const { return fields.count("setpr") != 0; }
    const std::string& operator[](const std::string& key) const;
    unsigned long long number(const std::string& key) const;
};

class DriveSimRig : public SimRig {
public:
    // `server` is the whole description ({"libraries": ..., "faults": ...}).
    explicit DriveSimRig(const nlohmann::json& server) : SimRig(server) {}
    // One controller with the given devices in `library`.
    static nlohmann::json server(const std::string& library, const nlohmann::json& controllerId,
                                 const nlohmann::json& devices,
                                 const nlohmann::json& faults = nlohmann::json::array());

    // Every library call (no unload events), in order.
    std::vector<SimCall> calls() const { return commandsOf(m_package.journal()); }
    // Library calls other than the talker's own start-up (controller list).
    std::vector<SimCall> deviceCalls() const;
    // The pass-through calls only.
    std::vector<SimCall> passThroughs() const;
    // Clears both journals.
    void clearJournal() const;
    std::vector<DriveJournalLine> driveJournal() const;
    std::vector<DriveJournalLine> writeBuffers() const;
};

}  // namespace testing_support

#endif
