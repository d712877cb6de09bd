/*
 * Runs a program in a forked child whose standard output feeds a pipe, and returns the collected
 * text with the exit code. The exit code is set only if the child exits normally; death by signal
 * or a failed fork leaves its initial value.
 */
#include "tests/support/RunProgram.h"

#include "tests/support/ArgumentVector.h"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

ProgramOutcome runProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                          const std::string& pathDir)
{
    ArgumentVector argv(args, program);
    ProgramOutcome outcome;
    int fds[2];
    if (pipe(fds) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (!pathDir.empty())
            setenv("PATH", pathDir.c_str(), 1);
        if (chdir(dir.c_str()) == 0)
            execv(argv.argv()[0], argv.argv());
        // Reached only when chdir or execv fails.
        _exit(127);
    }
    // While the parent held this write end, read would never report end of file.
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

}  // namespace testing_support
