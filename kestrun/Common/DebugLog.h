// The process-wide debug log of kestrun. Off unless -debug was given; while
// off, every call writes nothing and formats nothing (not even the time).
#ifndef KESTRUN_DEBUG_LOG_H
#define KESTRUN_DEBUG_LOG_H

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

class DebugLog {
public:
    static DebugLog* getInstance();

    void enable(std::string fileName);
    void disable();

    // Writes the time prefix and msg (no line end is added) and flushes.
    void Log(const std::string& msg);
    // The same for a literal; no string is made while the log is off, and
    // the test is inline: the enumeration passes here several times a device.
    void Log(const char* msg)
    {
        if (active())
            write(msg);
    }
    // Writes the time prefix and hands back the stream for the caller's text.
    // The stream keeps its formatting (a base set by one caller stays).
    // While the log is off the stream is in a failed state and swallows
    // whatever is written to it.
    std::ostream& Log();
    void LogTime();

    // -debug was given (also when its file could not be opened).
    bool isEnabled() const { return m_Enable; }
    // Lines reach a file: callers with costly text test it first.
    bool active() const { return m_file != nullptr; }

    // "<" + local time as "%D, %r" + ">".
    static std::string timePrefix();

private:
    DebugLog();
    void write(const char* msg);
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    bool m_Enable;
    std::unique_ptr<std::streambuf> m_file;
    std::ostream m_fstr;
    static DebugLog* m_myself;
};

#endif
