// Recording fakes for the host seams, and temporary directories for tests.
#ifndef KESTRUN_TESTS_FAKE_SEAMS_H
#define KESTRUN_TESTS_FAKE_SEAMS_H

#include "kestrun/Platform/SystemSeams.h"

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
class RecordingRunner : public sys::ProcessRunner {
public:
    struct Call {
        std::vector<std::string> argv;
        sys::ProcessOptions options;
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

    int run(const std::vector<std::string>& argv, const sys::ProcessOptions& options) override;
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

class RecordingSleeper : public sys::Sleeper {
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

class FakePrivileges : public sys::Privileges {
public:
    int setUserId(uid_t uid) override { m_calls.push_back(uid); return m_result; }
    void failWith(int result) { m_result = result; }
    const std::vector<uid_t>& calls() const { return m_calls; }

private:
    int m_result = 0;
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

// A temporary tree standing in for "/".
class TempRoot : public sys::SystemRoot {
public:
    std::string path(const std::string& absolutePath) const override { return m_dir.path() + absolutePath; }
    const TempDir& dir() const { return m_dir; }
    void write(const std::string& absolutePath, const std::string& content) const
    {
        m_dir.write(absolutePath.substr(1), content);
    }

private:
    TempDir m_dir;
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

// All four fakes bound at once, for tests that drive whole components.
struct FakeHost {
    RecordingRunner runner;
    RecordingSleeper sleeper;
    TempRoot root;
    FakePrivileges privileges;
    sys::ScopedSeams bound{&runner, &sleeper, &root, &privileges};
};

std::string readFile(const std::string& path);

}  // namespace testing_support

#endif
