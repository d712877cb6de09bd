// Narrow interfaces between kestrun and the host it runs on: child processes,
// sleeps, absolute system paths and the process's user id. The program binds
// the real ones; tests bind recording fakes (tests/support/FakeSeams.h), so no
// test runs a system command, waits real seconds or reads the host's /etc.
#ifndef KESTRUN_SYSTEM_SEAMS_H
#define KESTRUN_SYSTEM_SEAMS_H

#include <cstddef>
#include <string>
#include <vector>
#include <sys/types.h>

namespace sys {

// How a child's standard streams are wired. The shell strings the program
// historically ran redirected to /dev/null; here that is done by descriptor.
struct ProcessOptions {
    bool stdoutToNull = false;
    bool stderrToNull = false;
};

// What run() reports besides a program's own exit status. The commands
// were once shell strings, and their callers read these as the shell gave
// them: a program that is not there is 127 and one that is there but cannot
// be executed 126; only when no child could be started at all (no pipe, no
// fork) is the result -1.
constexpr int kNotStarted = -1;
constexpr int kCannotExecute = 126;
constexpr int kNotFound = 127;

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs argv[0] (looked up on PATH when it holds no '/') with the given
    // arguments and waits for it. Returns the exit status (0..255), 128+N
    // when the child died of signal N, kNotFound or kCannotExecute when the
    // program could not be executed, kNotStarted when no child was started.
    virtual int run(const std::vector<std::string>& argv, const ProcessOptions& options) = 0;
    // As run(), collecting the child's standard output into `output`.
    virtual int runCapture(const std::vector<std::string>& argv, std::string& output,
                           bool stderrToNull = true) = 0;
    // As runCapture(), keeping at most `limit` bytes: once they are read
    // the pipe is closed and the child is waited for, so one that writes on
    // ends on a broken pipe instead of filling memory. This default cuts
    // what runCapture() collected, for runners whose children always end.
    virtual int runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                                 bool stderrToNull = true);
};

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleepSeconds(unsigned seconds) = 0;
    // Processor time consumed by this process, in clock ticks, and ticks per
    // second; the enclosure waits spin on it.
    virtual long processorTicks() = 0;
    virtual long ticksPerSecond() = 0;
};

// Maps absolute system paths ("/etc/redhat-release", "/proc/...", "/dev/...")
// to where they are read from: "/" on a real host, a temporary tree in tests.
class SystemRoot {
public:
    virtual ~SystemRoot() = default;
    virtual std::string path(const std::string& absolutePath) const = 0;
};

class Privileges {
public:
    virtual ~Privileges() = default;
    virtual int setUserId(uid_t uid) = 0;  // 0 on success, -1 on failure
};

struct Seams {
    ProcessRunner* runner;
    Sleeper* sleeper;
    SystemRoot* root;
    Privileges* privileges;
};

// The seams in force; the real host's until a test replaces them.
Seams& seams();
inline ProcessRunner& runner() { return *seams().runner; }
inline Sleeper& sleeper() { return *seams().sleeper; }
inline std::string systemPath(const std::string& absolutePath) { return seams().root->path(absolutePath); }
inline Privileges& privileges() { return *seams().privileges; }

// Replaces some or all seams for its lifetime (null keeps the current one).
class ScopedSeams {
public:
    ScopedSeams(ProcessRunner* runner, Sleeper* sleeper, SystemRoot* root, Privileges* privileges);
    ~ScopedSeams();
    ScopedSeams(const ScopedSeams&) = delete;
    ScopedSeams& operator=(const ScopedSeams&) = delete;

private:
    Seams m_saved;
};

// The real host's implementations, exposed for the few tests that exercise
// the fork/exec path itself against harmless programs.
ProcessRunner& realRunner();

}  // namespace sys

#endif
