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

#endif
