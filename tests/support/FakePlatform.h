// A recording fake of the platform, its parts, and temporary directories
// for tests. No part runs a system command, waits real seconds, loads a
// library of the machine or reads the machine's own system files.
#ifndef KESTRUN_TESTS_FAKE_PLATFORM_H
#define KESTRUN_TESTS_FAKE_PLATFORM_H

#include "kestrun/Platform/Platform.h"
#include "kestrun/Platform/RealPlatform.h"
#include "tests/support/FakeMptControl.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Records every command. A command's result and side effect are scripted by
// its joined text ("rpm -e x") or, failing that, by argv[0]; unscripted
// commands succeed with exit status 0 and print nothing. A script can print
// without end: a bounded capture gets its limit's worth, an unbounded one
// runs out of memory (std::length_error), as it would on a real host.
class RecordingRunner : public platform::Processes {
public:
    struct Call {
        std::vector<std::string> argv;
        platform::ProcessOptions options;
        bool captured = false;
        size_t limit = static_cast<size_t>(-1);  // the bound of a bounded capture
        std::string text() const;  // argv joined with single blanks
    };
    struct Script {
        int status = 0;
        std::string output;
        bool endless = false;  // the output repeated for ever
        std::function<void(const std::vector<std::string>&)> effect;
    };

    int run(const std::vector<std::string>& argv, const platform::ProcessOptions& options) override;
    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override;
    int runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                         bool stderrToNull) override;

    void script(const std::string& key, Script s) { m_scripts[key] = std::move(s); }
    void script(const std::string& key, int status, std::string output = {})
    {
        Script s;
        s.status = status;
        s.output = std::move(output);
        m_scripts[key] = std::move(s);
    }
    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<std::string> texts() const;
    void clear() { m_calls.clear(); }

private:
    const Script* find(const std::vector<std::string>& argv) const;
    int capture(const std::vector<std::string>& argv, std::string& output, size_t limit, bool stderrToNull);
    std::vector<Call> m_calls;
    std::map<std::string, Script> m_scripts;
};

class RecordingSleeper : public platform::Clock {
public:
    void sleepSeconds(unsigned seconds) override { m_sleeps.push_back(seconds); m_ticks += seconds * 100L; }
    // Each reading advances the clock so that busy waits end without spinning.
    long processorTicks() override { return m_ticks += m_tickStep; }
    long ticksPerSecond() override { return 100; }
    const std::vector<unsigned>& sleeps() const { return m_sleeps; }
    unsigned total() const;
    void setTickStep(long step) { m_tickStep = step; }

private:
    std::vector<unsigned> m_sleeps;
    long m_ticks = 0;
    long m_tickStep = 10;
};

// Records user changes; the mount directories belong to root unless a test
// makes them the user it runs as.
class FakePrivileges : public platform::Privileges {
public:
    int setUserId(uid_t uid) override { m_calls.push_back(uid); return m_result; }
    uid_t mountOwner() const override { return m_mountOwner; }
    void failWith(int result) { m_result = result; }
    void setMountOwner(uid_t owner) { m_mountOwner = owner; }
    const std::vector<uid_t>& calls() const { return m_calls; }

private:
    int m_result = 0;
    uid_t m_mountOwner = 0;
    std::vector<uid_t> m_calls;
};

// A fresh directory removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }
    // Writes a file below the directory, creating parent folders.
    void write(const std::string& relative, const std::string& content) const;
    bool exists(const std::string& relative) const;
    std::string read(const std::string& relative) const;

private:
    std::string m_path;
};

namespace detail {
// Made before the files that lie in it.
struct TempRootDir {
    TempDir m_dir;
};
}  // namespace detail

// A temporary tree standing in for "/": the system's files of a fake host.
class TempRoot : private detail::TempRootDir, public platform::RootedFiles {
public:
    TempRoot() : platform::RootedFiles(m_dir.path()) {}
    // Where an absolute system path lies in the tree.
    std::string path(const std::string& absolutePath) const { return m_dir.path() + absolutePath; }
    const TempDir& dir() const { return m_dir; }
    void write(const std::string& absolutePath, const std::string& content) const
    {
        m_dir.write(absolutePath.substr(1), content);
    }
};

// Libraries found under the names (or system paths) a test maps onto real
// files, and a package directory's own libraries (relative paths such as
// "./libstorelib.so"), loaded from the working directory. Any other bare
// name or absolute path is not found: no library of the machine is loaded.
class FakeLibraries : public platform::Libraries {
public:
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
    int closes = 0;

    void* open(const std::string& nameOrPath) override;
    void* symbol(void* handle, const char* name) override { return m_loader.symbol(handle, name); }
    int close(void* handle) override;

private:
    platform::RealLibraries m_loader;
};

// The recording fake of the whole platform, for tests that drive whole
// components: each part a member the test scripts and reads.
class FakePlatform : public platform::Platform {
public:
    RecordingRunner runner;
    RecordingSleeper sleeper;
    TempRoot root;
    FakePrivileges user;
    FakeLibraries loader;
    FakeMptControl mpt;

    platform::Processes& processes() override { return runner; }
    platform::Clock& clock() override { return sleeper; }
    platform::Privileges& privileges() override { return user; }
    platform::Files& files() override { return root; }
    platform::Libraries& libraries() override { return loader; }
    platform::MptControl& mptControl() override { return mpt; }
};

// A platform made of the parts of another, some of them replaced: a
// simulated host with a test's own library loader or sleeper, say.
class ComposedPlatform : public platform::Platform {
public:
    explicit ComposedPlatform(platform::Platform& base)
        : m_processes(&base.processes()), m_clock(&base.clock()), m_privileges(&base.privileges()),
          m_files(&base.files()), m_libraries(&base.libraries()), m_mpt(&base.mptControl())
    {
    }
    ComposedPlatform& withProcesses(platform::Processes& p) { m_processes = &p; return *this; }
    ComposedPlatform& withClock(platform::Clock& c) { m_clock = &c; return *this; }
    ComposedPlatform& withPrivileges(platform::Privileges& p) { m_privileges = &p; return *this; }
    ComposedPlatform& withFiles(platform::Files& f) { m_files = &f; return *this; }
    ComposedPlatform& withLibraries(platform::Libraries& l) { m_libraries = &l; return *this; }

    platform::Processes& processes() override { return *m_processes; }
    platform::Clock& clock() override { return *m_clock; }
    platform::Privileges& privileges() override { return *m_privileges; }
    platform::Files& files() override { return *m_files; }
    platform::Libraries& libraries() override { return *m_libraries; }
    platform::MptControl& mptControl() override { return *m_mpt; }

private:
    platform::Processes* m_processes;
    platform::Clock* m_clock;
    platform::Privileges* m_privileges;
    platform::Files* m_files;
    platform::Libraries* m_libraries;
    platform::MptControl* m_mpt;
};

// Changes the working directory for its lifetime; the program works in the
// package directory, so tests run it in a temporary one.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::string m_previous;
};

std::string readFile(const std::string& path);

}  // namespace testing_support

#endif
