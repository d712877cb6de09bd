/*
 * Answers two questions about the machine before a run and starts child programs. The kernel check
 * is a chain of overloads, each supplying one more argument: the configured versions first, then
 * the running system. The runCommand forms likewise all end in the one that takes a Processes,
 * which splits the line, passes the words on and decodes the wait status. That raw status stays in
 * the global iStatus, which every call overwrites, so it has to be read before the next call.
 */
#include "qbsetup/package/QBEnvironment.h"

#include "qbsetup/framework/QBConfigReader.h"
#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBVersionString.h"
#include "qbsetup/platform/Platform.h"
#include "qbsetup/platform/ProcessPlatform.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/wait.h>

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
    // The first configured entry that is a prefix decides; an empty list supports no release.
    for (const QBString& configured : versions) {
        const QBVersionString version(configured);
        if (release.length() >= version.length() &&
            strncasecmp(release.c_str(), version.c_str(), version.length()) == 0)
            return true;
    }
    return false;
}

namespace {

// The words of a command line: a run of blanks separates like one blank,
// there is no quoting. False when the line does not fit the runner's
// limits.
bool splitWords(const char* commandLine, std::vector<std::string>& words)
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
        // A line of " ls  -l " yields "ls" and "-l"; the last word runs to the end of the line
        // when no blank follows it.
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return words.size() <= static_cast<std::size_t>(runCommandMaxWords);
}

// The child's exit status; -1 for a child that did not exit by itself.
int exitStatus(int waitStatus)
{
    // Kept undecoded, so that after a -1 for a killed child the signal can still be read from
    // iStatus.
    iStatus = waitStatus;
    if (!WIFEXITED(waitStatus))
        return -1;
    return WEXITSTATUS(waitStatus);
}

}  // namespace

int runCommand(const char* directory, const char* commandLine)
{
    return runCommand(qbplatform::processPlatform().processes(), directory, commandLine, nullptr, 0);
}

int runCommand(const char* directory, const char* commandLine, char* output, int outputSize)
{
    return runCommand(qbplatform::processPlatform().processes(), directory, commandLine, output, outputSize);
}

int runCommand(qbplatform::Processes& processes, const char* directory, const char* commandLine, char* output,
               int outputSize)
{
    // Cleared ahead of the argument checks, so a refused call does not leave the previous child's
    // status behind.
    iStatus = 0;
    if (directory == nullptr || commandLine == nullptr || (output != nullptr && outputSize <= 0))
        return -1;
    std::vector<std::string> words;
    if (!splitWords(commandLine, words) || words.empty())
        return -1;
    int waitStatus = 0;
    if (output == nullptr)
        return processes.run(directory, words, nullptr, 0, waitStatus) ? exitStatus(waitStatus) : -1;
    // One byte is set aside for the terminator: an outputSize of 1 gives room 0 and an empty text.
    // The check above rules out 0, which would wrap around here.
    const std::size_t room = static_cast<std::size_t>(outputSize) - 1;
    std::string captured;
    if (!processes.run(directory, words, &captured, room, waitStatus))
        return -1;
    // Bounds the copy by the caller's buffer even if the runner captured more than it was asked
    // to.
    const std::size_t kept = std::min(room, captured.size());
    std::memcpy(output, captured.data(), kept);
    output[kept] = '\0';
    return exitStatus(waitStatus);
}
