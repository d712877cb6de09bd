// Everything kestrun and its repository client ask of the host they run on,
// in one interface: child processes, sleeps and the processor clock, the
// process's user, files under the system root, shared libraries and the
// Fusion-MPT control drivers. main builds one for the real machine
// (RealPlatform.h) and hands it down by reference; the demo package's
// program builds a simulated host (sim/host), tests a recording fake
// (tests/support/FakePlatform.h). Nothing else in the product starts a
// program, loads a library, sleeps, changes its user or opens a path of the
// system.
#ifndef KESTRUN_PLATFORM_PLATFORM_H
#define KESTRUN_PLATFORM_PLATFORM_H

#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

namespace platform {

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

class Processes {
public:
    virtual ~Processes() = default;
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
    // what runCapture() collected, for hosts whose children always end.
    virtual int runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                                 bool stderrToNull = true);
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleepSeconds(unsigned seconds) = 0;
    // Processor time consumed by this process, in clock ticks, and ticks per
    // second; the enclosure waits spin on it.
    virtual long processorTicks() = 0;
    virtual long ticksPerSecond() = 0;
};

class Privileges {
public:
    virtual ~Privileges() = default;
    virtual int setUserId(uid_t uid) = 0;  // 0 on success, -1 on failure
    // The owner the repository client's mount directories must have: root
    // on the machine, the user it runs as on a simulated host.
    virtual uid_t mountOwner() const = 0;
};

// The host's files. An absolute path ("/etc/redhat-release", "/proc/...",
// "/dev/...") names a file of the system, which a simulated host or a test
// keeps under a root directory of its own; a relative one names a file of
// the working directory, the package directory. Results as the system
// calls of the same names give them (-1 and errno on failure).
class Files {
public:
    virtual ~Files() = default;
    virtual int open(const std::string& path, int flags, mode_t mode = 0) = 0;
    virtual int stat(const std::string& path, struct stat64& st) = 0;
    virtual int lstat(const std::string& path, struct stat64& st) = 0;
    virtual int statfs(const std::string& path, struct statfs& st) = 0;
    virtual int unlink(const std::string& path) = 0;
    // The names in a directory in the order the directory gives them, "."
    // and ".." included; false when it cannot be opened.
    virtual bool list(const std::string& directory, std::vector<std::string>& names) = 0;

    // stat() succeeds.
    bool exists(const std::string& path);
    // The file opened for reading as a stream, read as far as the caller
    // reads; null when it cannot be opened.
    std::unique_ptr<std::istream> input(const std::string& path);
    // The whole content; false when the file cannot be opened.
    bool read(const std::string& path, std::string& content);
};

class Libraries {
public:
    virtual ~Libraries() = default;
    // A bare name is searched the way the dynamic loader searches; a path
    // is opened as given. Every symbol is resolved at once. Null on failure.
    virtual void* open(const std::string& nameOrPath) = 0;
    virtual void* symbol(void* handle, const char* name) = 0;
    // The dlclose result.
    virtual int close(void* handle) = 0;
};

// The kernel's Fusion-MPT control drivers: a control node and requests sent
// to it.
class MptControl {
public:
    virtual ~MptControl() = default;
    // Opens the absolute node path ("/dev/mptctl") read-write; a handle of
    // 0 or more, or -1.
    virtual int open(const std::string& node) = 0;
    // Sends one request with its record passed by address; 0 is success.
    virtual int ioctl(int handle, unsigned long request, void* record) = 0;
    virtual void close(int handle) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual Processes& processes() = 0;
    virtual Clock& clock() = 0;
    virtual Privileges& privileges() = 0;
    virtual Files& files() = 0;
    virtual Libraries& libraries() = 0;
    virtual MptControl& mptControl() = 0;

    // The running kernel's release as "uname -r" prints it, line end
    // included; the command's status.
    int kernelRelease(std::string& release);
};

}  // namespace platform

#endif
