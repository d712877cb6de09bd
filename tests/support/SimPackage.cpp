/*
 * Fills a temporary directory with copies of the simulated libraries, which a test can then remove
 * or replace. The description and the journal are kept at the top of that directory, even when the
 * libraries were copied below a subdirectory.
 */
#include "tests/support/SimPackage.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

const std::vector<std::string>& SimPackage::libraryNames()
{
    static const std::vector<std::string> names = {"libstorelib.so", "libstorelibir.so", "libstorelibir-2.so"};
    return names;
}

SimPackage::SimPackage(const std::string& subdir)
{
    for (const std::string& name : libraryNames())
        copyLibrary(std::string(SIM_LIBRARY_DIR) + "/" + name, subdir.empty() ? name : subdir + "/" + name);
}

void SimPackage::copyLibrary(const std::string& from, const std::string& to) const
{
    const fs::path target = fs::path(m_dir.path()) / to;
    // The target may name a subdirectory that does not exist yet, and copy_file would fail without
    // it.
    fs::create_directories(target.parent_path());
    fs::copy_file(from, target, fs::copy_options::overwrite_existing);
}

void SimPackage::removeLibrary(const std::string& name, const std::string& subdir)
{
    fs::remove(fs::path(m_dir.path()) / (subdir.empty() ? name : subdir + "/" + name));
}

void SimPackage::replaceWithEntrylessLibrary(const std::string& name)
{
    // Overwrites the copy at the top of the package, so it takes effect on libraries placed
    // without a subdirectory.
    copyLibrary(std::string(SIM_LIBRARY_DIR) + "/libsim-noentry.so", name);
}

void SimPackage::describe(const nlohmann::json& description) const
{
    m_dir.write("storelib-sim.json", description.dump(2));
}

std::vector<SimCall> SimPackage::journal() const { return readSimJournal(m_dir.file("storelib-sim.journal")); }

// Removing a journal that does not exist is no error, and journal() then returns an empty list.
void SimPackage::clearJournal() const { fs::remove(m_dir.file("storelib-sim.journal")); }

}  // namespace testing_support
