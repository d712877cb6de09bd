// A repository client's world for tests: a package directory as working
// directory, a fake host whose library loader finds the simulated
// controller under the names given, and the controller's description,
// journal and debug log at hand. Clients are made on rig.host.
#ifndef TESTS_REPOSITORY_TELMO_RIG_H
#define TESTS_REPOSITORY_TELMO_RIG_H

#include "repository/Catalogue.h"
#include "repository/IPMITransport.h"
#include "tests/support/FakePlatform.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace telmotest {

// A controller with a full, enabled repository and two static partitions.
inline nlohmann::json standardController()
{
    return nlohmann::json::parse(R"({
      "controller": {
        "type": 0, "accessState": 0, "sessionHandle": "0x2A17", "firmwareVersion": "1.42",
        "staticPartitions": [ {"slot": 0, "label": "TLM022"}, {"slot": 1, "label": "TLM005"} ],
        "dynamicSlots": 2,
        "powerSupplies": [ {"version": "0x04030201", "text": "PSU-A", "flags": 256} ]
      },
      "faults": []
    })");
}

class Rig {
public:
    testing_support::TempDir package;
    testing_support::FakePlatform host;
    // Maps library names (or system paths) onto real files.
    testing_support::FakeLibraries& loader = host.loader;

    explicit Rig(const nlohmann::json& controller = standardController(), bool debugLog = true)
        : m_chdir(package.path())
    {
        describe(controller);
        ::setenv("WXIPM_SIM_DESCRIPTION", package.file("wxipm-sim.json").c_str(), 1);
        if (debugLog)
            package.write("vrimdebuglog", "");
        host.root.write("/etc/redhat-release", "Red Hat Enterprise Linux Server release 5 (test)\n");
        resetTelmoCatalogue();
    }
    ~Rig() { ::unsetenv("WXIPM_SIM_DESCRIPTION"); }

    void describe(const nlohmann::json& controller) const { package.write("wxipm-sim.json", controller.dump()); }
    void addFault(const nlohmann::json& fault) const
    {
        nlohmann::json d = nlohmann::json::parse(package.read("wxipm-sim.json"));
        d["faults"].push_back(fault);
        describe(d);
    }
    // The stand-in found under the library's first name.
    Rig& libraryAsFirstName()
    {
        loader.files["libwxipm.so.5"] = SIM_WXIPM_LIBRARY;
        return *this;
    }

    std::vector<nlohmann::json> journal() const
    {
        std::vector<nlohmann::json> lines;
        std::ifstream in(package.file("wxipm-sim.journal"));
        std::string line;
        while (std::getline(in, line))
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    std::vector<std::string> journalKeys() const
    {
        std::vector<std::string> keys;
        for (const nlohmann::json& l : journal())
            keys.push_back(l["key"]);
        return keys;
    }
    nlohmann::json state() const { return nlohmann::json::parse(package.read("wxipm-sim-state.json")); }
    std::string log() const { return package.exists("VRIM_DBG.log") ? package.read("VRIM_DBG.log") : ""; }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

private:
    testing_support::ScopedChdir m_chdir;
};

} // namespace telmotest

#endif
