#include "repository/TelmoLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

// A plain stdio stream on a close-on-exec descriptor, so the tools the client
// starts never inherit the log.
FILE* g_logFile = nullptr;

} // namespace

namespace telmolog {

bool open(const std::string& path)
{
    close();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    g_logFile = ::fdopen(fd, "w");
    if (!g_logFile) {
        ::close(fd);
        return false;
    }
    return true;
}

void close()
{
    if (g_logFile) {
        std::fclose(g_logFile);
        g_logFile = nullptr;
    }
}

bool isOpen() { return g_logFile != nullptr; }

} // namespace telmolog

void logTelmoMsg(const char* file, unsigned line, const std::string& message)
{
    if (!g_logFile)
        return;
    // Some messages carry their own line end; they get no second one.
    const bool ended = !message.empty() && message.back() == '\n';
    std::fprintf(g_logFile, "%s:%u: %s%s", file ? file : "", line, message.c_str(), ended ? "" : "\n");
    std::fflush(g_logFile);
}
