// The child-process runner against a helper program, on the real
// machine's process runner: argument vectors without a shell, exit
// statuses, the captured output and its limits, the working directory
// around the call, and the refusals; and the runner's forms on the
// process's platform.
#include "qbsetup/package/QBEnvironment.h"

#include "qbsetup/platform/RealPlatform.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string helper = QBSETUP_RUN_HELPER;

// The runner's two forms on the real machine's process runner; it only
// ever starts the helper program.
qbplatform::Processes& realProcesses()
{
    static qbplatform::RealPlatform machine;
    return machine.processes();
}

int runCommand(const char* directory, const char* commandLine)
{
    return ::runCommand(realProcesses(), directory, commandLine, nullptr, 0);
}

int runCommand(const char* directory, const char* commandLine, char* output, int outputSize)
{
    return ::runCommand(realProcesses(), directory, commandLine, output, outputSize);
}

std::string currentDirectory()
{
    char here[PATH_MAX];
    return getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string();
}

std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

struct Captured {
    int result;
    std::string output;
};

Captured capture(const std::string& directory, const std::string& line, int size)
{
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1) + 16, 'Z');
    const int result = runCommand(directory.c_str(), line.c_str(), buffer.data(), size);
    return {result, result == -1 && buffer[0] == 'Z' ? std::string() : std::string(buffer.data())};
}

TEST(RunCommand, ArgumentsAreWordsWithoutAShell)
{
    testing_support::TempDir dir;
    const std::string before = currentDirectory();
    const Captured run = capture(dir.path(), helper + " args  -l   $HOME 'a b' ;echo", 4096);
    EXPECT_EQ(0, run.result);
    EXPECT_EQ("[-l]\n[$HOME]\n['a]\n[b']\n[;echo]\ncwd=" + realPath(dir.path()) + "\n", run.output);
    EXPECT_EQ(before, currentDirectory());
}

TEST(RunCommand, ExitStatusAndRawWaitStatus)
{
    testing_support::TempDir dir;
    struct {
        std::string line;
        int result;
        bool exited;
        int code;
    } cases[] = {
        {helper + " write 0 0", 0, true, 0},
        {helper + " write 0 3", 3, true, 3},
        {helper + " write 10 200", 200, true, 200},
        // A killed child is a failure, never a 0 read from its status.
        {helper + " signal", -1, false, 0},
        {dir.path("no-such-program"), 1, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, runCommand(dir.path().c_str(), c.line.c_str())) << c.line;
        EXPECT_EQ(c.exited, WIFEXITED(iStatus)) << c.line;
        if (c.exited)
            EXPECT_EQ(c.code, WEXITSTATUS(iStatus)) << c.line;
        else
            EXPECT_EQ(SIGKILL, WTERMSIG(iStatus)) << c.line;
        char buffer[256];
        EXPECT_EQ(c.result, runCommand(dir.path().c_str(), c.line.c_str(), buffer, sizeof buffer)) << c.line;
    }
}

TEST(RunCommand, CapturedOutputKeepsTheFirstBytesAndDrainsThePipe)
{
    testing_support::TempDir dir;
    // Far more than a pipe holds: the child must not block.
    const Captured big = capture(dir.path(), helper + " write 300000 5", 16);
    EXPECT_EQ(5, big.result);
    EXPECT_EQ("012345678901234", big.output);

    const Captured both = capture(dir.path(), helper + " write 12 0", 64);
    EXPECT_EQ(0, both.result);
    EXPECT_EQ("012345678901to stderr\n", both.output);

    const Captured single = capture(dir.path(), helper + " write 5 0", 1);
    EXPECT_EQ(0, single.result);
    EXPECT_EQ("", single.output);

    // The error text on standard error, then a line end of its own on
    // standard output.
    const Captured missing = capture(dir.path(), dir.path("absent") + " x", 256);
    EXPECT_EQ(1, missing.result);
    EXPECT_EQ(std::string("execvp: ") + std::strerror(ENOENT) + "\n\n", missing.output);
}

