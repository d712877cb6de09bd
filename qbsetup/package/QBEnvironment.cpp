#include "qbsetup/package/QBEnvironment.h"

#include "qbsetup/framework/QBConfigReader.h"
#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBVersionString.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int iStatus = 0;

bool isRoot() { return isRootUser(); }

bool isSupportedOS()
{
    QBConfigReader config(QBString("qbconfig.xml"));
    return isSupportedOS(config.getSupportedOSVersions());
}

bool isSupportedOS(const std::vector<QBString>& versions)
{
    const QBOSInfo running;
    return isSupportedOS(running, versions);
}

bool isSupportedOS(const QBOSInfo& os, const std::vector<QBString>& versions)
{
    const QBVersionString release = os.getKernelRelease();
    for (const QBString& configured : versions) {
        const QBVersionString version(configured);
        if (release.length() >= version.length() &&
            strncasecmp(release.c_str(), version.c_str(), version.length()) == 0)
            return true;
    }
    return false;
}

namespace {

// The program's arguments: the words of the command line and the null entry
// execvp wants. Built before the fork so the child only calls exec.
class ArgumentVector {
public:
    // False when the line does not fit the runner's limits.
    bool split(const char* commandLine)
    {
        if (std::strlen(commandLine) > static_cast<std::size_t>(runCommandMaxLength))
            return false;
        const std::string line(commandLine);
        std::size_t at = 0;
        while (at < line.size()) {
            if (line[at] == ' ') {
                ++at;
                continue;
            }
            const std::size_t end = line.find(' ', at);
            m_words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? line.size() : end;
        }
        if (m_words.size() > static_cast<std::size_t>(runCommandMaxWords))
            return false;
        for (std::string& word : m_words)
            m_argv.push_back(&word[0]);
        m_argv.push_back(nullptr);
        return true;
    }
    bool empty() const { return m_words.empty(); }
    char* const* argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// Enters a directory and returns to the previous one when it goes.
class DirectoryVisit {
public:
    explicit DirectoryVisit(const char* directory) : m_entered(false)
    {
        if (getcwd(m_previous, sizeof m_previous) == nullptr)
            return;
        m_entered = chdir(directory) == 0;
    }
    ~DirectoryVisit()
    {
        if (m_entered && chdir(m_previous) != 0) {
            // The previous directory vanished meanwhile; nothing to go back to.
        }
    }
    bool entered() const { return m_entered; }
    DirectoryVisit(const DirectoryVisit&) = delete;
    DirectoryVisit& operator=(const DirectoryVisit&) = delete;

private:
    char m_previous[1024];
    bool m_entered;
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    void reset()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }
    int* put() { return &m_fd; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

private:
    int m_fd;
};

// With the caller's standard streams closed the pipe can be handed 0, 1
// or 2; the child's dup2 of such an end onto itself would keep its
// close-on-exec flag and the program would lose that stream. Moves the
// descriptor above 2, still closed at exec.
bool aboveStandardStreams(Descriptor& end)
{
    if (end.get() > STDERR_FILENO)
        return true;
    const int moved = fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    end.reset();
    *end.put() = moved;
    return true;
}

// The child's last words when its program cannot be started; only calls
// that are safe after fork.
[[noreturn]] void failStart()
{
    const int error = errno;
    static const char prefix[] = "execvp: ";
    const char* text = std::strerror(error);
    if (write(STDERR_FILENO, prefix, sizeof prefix - 1) < 0 || write(STDERR_FILENO, text, std::strlen(text)) < 0 ||
        write(STDERR_FILENO, "\n", 1) < 0 || write(STDOUT_FILENO, "\n", 1) < 0) {
        // Nobody is left to tell.
    }
    _exit(1);
}

// The child's exit status; -1 for a child that did not exit by itself.
int waitFor(pid_t child)
{
    int status = 0;
    pid_t done;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        return -1;
    iStatus = status;
    if (!WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

int runCommand(const char* directory, const char* commandLine)
{
    iStatus = 0;
    if (directory == nullptr || commandLine == nullptr)
        return -1;
    ArgumentVector arguments;
    if (!arguments.split(commandLine) || arguments.empty())
        return -1;
    DirectoryVisit visit(directory);
    if (!visit.entered())
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execvp(arguments.argv()[0], arguments.argv());
        failStart();
    }
    return waitFor(child);
}

int runCommand(const char* directory, const char* commandLine, char* output, int outputSize)
{
    iStatus = 0;
    if (output == nullptr)
        return runCommand(directory, commandLine);
    if (directory == nullptr || commandLine == nullptr || outputSize <= 0)
        return -1;
    ArgumentVector arguments;
    if (!arguments.split(commandLine) || arguments.empty())
        return -1;
    DirectoryVisit visit(directory);
    if (!visit.entered())
        return -1;
    Descriptor readEnd, writeEnd;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    *readEnd.put() = ends[0];
    *writeEnd.put() = ends[1];
    if (!aboveStandardStreams(readEnd) || !aboveStandardStreams(writeEnd))
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The pipe's own descriptors close at exec; the copies on 1 and 2
        // stay open for the program.
        if (dup2(writeEnd.get(), STDOUT_FILENO) < 0 || dup2(writeEnd.get(), STDERR_FILENO) < 0)
            _exit(1);
        execvp(arguments.argv()[0], arguments.argv());
        failStart();
    }
    writeEnd.reset();
    // Read to the end even when the buffer is full: a child blocked on a
    // full pipe would never exit.
    std::size_t kept = 0;
    const std::size_t room = static_cast<std::size_t>(outputSize) - 1;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(readEnd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const std::size_t take = std::min(room - kept, static_cast<std::size_t>(got));
        std::memcpy(output + kept, chunk, take);
        kept += take;
    }
    output[kept] = '\0';
    readEnd.reset();
    return waitFor(child);
}
