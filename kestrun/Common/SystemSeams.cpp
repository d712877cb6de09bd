/*
 * Gives the program its real operating system services (child processes, sleeping and CPU time,
 * file paths, setuid) behind interfaces that can be swapped. One instance of each lives at file
 * scope, and g_seams points to the ones in force. seams() hands out that table by reference, so a
 * caller sees a replacement at its next look. ScopedSeams saves the whole table, overrides the
 * entries given as non-null and puts the saved table back when it ends, so nested scopes must end
 * in reverse order.
 */
#include "SystemSeams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sys {
namespace {

class PosixProcessRunner : public ProcessRunner {
public:
    int run(const std::vector<std::string>& argv, const ProcessOptions& options) override
    {
        return spawn(argv, options.stdoutToNull, options.stderrToNull, nullptr);
    }

    int runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull) override
    {
        output.clear();
        return spawn(argv, false, stderrToNull, &output);
    }

private:
    // Gives the exit code of the command, 128 plus the signal number when a signal ended it, or -1
    // when it could not be started or waited for.
    static int spawn(const std::vector<std::string>& argv, bool outNull, bool errNull, std::string* capture)
    {
        if (argv.empty() || argv[0].empty())
            return -1;
        int pipeFds[2] = {-1, -1};
        if (capture && pipe2(pipeFds, O_CLOEXEC) != 0)
            return -1;
        // An exec failure is reported back through a close-on-exec pipe so
        // that "could not be started" is told apart from a command that ran.
        int execFds[2];
        if (pipe2(execFds, O_CLOEXEC) != 0) {
            if (capture) { close(pipeFds[0]); close(pipeFds[1]); }
            return -1;
        }
        // Built before the fork, so the child need not allocate memory between fork and exec. The
        // pointers borrow the strings of argv, which must stay unchanged until the exec.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);

        pid_t pid = fork();
        if (pid < 0) {
            close(execFds[0]); close(execFds[1]);
            if (capture) { close(pipeFds[0]); close(pipeFds[1]); }
            return -1;
        }
        if (pid == 0) {
            close(execFds[0]);
            int devNull = (outNull || errNull) ? open("/dev/null", O_WRONLY) : -1;
            // Capturing wins over outNull. The copy dup2 makes does not carry the close-on-exec
            // flag, so it survives the exec while the pipe's own descriptors close.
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
            _exit(127);
        }
        // The parent must drop its write ends here and below, or its reads would never see the end
        // of the pipes.
        close(execFds[1]);
        // The output is drained before waitpid: a child that fills the pipe blocks until someone
        // reads, and waiting first would hang both.
        if (capture) {
            close(pipeFds[1]);
            char buf[4096];
            for (;;) {
                ssize_t n = read(pipeFds[0], buf, sizeof buf);
                if (n > 0) { capture->append(buf, static_cast<size_t>(n)); continue; }
                if (n < 0 && errno == EINTR) continue;
                break;
            }
            close(pipeFds[0]);
        }
        int execErr = 0;
        ssize_t got;
        // A successful exec closes the write end, so this read gives 0 bytes; a failed one
        // delivers the child's errno.
        do { got = read(execFds[0], &execErr, sizeof execErr); } while (got < 0 && errno == EINTR);
        close(execFds[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return -1;
        }
        // Tested only after waitpid, so that a child whose exec failed is reaped too.
        if (got == static_cast<ssize_t>(sizeof execErr))
            return -1;
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        // As a shell reports it: SIGKILL, number 9, gives 137.
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        return -1;
    }
};

class RealSleeper : public Sleeper {
public:
    void sleepSeconds(unsigned seconds) override
    {
        // A signal handler can cut sleep short, and it then returns the seconds left: 10
        // interrupted after 3 goes on with 7.
        unsigned left = seconds;
        while (left > 0)
            left = ::sleep(left);
    }
    // CPU time this process has used, user and system together, without its children; divide by
    // ticksPerSecond() for seconds.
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

Seams& seams() { return g_seams; }
ProcessRunner& realRunner() { return g_runner; }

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
