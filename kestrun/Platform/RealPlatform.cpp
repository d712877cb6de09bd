#include "kestrun/Platform/RealPlatform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr size_t c_Unbounded = static_cast<size_t>(-1);

// What the shell answered for a program it could not execute.
int execFailure(int err) { return err == ENOENT || err == ENOTDIR ? kNotFound : kCannotExecute; }

// Reads the child's output until it ends or `limit` bytes are in.
void collect(int fd, std::string& capture, size_t limit)
{
    char buf[4096];
    while (capture.size() < limit) {
        const size_t want = std::min(sizeof buf, limit - capture.size());
        ssize_t n = read(fd, buf, want);
        if (n > 0) { capture.append(buf, static_cast<size_t>(n)); continue; }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
}

// With the caller's standard streams closed a pipe can be handed 0, 1 or
// 2; the child's dup2 of such an end onto itself would keep its
// close-on-exec flag and the program would lose that stream, and a dup2
// onto it would close the end. Makes a close-on-exec pipe whose ends lie
// above 2.
bool pipeAboveStandardStreams(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > STDERR_FILENO)
            continue;
        const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) {
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        close(ends[i]);
        ends[i] = moved;
    }
    return true;
}

int spawn(const std::vector<std::string>& argv, bool outNull, bool errNull, std::string* capture, size_t limit)
{
    if (argv.empty() || argv[0].empty())
        return kNotStarted;
    int pipeFds[2] = {-1, -1};
    if (capture && !pipeAboveStandardStreams(pipeFds))
        return kNotStarted;
    // An exec failure is reported back through a close-on-exec pipe so
    // that a program that could not be executed is told apart from one
    // that ran and exited with the same status.
    int execFds[2];
    if (!pipeAboveStandardStreams(execFds)) {
        if (capture) { close(pipeFds[0]); close(pipeFds[1]); }
        return kNotStarted;
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        close(execFds[0]); close(execFds[1]);
        if (capture) { close(pipeFds[0]); close(pipeFds[1]); }
        return kNotStarted;
    }
    if (pid == 0) {
        close(execFds[0]);
        // A child whose output is no longer read must end on the broken
        // pipe, whatever this process does with the signal.
        signal(SIGPIPE, SIG_DFL);
        int devNull = (outNull || errNull) ? open("/dev/null", O_WRONLY) : -1;
        if (capture)
            dup2(pipeFds[1], STDOUT_FILENO);
        else if (outNull && devNull >= 0)
            dup2(devNull, STDOUT_FILENO);
        if (errNull && devNull >= 0)
            dup2(devNull, STDERR_FILENO);
        execvp(args[0], args.data());
        int err = errno;
        ssize_t ignored = write(execFds[1], &err, sizeof err);
        (void)ignored;
        _exit(execFailure(err));
    }
    close(execFds[1]);
    if (capture) {
        close(pipeFds[1]);
        collect(pipeFds[0], *capture, limit);
        close(pipeFds[0]);
    }
    int execErr = 0;
    ssize_t got;
    do { got = read(execFds[0], &execErr, sizeof execErr); } while (got < 0 && errno == EINTR);
    close(execFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return kNotStarted;
    }
    if (got == static_cast<ssize_t>(sizeof execErr))
        return execFailure(execErr);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return kNotStarted;
}

}  // namespace

int RealProcesses::run(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    return spawn(argv, options.stdoutToNull, options.stderrToNull, nullptr, c_Unbounded);
}

int RealProcesses::runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull)
{
    output.clear();
    return spawn(argv, false, stderrToNull, &output, c_Unbounded);
}

int RealProcesses::runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                                    bool stderrToNull)
{
    output.clear();
    return spawn(argv, false, stderrToNull, &output, limit);
}

void RealClock::sleepSeconds(unsigned seconds)
{
    unsigned left = seconds;
    while (left > 0)
        left = ::sleep(left);
}

long RealClock::processorTicks()
{
    struct tms t;
    ::times(&t);
    return static_cast<long>(t.tms_utime + t.tms_stime);
}

long RealClock::ticksPerSecond() { return sysconf(_SC_CLK_TCK); }

int RealPrivileges::setUserId(uid_t uid) { return ::setuid(uid); }

std::string RootedFiles::locate(const std::string& path) const
{
    return !m_root.empty() && !path.empty() && path[0] == '/' ? m_root + path : path;
}

int RootedFiles::open(const std::string& path, int flags, mode_t mode)
{
    return ::open(locate(path).c_str(), flags, mode);
}

int RootedFiles::stat(const std::string& path, struct stat64& st) { return ::stat64(locate(path).c_str(), &st); }

int RootedFiles::lstat(const std::string& path, struct stat64& st) { return ::lstat64(locate(path).c_str(), &st); }

int RootedFiles::statfs(const std::string& path, struct statfs& st) { return ::statfs(locate(path).c_str(), &st); }

int RootedFiles::unlink(const std::string& path) { return ::unlink(locate(path).c_str()); }

bool RootedFiles::list(const std::string& directory, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(locate(directory).c_str());
    if (!dir)
        return false;
    while (const dirent* entry = ::readdir(dir))
        names.push_back(entry->d_name);
    ::closedir(dir);
    return true;
}

void* RealLibraries::open(const std::string& nameOrPath) { return ::dlopen(nameOrPath.c_str(), RTLD_NOW); }

void* RealLibraries::symbol(void* handle, const char* name) { return ::dlsym(handle, name); }

int RealLibraries::close(void* handle) { return ::dlclose(handle); }

int RealMptControl::open(const std::string& node) { return m_files.open(node, O_RDWR | O_CLOEXEC); }

int RealMptControl::ioctl(int handle, unsigned long request, void* record) { return ::ioctl(handle, request, record); }

void RealMptControl::close(int handle) { ::close(handle); }

}  // namespace platform
