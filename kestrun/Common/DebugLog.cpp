#include "DebugLog.h"

#include <cstring>
#include <ctime>
#include <iostream>

DebugLog* DebugLog::m_myself = nullptr;

DebugLog::DebugLog() : m_Enable(false)
{
    // A stream that is not open and in a failed state swallows everything
    // written to it, which is what makes logging free while the log is off.
    m_fstr.setstate(std::ios::badbit);
}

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
    m_fstr.clear();
    m_fstr.open(fileName.c_str(), std::ios::in | std::ios::out | std::ios::trunc);
    if (m_fstr.is_open()) {
        m_fstr.clear();
    } else {
        std::cout << "Error opening debug log file." << std::endl;
        m_fstr.setstate(std::ios::badbit);
    }
}

void DebugLog::disable()
{
    if (!m_Enable)
        return;
    m_Enable = false;
    if (m_fstr.is_open())
        m_fstr.close();
    m_fstr.clear();
    m_fstr.setstate(std::ios::badbit);
}

std::string DebugLog::timePrefix()
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char timeBuf[30];
    if (strftime(timeBuf, sizeof timeBuf, "%D, %r", &local) == 0)
        timeBuf[0] = '\0';
    char line[256];
    strncpy(line, timeBuf, sizeof line - 1);
    line[sizeof line - 1] = '\0';
    return std::string("<") + line + ">";
}

void DebugLog::Log(const std::string& msg)
{
    if (!m_Enable || !m_fstr.is_open())
        return;
    m_fstr.seekp(0, std::ios::end);
    m_fstr << timePrefix() << msg;
    m_fstr.flush();
}

std::fstream& DebugLog::Log()
{
    m_fstr << timePrefix();
    return m_fstr;
}

void DebugLog::LogTime() { m_fstr << timePrefix(); }
