// A repository client's world for tests: a package directory as working
// directory, recording host fakes, a library loader that finds the
// simulated controller under the names given, and the controller's
// description, journal and debug log at hand.
#ifndef TESTS_REPOSITORY_TELMO_RIG_H
#define TESTS_REPOSITORY_TELMO_RIG_H

#include "repository/Catalogue.h"
#include "tests/support/FakeSeams.h"
#include "repository/IPMITransport.h"
#include "repository/LibraryLoader.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace telmotest {

// Maps library names (or mapped paths) onto real files; counts opens.
class MapLoader : public repository::LibraryLoader {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    int closes = 0;

    void* open(const std::string& nameOrPath) override
    {
        asked.push_back(nameOrPath);
        auto it = files.find(nameOrPath);
        return it == files.end() ? nullptr : repository::realLibraryLoader().open(it->second);
    }
    void* symbol(void* handle, const char* name) override { return repository::realLibraryLoader().symbol(handle, name); }
    int close(void* handle) override
    {
        ++closes;
        return repository::realLibraryLoader().close(handle);
    }
};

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
    testing_support::FakeHost host;
    MapLoader loader;

    explicit Rig(const nlohmann::json& controller = standardController(), bool debugLog = true)
        : m_chdir(package.path()), m_bindLoader(&loader)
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
    repository::ScopedLibraryLoader m_bindLoader;
};

} // namespace telmotest

#endif
