/*
 * Starts a program as a child process in a given directory, collects its standard output through a
 * pipe until the end, and then reaps it for its exit code and peak memory. The other functions
 * make the files and texts such a run needs. PackageDir combines them, writing a UTF-16 catalogue
 * whose messages show their ids.
 */
#include "tests/qbsetup/package/ProgramRun.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace program_testing {

Outcome runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words(1, program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    // execv needs the closing null. The pointers lead into words, which must not change from here
    // on.
    argv.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {-1, "pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        // The directory changes before execv, so a relative program path would be looked up there.
        if (dup2(ends[1], STDOUT_FILENO) < 0 || chdir(directory.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and read would never report the end.
    close(ends[1]);
    Outcome outcome{-1, std::string()};
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        outcome.output.append(chunk, static_cast<std::size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    struct rusage usage = {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.peakKiB = usage.ru_maxrss;
    // A child killed by a signal keeps -1.
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

std::string utf16le(const std::string& text)
{
    std::string out("\xFF\xFE", 2);
    for (char c : text) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

std::string catalogueText(const std::vector<int>& ids)
{
    std::string text = ";catalogue\r\n";
    for (int id : ids)
        text += "MessageId=" + std::to_string(id) + "\r\nLanguage=en\r\n[" + std::to_string(id) + " %1]\r\n.\r\n";
    return text + ";end\r\n";
}

std::string narrow(const QBUString& text) { return wideToNarrow(text.c_str(), text.length()); }

PackageDir::PackageDir()
{
    write("qbUtilityHelp.txt", "HELP");
    write("mc.txt", utf16le(catalogueText({6001, 6002, 6003, 6009, 6015, 6016, 6017, 6018, 6046, 6047, 6081, 6133})));
}

}  // namespace program_testing
