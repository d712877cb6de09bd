// The real machine: the one implementation of the platform that starts
// programs, loads libraries, sleeps, changes the user and calls the system
// on its paths. Its parts are exposed for what stands on them: a simulated
// host keeps its files under a root of its own (RootedFiles) and loads the
// libraries it resolved with the real loader, and a few tests exercise the
// fork/exec path itself against harmless programs.
#ifndef KESTRUN_PLATFORM_REAL_PLATFORM_H
#define KESTRUN_PLATFORM_REAL_PLATFORM_H

#include "kestrun/Platform/Platform.h"

#include <string>

namespace platform {

class RealProcesses : public Processes {
public:
    int run(const std::vector<std::string>& argv, const ProcessOptions& options) override;
    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override;
    int runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                         bool stderrToNull) override;
};

class RealClock : public Clock {
public:
    void sleepSeconds(unsigned seconds) override;
    long processorTicks() override;
    long ticksPerSecond() override;
};

// The mount directories belong to root.
class RealPrivileges : public Privileges {
public:
    int setUserId(uid_t uid) override;
    uid_t mountOwner() const override { return 0; }
};

// The system's absolute paths below `root`: the paths themselves for an
// empty root (the machine), <root><path> for a simulated host's or a test's
// tree. Relative paths are the working directory's either way.
class RootedFiles : public Files {
public:
    explicit RootedFiles(std::string root = std::string()) : m_root(std::move(root)) {}
    int open(const std::string& path, int flags, mode_t mode = 0) override;
    int stat(const std::string& path, struct stat64& st) override;
    int lstat(const std::string& path, struct stat64& st) override;
    int statfs(const std::string& path, struct statfs& st) override;
    int unlink(const std::string& path) override;
    bool list(const std::string& directory, std::vector<std::string>& names) override;

    const std::string& root() const { return m_root; }
    // Where the path lies on the machine.
    std::string locate(const std::string& path) const;

private:
    std::string m_root;
};

// dlopen with every symbol resolved at once.
class RealLibraries : public Libraries {
public:
    void* open(const std::string& nameOrPath) override;
    void* symbol(void* handle, const char* name) override;
    int close(void* handle) override;
};

// The control nodes opened among the given files, requests sent with ioctl.
class RealMptControl : public MptControl {
public:
    explicit RealMptControl(Files& files) : m_files(files) {}
    int open(const std::string& node) override;
    int ioctl(int handle, unsigned long request, void* record) override;
    void close(int handle) override;

private:
    Files& m_files;
};

class RealPlatform : public Platform {
public:
    RealPlatform() : m_mpt(m_files) {}
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    Processes& processes() override { return m_processes; }
    Clock& clock() override { return m_clock; }
    Privileges& privileges() override { return m_privileges; }
    Files& files() override { return m_files; }
    Libraries& libraries() override { return m_libraries; }
    MptControl& mptControl() override { return m_mpt; }

private:
    RealProcesses m_processes;
    RealClock m_clock;
    RealPrivileges m_privileges;
    RootedFiles m_files;
    RealLibraries m_libraries;
    RealMptControl m_mpt;
};

}  // namespace platform

#endif
