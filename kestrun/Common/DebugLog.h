// The process-wide debug log of kestrun. Off unless -debug was given; while
// off, every call writes nothing.
#ifndef KESTRUN_DEBUG_LOG_H
#define KESTRUN_DEBUG_LOG_H

#include <fstream>
#include <string>

class DebugLog {
public:
    static DebugLog* getInstance();

    void enable(std::string fileName);
    void disable();

    // Writes the time prefix and msg (no line end is added) and flushes.
    void Log(const std::string& msg);
    // Writes the time prefix and hands back the stream for the caller's text.
    // The stream keeps its formatting (a base set by one caller stays).
    std::fstream& Log();
    void LogTime();

    bool isEnabled() const { return m_Enable; }

    // "<" + local time as "%D, %r" + ">".
    static std::string timePrefix();

private:
    DebugLog();
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    bool m_Enable;
    std::fstream m_fstr;
    static DebugLog* m_myself;
};

#endif
