// A temporary package directory with the simulated StoreLib libraries and a
// description of the simulated server, for tests that load the libraries
// with the real dlopen. Tests change into dir() (ScopedChdir) before use.
#ifndef KESTRUN_TESTS_SIM_PACKAGE_H
#define KESTRUN_TESTS_SIM_PACKAGE_H

#include "tests/support/FakePlatform.h"
#include "tests/support/SimJournal.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testing_support {

class SimPackage {
public:
    static const std::vector<std::string>& libraryNames();  // in library index order

    // Copies all three libraries into the package directory (or below
    // `subdir`, e.g. "ESX"). Copies, not links, so each package's libraries
    // are loaded afresh with their own state.
    explicit SimPackage(const std::string& subdir = "");

    const std::string& dir() const { return m_dir.path(); }
    const TempDir& tempDir() const { return m_dir; }

    void removeLibrary(const std::string& name, const std::string& subdir = "");
    // Puts a library that exports no StoreLib entry in place of `name`.
    void replaceWithEntrylessLibrary(const std::string& name);
    // Writes the description ("storelib-sim.json") of the simulated server.
    void describe(const nlohmann::json& description) const;
    // The journal of every library call so far.
    std::vector<SimCall> journal() const;
    void clearJournal() const;

private:
    void copyLibrary(const std::string& from, const std::string& to) const;
    TempDir m_dir;
};

}  // namespace testing_support

#endif
