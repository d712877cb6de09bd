/*
 * Runs child programs by fork and exec, and holds the table of pointers through which callers
 * reach the process runner, sleeper, system root and privileges. The run methods all end in one
 * spawn function, which differs only in where output goes and how much is kept. The table starts
 * with the real implementations, and a ScopedSeams swaps entries in it and later puts the saved
 * copy back. It is one unlocked object for the whole process, so a swap is seen by every caller.
 */
#include "kestrun/Platform/SystemSeams.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {
namespace {

constexpr size_t c_Unbounded = static_cast<size_t>(-1);

class PosixProcessRunner : public ProcessRunner {
public:
    int run(const std::vector<std::string>& argv, const ProcessOptions& options) override
    {
        return spawn(argv, options.stdoutToNull, options.stderrToNull, nullptr, c_Unbounded);
    }

    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override
    {
        output.clear();
        return spawn(argv, false, stderrToNull, &output, c_Unbounded);
    }

    int runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                         bool stderrToNull) override
    {
        output.clear();
        return spawn(argv, false, stderrToNull, &output, limit);
    }

private:
    // What the shell answered for a program it could not execute.
    static int execFailure(int err) { return err == ENOENT || err == ENOTDIR ? kNotFound : kCannotExecute; }

    // Reads the child's output until it ends or `limit` bytes are in.
    static void collect(int fd, std::string& capture, size_t limit)
    {
        char buf[4096];
        // With a limit of 5000, a full first read takes 4096 bytes and the next asks for at most
        // 904, so the capture never passes the limit. A limit of 0 reads nothing.
        while (capture.size() < limit) {
            const size_t want = std::min(sizeof buf, limit - capture.size());
            ssize_t n = read(fd, buf, want);
            if (n > 0) { capture.append(buf, static_cast<size_t>(n)); continue; }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }

    static int spawn(const std::vector<std::string>& argv, bool outNull, bool errNull, std::string* capture,
                     size_t limit)
    {
        if (argv.empty() || argv[0].empty())
            return kNotStarted;
        int pipeFds[2] = {-1, -1};
        if (capture && pipe2(pipeFds, O_CLOEXEC) != 0)
            return kNotStarted;
        // An exec failure is reported back through a close-on-exec pipe so
        // that a program that could not be executed is told apart from one
        // that ran and exited with the same status.
        int execFds[2];
        if (pipe2(execFds, O_CLOEXEC) != 0) {
            if (capture) { close(pipeFds[0]); close(pipeFds[1]); }
            return kNotStarted;
        }
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        // The pointers lead into argv's own strings, so nothing is copied. Building the array
        // before the fork leaves the child no memory to allocate.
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
            // Unlike exit(), this skips the exit handlers and stdio buffers inherited from the
            // parent, which would otherwise run or be flushed twice.
            _exit(execFailure(err));
        }
        // The parent must drop its own write end, or the read of execErr below would never see the
        // end of the pipe after a successful exec.
        close(execFds[1]);
        if (capture) {
            close(pipeFds[1]);
            collect(pipeFds[0], *capture, limit);
            // Closing comes before the wait: a child still writing past the limit would otherwise
            // block on a full pipe while the parent waits for it.
            close(pipeFds[0]);
        }
        int execErr = 0;
        ssize_t got;
        // A successful exec closes the child's write end and the read gives 0 bytes; a failed one
        // delivers a whole int holding errno.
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
        // A child killed by SIGKILL, signal 9, gives 137.
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return kNotStarted;
    }
};

class RealSleeper : public Sleeper {
public:
    void sleepSeconds(unsigned seconds) override
    {
        unsigned left = seconds;
        // A signal handler can cut sleep() short, and it then returns the seconds left: 10 seconds
        // interrupted after 4 leave 6 for the next pass.
        while (left > 0)
            left = ::sleep(left);
    }
    long processorTicks() override
    {
        struct tms t;
        ::times(&t);
        return static_cast<long>(t.tms_utime + t.tms_stime);
    }
    long ticksPerSecond() override { return sysconf(_SC_CLK_TCK); }
};

class RealRoot : public SystemRoot {
public:
    std::string path(const std::string& absolutePath) const override { return absolutePath; }
};

class RealPrivileges : public Privileges {
public:
    int setUserId(uid_t uid) override { return ::setuid(uid); }
};

PosixProcessRunner g_runner;
RealSleeper g_sleeper;
RealRoot g_root;
RealPrivileges g_privileges;
Seams g_seams{&g_runner, &g_sleeper, &g_root, &g_privileges};

}  // namespace

int ProcessRunner::runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                                    bool stderrToNull)
{
    const int status = runCapture(argv, output, stderrToNull);
    if (output.size() > limit)
        output.resize(limit);
    return status;
}

Seams& seams() { return g_seams; }
ProcessRunner& realRunner() { return g_runner; }

// The whole table is copied before any entry changes, so nested scopes must end in reverse order
// of creation. The replacements are not owned and must outlive the scope.
ScopedSeams::ScopedSeams(ProcessRunner* runner, Sleeper* sleeper, SystemRoot* root, Privileges* privileges)
    : m_saved(g_seams)
{
    if (runner) g_seams.runner = runner;
    if (sleeper) g_seams.sleeper = sleeper;
    if (root) g_seams.root = root;
    if (privileges) g_seams.privileges = privileges;
}

ScopedSeams::~ScopedSeams() { g_seams = m_saved; }

}  // namespace sys
