// Runs the built program itself, in a fresh package directory.
#include "ArgumentVector.h"
#include "FakeSeams.h"
#include "LogText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::TempDir;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
};

Outcome runKestrun(const TempDir& dir, const std::vector<std::string>& args)
{
    testing_support::ArgumentVector argv(args, KESTRUN_BINARY);

    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (chdir(dir.path().c_str()) == 0)
            execv(argv.argv()[0], argv.argv());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            outcome.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

TEST(EndToEnd, NoArgumentsPrintsUsageAndExitsNine)
{
    TempDir dir;
    Outcome run = runKestrun(dir, {});
    EXPECT_EQ(9, run.exitCode);
    EXPECT_EQ(0u, run.out.find(std::string(72, '=') + "\nFirmware Download Program\n"));
    EXPECT_EQ(std::string::npos, run.out.find("<?xml"));
}

TEST(EndToEnd, VersionPrintsBannerAndExitsNine)
{
    TempDir dir;
    Outcome run = runKestrun(dir, {"-v"});
    EXPECT_EQ(9, run.exitCode);
    EXPECT_EQ("Corvanest Server SAS Firmware Download Program v.6.3\n", run.out);
}

TEST(EndToEnd, DebugWithoutModeWritesOnlyTheLog)
{
    TempDir dir;
    Outcome run = runKestrun(dir, {"-debug"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.out);
    ASSERT_TRUE(dir.exists("debug.log"));
    const std::string opening = "<T>" + std::string(47, '=') + "\n<T><T>FWKWrapper: Logging enabled\n\n\n";
    EXPECT_EQ(0u, testing_support::maskTimePrefixes(dir.read("debug.log")).find(opening)) << dir.read("debug.log");
}

}  // namespace
