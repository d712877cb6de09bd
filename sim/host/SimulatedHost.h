// A simulated host: the process runner, sleeper, system root, privileges
// and library loader of kestrun bound together over one simulation root
// directory. Commands are emulated inside the root, never run; every one
// is journalled as its argument vector. See sim/README.md.
#ifndef SIM_HOST_SIMULATED_HOST_H
#define SIM_HOST_SIMULATED_HOST_H

#include "kestrun/Platform/SystemSeams.h"
#include "repository/LibraryLoader.h"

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

class SimulatedHost : public sys::ProcessRunner,
                      public sys::Sleeper,
                      public sys::SystemRoot,
                      public sys::Privileges,
                      public repository::LibraryLoader {
public:
    // Reads <root>/sim-host-faults.json when present.
    explicit SimulatedHost(std::string root);

    int run(const std::vector<std::string>& argv, const sys::ProcessOptions& options) override;
    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override;

    void sleepSeconds(unsigned seconds) override;
    long processorTicks() override { return m_ticks += 10; }
    long ticksPerSecond() override { return 100; }

    std::string path(const std::string& absolutePath) const override;
    int setUserId(uid_t) override { return 0; }

    void* open(const std::string& nameOrPath) override;
    void* symbol(void* handle, const char* name) override;
    int close(void* handle) override;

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
    std::vector<Fault> m_faults;
    std::map<size_t, int> m_faultHits;
    long m_ticks = 0;
    unsigned m_slept = 0;
};

} // namespace simhost

#endif
