#include "kestrun/Common/DebugLog.h"

#include <cstring>
#include <ctime>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>

DebugLog* DebugLog::m_myself = nullptr;

// A stream without a buffer is in a failed state and swallows everything
// written to it, which is what makes logging free while the log is off.
DebugLog::DebugLog() : m_Enable(false), m_fstr(nullptr) {}

DebugLog* DebugLog::getInstance()
{
    if (!m_myself)
        m_myself = new DebugLog();
    return m_myself;
}

void DebugLog::enable(std::string fileName)
{
    if (m_Enable)
        return;
    m_Enable = true;
    // Close-on-exec: the package scripts and tools the run starts must not
    // inherit the log. Appending keeps every write at the end of the file.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::cout << "Error opening debug log file." << std::endl;
        return;
    }
    m_file.reset(new __gnu_cxx::stdio_filebuf<char>(fd, std::ios::out));
    m_fstr.rdbuf(m_file.get());
}

void DebugLog::disable()
{
    if (!m_Enable)
        return;
    m_Enable = false;
    m_fstr.flush();
    m_fstr.rdbuf(nullptr);
    m_file.reset();  // closes the file
}

std::string DebugLog::timePrefix()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char timeBuf[30];
    if (strftime(timeBuf, sizeof timeBuf, "%D, %r", &local) == 0)
        timeBuf[0] = '\0';
    return std::string("<") + timeBuf + ">";
}

void DebugLog::Log(const std::string& msg)
{
    if (!active())
        return;
    m_fstr << timePrefix() << msg;
    m_fstr.flush();
}

void DebugLog::write(const char* msg)
{
    m_fstr << timePrefix() << msg;
    m_fstr.flush();
}

std::ostream& DebugLog::Log()
{
    if (active())
        m_fstr << timePrefix();
    return m_fstr;
}

void DebugLog::LogTime()
{
    if (active())
        m_fstr << timePrefix();
}
