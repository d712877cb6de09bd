// The package directory the fuzz targets run kestrun's parts in: the scripted
// StoreLib stand-in under the three library names, and the stand-in's script
// functions. The program finds its libraries in the working directory, so a
// target runs each input in the package (testing_support::ScopedChdir) and
// leaves it afterwards: libFuzzer's own paths may be relative.
#ifndef KESTRUN_FUZZ_SCRIPTED_PACKAGE_H
#define KESTRUN_FUZZ_SCRIPTED_PACKAGE_H

#include "tests/fuzz/kestrun/ScriptedStoreLib.h"

#include <cstdlib>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzing {

class ScriptedPackage {
public:
    static ScriptedPackage& instance()
    {
        static ScriptedPackage package;
        return package;
    }
    const std::string& dir() const { return m_dir; }
    void load(const uint8_t* script, size_t size) const { m_load(script, size); }
    unsigned transfers() const { return m_transfers(); }

    ~ScriptedPackage()
    {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

private:
    ScriptedPackage()
    {
        char pattern[] = "/tmp/kestrun-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        m_dir = pattern;
        for (const char* name : {"libstorelib.so", "libstorelibir.so", "libstorelibir-2.so"})
            if (symlink(SCRIPTED_STORELIB, (m_dir + "/" + name).c_str()) != 0)
                std::abort();
        // Held open for the process: the program's own loads and unloads
        // then share this one instance and its script.
        void* handle = dlopen(SCRIPTED_STORELIB, RTLD_NOW);
        if (!handle)
            std::abort();
        m_load = reinterpret_cast<ScriptedStoreLibLoad>(dlsym(handle, "scriptedStoreLibLoad"));
        m_transfers = reinterpret_cast<ScriptedStoreLibTransfers>(dlsym(handle, "scriptedStoreLibTransfers"));
        if (!m_load || !m_transfers)
            std::abort();
    }
    std::string m_dir;
    ScriptedStoreLibLoad m_load = nullptr;
    ScriptedStoreLibTransfers m_transfers = nullptr;
};

}  // namespace fuzzing

#endif
