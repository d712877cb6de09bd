// The descriptors the program opens itself must not reach the package
// scripts and tools it starts.
#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/XMLWriter.h"
#include "kestrun/Platform/RealPlatform.h"

#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace {

using testing_support::FakePlatform;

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

}  // namespace
