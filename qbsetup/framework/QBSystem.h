// The few calls of the framework that reach the machine itself: restarting
// it, the effective user id, the system log and the wall clock. The program
// runs on the real bindings; tests bind recorders so that nothing restarts,
// nothing reaches the real system log and time stamps are fixed.
#ifndef QBSETUP_FRAMEWORK_QBSYSTEM_H
#define QBSETUP_FRAMEWORK_QBSYSTEM_H

#include <ctime>
#include <string>
#include <vector>

namespace qbsystem {

class Machine {
public:
    virtual ~Machine();
    virtual void syncFileSystems() = 0;
    // The reboot(2) command, e.g. RB_AUTOBOOT; returns the call's result.
    virtual int reboot(int command) = 0;
    virtual unsigned int effectiveUserId() = 0;
    // The column count of the terminal on standard input; false when the
    // request fails.
    virtual bool terminalColumns(unsigned int& columns) = 0;
};

class SystemLog {
public:
    virtual ~SystemLog();
    virtual void open(const char* identity, int option, int facility) = 0;
    // The text is sent as data, never read as a format.
    virtual void send(int priority, const char* text) = 0;
    virtual void close() = 0;
};

class Clock {
public:
    virtual ~Clock();
    // The current local time, broken down.
    virtual std::tm localNow() = 0;
};

// The bound implementations; the real ones unless a test bound its own.
Machine& machine();
SystemLog& systemLog();
Clock& wallClock();

// Binds an implementation (null restores the real one); returns the
// previous binding so a caller can put it back.
Machine* bindMachine(Machine* implementation);
SystemLog* bindSystemLog(SystemLog* implementation);
Clock* bindClock(Clock* implementation);

// Recorders for tests.
class RecordingMachine : public Machine {
public:
    void syncFileSystems() override { ++syncs; }
    int reboot(int command) override
    {
        rebootCommands.push_back(command);
        return rebootResult;
    }
    unsigned int effectiveUserId() override { return euid; }
    bool terminalColumns(unsigned int& columns) override
    {
        columns = terminalWidth;
        return terminalWidth != 0;
    }

    int syncs = 0;
    std::vector<int> rebootCommands;
    int rebootResult = 0;
    unsigned int euid = 1000;
    unsigned int terminalWidth = 0;  // 0: the request fails
};

struct SystemLogEvent {
    std::string identity;
    int option = 0;
    int facility = 0;
    int priority = 0;
    std::string text;
};

class RecordingSystemLog : public SystemLog {
public:
    void open(const char* identity, int option, int facility) override
    {
        m_identity = identity ? identity : "";
        m_option = option;
        m_facility = facility;
        ++opens;
        isOpen = true;
    }
    void send(int priority, const char* text) override
    {
        SystemLogEvent event;
        event.identity = m_identity;
        event.option = m_option;
        event.facility = m_facility;
        event.priority = priority;
        event.text = text ? text : "";
        events.push_back(event);
    }
    void close() override
    {
        ++closes;
        isOpen = false;
    }

    std::vector<SystemLogEvent> events;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;

private:
    std::string m_identity;
    int m_option = 0;
    int m_facility = 0;
};

class FixedClock : public Clock {
public:
    FixedClock(int year, int month, int day, int hour, int minute, int second)
    {
        now = std::tm();
        now.tm_year = year - 1900;
        now.tm_mon = month - 1;
        now.tm_mday = day;
        now.tm_hour = hour;
        now.tm_min = minute;
        now.tm_sec = second;
    }
    std::tm localNow() override { return now; }

    std::tm now;
};

// Binds an implementation for the life of the scope.
template <typename Port, Port* (*Bind)(Port*)>
class ScopedBinding {
public:
    explicit ScopedBinding(Port& implementation) : m_previous(Bind(&implementation)) {}
    ~ScopedBinding() { Bind(m_previous); }
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;

private:
    Port* m_previous;
};

typedef ScopedBinding<Machine, bindMachine> ScopedMachine;
typedef ScopedBinding<SystemLog, bindSystemLog> ScopedSystemLog;
typedef ScopedBinding<Clock, bindClock> ScopedClock;

}  // namespace qbsystem

#endif