// What a capture run in a child with some of its standard descriptors
// closed gives: the result, a blank, then the captured output.
std::string captureWithClosed(const std::string& directory, const std::string& line, const std::vector<int>& closed)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return "no report pipe";
    const pid_t child = fork();
    if (child == 0) {
        // Only the child gives up its descriptors; the test process keeps its own.
        if (report[1] <= STDERR_FILENO)
            _exit(2);
        for (int fd : closed)
            close(fd);
        const Captured run = capture(directory, line, 256);
        const std::string text = std::to_string(run.result) + " " + run.output;
        const bool sent = write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        _exit(sent ? 0 : 3);
    }
    close(report[1]);
    std::string text;
    char chunk[256];
    ssize_t got;
    while ((got = read(report[0], chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    close(report[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + text;
    return text;
}

TEST(RunCommand, BothStreamsArriveWhenTheCallersStandardDescriptorsAreClosed)
{
    testing_support::TempDir dir;
    // The pipe is then handed the lowest free descriptors, the very ones
    // the program's streams must land on.
    const std::vector<std::vector<int>> cases = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& closed : cases)
        EXPECT_EQ("0 012345678901to stderr\n", captureWithClosed(dir.path(), helper + " write 12 0", closed))
            << "closed " << closed[0] << " and " << closed[1];
}

TEST(RunCommand, RefusalsRunNothing)
{
    testing_support::TempDir dir;
    const std::string marker = dir.path("ran");
    // Each refused line would create the marker if it ran.
    const std::string touch = helper + " touch " + marker;
    const std::string twelveWords = touch + " 4 5 6 7 8 9 10 11 12";
    const std::string elevenWords = touch + " 4 5 6 7 8 9 10 11";
    const std::string longLine = touch + std::string(1024 - touch.size(), ' ');
    const std::string fittingLine = touch + std::string(1023 - touch.size(), ' ');
    const std::string before = currentDirectory();
    char buffer[64];
    struct {
        const char* name;
        const char* directory;
        const char* line;
        char* output;
        int size;
    } refused[] = {
        {"null directory", nullptr, touch.c_str(), nullptr, 0},
        {"null line", dir.path().c_str(), nullptr, nullptr, 0},
        {"capture with null line", dir.path().c_str(), nullptr, buffer, 64},
        {"capture size 0", dir.path().c_str(), touch.c_str(), buffer, 0},
        {"capture size negative", dir.path().c_str(), touch.c_str(), buffer, -5},
        {"missing directory", "/nonexistent-qb-dir", touch.c_str(), nullptr, 0},
        {"twelve words", dir.path().c_str(), twelveWords.c_str(), nullptr, 0},
        {"twelve words captured", dir.path().c_str(), twelveWords.c_str(), buffer, 64},
        {"1024 characters", dir.path().c_str(), longLine.c_str(), nullptr, 0},
        {"blanks only", dir.path().c_str(), "   ", nullptr, 0},
    };
    for (const auto& r : refused) {
        iStatus = 77;
        const int result = r.output != nullptr ? runCommand(r.directory, r.line, r.output, r.size)
                                               : runCommand(r.directory, r.line);
        EXPECT_EQ(-1, result) << r.name;
        EXPECT_EQ(0, iStatus) << r.name;
        EXPECT_NE(0, access(marker.c_str(), F_OK)) << r.name;
        EXPECT_EQ(before, currentDirectory()) << r.name;
    }
    // The limits themselves still run.
    EXPECT_EQ(0, runCommand(dir.path().c_str(), elevenWords.c_str()));
    EXPECT_EQ(0, access(marker.c_str(), F_OK));
    unlink(marker.c_str());
    EXPECT_EQ(0, runCommand(dir.path().c_str(), fittingLine.c_str()));
    EXPECT_EQ(0, access(marker.c_str(), F_OK));
}

// The forms without a runner use the process's platform: the words, the
// directory and the size of the capture reach it, its wait status comes
// back.
TEST(RunCommand, TheProcessPlatformRunsTheWords)
{
    qbtest::FakeProcesses& processes = qbtest::processFake().processes();
    processes.waitStatus = 3 << 8;
    processes.output = "captured text";
    EXPECT_EQ(3, ::runCommand("/pkg", "tool  -x   y"));
    EXPECT_EQ(3 << 8, iStatus);
    char buffer[8];
    EXPECT_EQ(3, ::runCommand("/pkg", "tool", buffer, sizeof buffer));
    EXPECT_STREQ("capture", buffer);
    ASSERT_EQ(2u, processes.runs.size());
    EXPECT_EQ("/pkg", processes.runs[0].directory);
    EXPECT_EQ((std::vector<std::string>{"tool", "-x", "y"}), processes.runs[0].words);
    EXPECT_FALSE(processes.runs[0].capturing);
    EXPECT_TRUE(processes.runs[1].capturing);
    EXPECT_EQ(7u, processes.runs[1].keep);

    // A child killed by a signal, and nothing started at all.
    processes.waitStatus = SIGKILL;
    EXPECT_EQ(-1, ::runCommand("/pkg", "tool"));
    EXPECT_EQ(SIGKILL, iStatus);
    processes.starts = false;
    EXPECT_EQ(-1, ::runCommand("/pkg", "tool", buffer, sizeof buffer));
    EXPECT_EQ(0, iStatus);
    EXPECT_EQ(4u, processes.runs.size());
    // Refused lines never reach it.
    EXPECT_EQ(-1, ::runCommand("/pkg", "   "));
    EXPECT_EQ(4u, processes.runs.size());
}

}  // namespace
