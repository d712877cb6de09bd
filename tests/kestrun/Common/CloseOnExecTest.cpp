// The descriptors the program opens itself must not reach the package
// scripts and tools it starts, and the ones it hands them must: a child's
// captured output arrives whatever standard descriptors the caller has.
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/XMLWriter.h"
#include "kestrun/Platform/RealPlatform.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::FakePlatform;

// When set, this program started again only writes the value to its
// standard output and ends: the real child a capture test starts.
const char c_Echo[] = "KESTRUN_TEST_ECHO";
const bool g_echo = [] {
    const char* text = std::getenv(c_Echo);
    if (!text)
        return false;
    const std::string line = std::string(text) + "\n";
    ::_exit(::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 3);
}();

// The descriptor of this process that refers to `path`, or -1.
int descriptorOf(const std::string& path)
{
    char wanted[PATH_MAX];
    if (!realpath(path.c_str(), wanted))
        return -1;
    DIR* dir = opendir("/proc/self/fd");
    int found = -1;
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == wanted)
            found = std::atoi(entry->d_name);
    }
    if (dir)
        closedir(dir);
    return found;
}

// Asserts that the open descriptor of `path` is closed on exec.
void expectCloseOnExec(const std::string& path, bool& checked)
{
    const int fd = descriptorOf(path);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    checked = true;
}

struct Opener {
    const char* what;
    // Opens a file the way the program does and checks it while it is open.
    std::function<void(FakePlatform& host, bool& checked)> openAndCheck;
};

TEST(CloseOnExec, EveryDescriptorTheProgramOpens)
{
    const Opener openers[] = {
        {"result document",
         [](FakePlatform& host, bool& checked) {
             XMLWriter writer;
             writer.setFileName(host.root.dir().file("result.xml"));
             expectCloseOnExec(host.root.dir().file("result.xml"), checked);
         }},
        {"debug log",
         [](FakePlatform& host, bool& checked) {
             DebugLog::getInstance()->enable(host.root.dir().file("debug.log"));
             expectCloseOnExec(host.root.dir().file("debug.log"), checked);
             DebugLog::getInstance()->disable();
         }},
        {"control-driver node",
         [](FakePlatform& host, bool& checked) {
             host.root.write("/dev/mptctl", "");
             platform::RealMptControl driver(host.root);
             const int handle = driver.open("/dev/mptctl");
             ASSERT_GE(handle, 0);
             expectCloseOnExec(host.root.path("/dev/mptctl"), checked);
             driver.close(handle);
         }},
        {"system file read as a stream",
         [](FakePlatform& host, bool& checked) {
             host.root.write("/proc/mounts", "none / rootfs rw 0 0\n");
             std::unique_ptr<std::istream> in = host.root.input("/proc/mounts");
             ASSERT_TRUE(in);
             expectCloseOnExec(host.root.path("/proc/mounts"), checked);
         }},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.what);
        FakePlatform host;
        bool checked = false;
        opener.openAndCheck(host, checked);
        EXPECT_TRUE(checked);
    }
}

// What a capture of this program echoing "captured" gives in a child with
// the given standard descriptors closed: the status, a blank, the output.
std::string captureWithClosed(const std::vector<int>& closed)
{
    testing_support::TempDir dir;
    const std::string report = dir.file("report");
    const pid_t child = fork();
    if (child == 0) {
        // Only the child gives up its descriptors; the test process keeps its own.
        for (int fd : closed)
            close(fd);
        ::setenv(c_Echo, "captured", 1);
        std::string out;
        const int status = platform::RealProcesses().runCapture({"/proc/self/exe"}, out, true);
        std::ofstream(report) << status << ' ' << out;
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed";
    return testing_support::readFile(report);
}

TEST(CloseOnExec, CapturedOutputArrivesWhenTheCallersStandardDescriptorsAreClosed)
{
    // The pipes are then handed the lowest free descriptors, the very ones
    // the child's streams must land on.
    const std::vector<std::vector<int>> cases = {{0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : cases) {
        std::string name;
        for (int fd : closed)
            name += std::to_string(fd) + " ";
        EXPECT_EQ("0 captured\n", captureWithClosed(closed)) << "closed " << name;
    }
    EXPECT_FALSE(g_echo);
}

}  // namespace
