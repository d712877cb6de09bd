// A simulated host: the platform of kestrun over one simulation root
// directory. Commands are emulated inside the root, never run, and every
// one is journalled as its argument vector; the system's files lie under
// the root; libraries are found inside it only; the mount directories
// belong to the user the simulation runs as. See sim/README.md.
#ifndef SIM_HOST_SIMULATED_HOST_H
#define SIM_HOST_SIMULATED_HOST_H

#include "kestrun/Platform/Platform.h"
#include "kestrun/Platform/RealPlatform.h"

#include <map>
#include <string>
#include <vector>

namespace simhost {

struct Fault {
    std::string command;   // argv[0], its base name, or the argv joined by blanks (a prefix)
    int times = -1;        // how many matching calls fail; -1 every one
    int status = 1;        // exit status of a failing call
    bool cannotStart = false; // the call reports -1, as a command that cannot be started
};

// Bare names are searched in the root's usr/lib only, and the system's
// absolute paths under the root; the real machine's libraries are never
// seen. A relative path names a file of the working directory.
class SimulatedLibraries : public platform::Libraries {
public:
    explicit SimulatedLibraries(const platform::RootedFiles& files) : m_files(files) {}
    void* open(const std::string& nameOrPath) override;
    void* symbol(void* handle, const char* name) override { return m_loader.symbol(handle, name); }
    int close(void* handle) override { return m_loader.close(handle); }

private:
    const platform::RootedFiles& m_files;
    platform::RealLibraries m_loader;
};

class SimulatedHost : public platform::Platform,
                      public platform::Processes,
                      public platform::Clock,
                      public platform::Privileges {
public:
    // Reads <root>/sim-host-faults.json when present.
    explicit SimulatedHost(std::string root);
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    platform::Processes& processes() override { return *this; }
    platform::Clock& clock() override { return *this; }
    platform::Privileges& privileges() override { return *this; }
    platform::Files& files() override { return m_files; }
    platform::Libraries& libraries() override { return m_libraries; }
    // The real control drivers' way of opening a node, among the root's
    // files: the nodes the emulated mknod leaves are plain files, which
    // answer no request.
    platform::MptControl& mptControl() override { return m_mpt; }

    int run(const std::vector<std::string>& argv, const platform::ProcessOptions& options) override;
    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override;

    void sleepSeconds(unsigned seconds) override;
    long processorTicks() override { return m_ticks += 10; }
    long ticksPerSecond() override { return 100; }

    int setUserId(uid_t) override { return 0; }
    uid_t mountOwner() const override;

    // Where an absolute system path lies under the root; other paths as
    // they are.
    std::string path(const std::string& absolutePath) const { return m_files.locate(absolutePath); }

    void addFault(const Fault& fault) { m_faults.push_back(fault); }
    const std::string& root() const { return m_root; }
    unsigned slept() const { return m_slept; }

private:
    int execute(const std::vector<std::string>& argv, std::string& output);
    int emulate(const std::vector<std::string>& argv, std::string& output);
    const Fault* fault(const std::vector<std::string>& argv);
    std::string map(const std::string& p) const;
    void journal(const std::string& line) const;
    int mount(const std::vector<std::string>& argv);
    int umount(const std::vector<std::string>& argv);
    int list(const std::vector<std::string>& args, std::string& output);
    bool isMounted(const std::string& dir) const;
    void revealPendingDisks();
    int installScript(const std::string& verb);

    std::string m_root;
    platform::RootedFiles m_files;
    SimulatedLibraries m_libraries;
    platform::RealMptControl m_mpt;
    std::vector<Fault> m_faults;
    std::map<size_t, int> m_faultHits;
    long m_ticks = 0;
    unsigned m_slept = 0;
};

} // namespace simhost

#endif
