#ifndef REPOSITORY_TELMOLOG_H
#define REPOSITORY_TELMOLOG_H

#include <string>

// The repository client's debug log ("VRIM_DBG.log"). Process-wide, like the
// request block: every repository operation logs through logTelmoMsg, and the
// client object opens the log at construction (when its marker file is
// present) and closes it at teardown.
namespace telmolog {

// Opens (truncating) the log file; true when it could be opened. While it is
// open every logTelmoMsg call writes one line.
bool open(const std::string& path);
void close();
bool isOpen();

} // namespace telmolog

// One line "<file>:<line>: <message>", flushed, while the log is open;
// nothing otherwise.
void logTelmoMsg(const char* file, unsigned line, const std::string& message);

namespace telmolog {
// The file part of a source path, so log lines name "Session.cpp".
constexpr const char* baseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/')
            base = p + 1;
    return base;
}

// A statement's place in the source, for lines logged on its behalf.
struct Site {
    const char* file;
    unsigned line;
};
} // namespace telmolog

inline void logTelmoMsg(const telmolog::Site& site, const std::string& message)
{
    logTelmoMsg(site.file, site.line, message);
}

// The place of the statement that names it.
#define TELMO_SITE (telmolog::Site{telmolog::baseName(__FILE__), __LINE__})

// Logs with the calling statement's own source location.
#define TELMO_LOG(message) logTelmoMsg(TELMO_SITE, (message))

#endif
