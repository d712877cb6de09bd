/*
 * Holds one process-wide pointer for each of three interfaces and starts it on a thin wrapper over
 * the operating system's own calls. The accessors dereference whatever is bound at that moment, so
 * a reference taken earlier stays with the old object after a rebind. The pointers are plain
 * globals without locking, so binding must not overlap use from another thread.
 */
#include "qbsetup/framework/QBSystem.h"

#include <sys/ioctl.h>
#include <sys/reboot.h>
#include <syslog.h>
#include <unistd.h>

namespace qbsystem {

Machine::~Machine() {}
SystemLog::~SystemLog() {}
Clock::~Clock() {}

namespace {

class RealMachine : public Machine {
public:
    void syncFileSystems() override { ::sync(); }
    int reboot(int command) override { return ::reboot(command); }
    unsigned int effectiveUserId() override { return static_cast<unsigned int>(::geteuid()); }
    bool terminalColumns(unsigned int& columns) override
    {
        struct winsize size = {};
        if (::ioctl(0, TIOCGWINSZ, &size) != 0)
            return false;
        columns = size.ws_col;
        return true;
    }
};

class RealSystemLog : public SystemLog {
public:
    // openlog() may keep the identity pointer instead of copying the text, so the string must stay
    // alive while the log is in use.
    void open(const char* identity, int option, int facility) override { ::openlog(identity, option, facility); }
    void send(int priority, const char* text) override { ::syslog(priority, "%s", text); }
    void close() override { ::closelog(); }
};

class RealClock : public Clock {
public:
    std::tm localNow() override
    {
        std::time_t now = std::time(nullptr);
        std::tm local = std::tm();
        ::localtime_r(&now, &local);
        return local;
    }
};

RealMachine realMachine;
RealSystemLog realSystemLog;
RealClock realClock;
Machine* boundMachine = &realMachine;
SystemLog* boundSystemLog = &realSystemLog;
Clock* boundClock = &realClock;

// The slot does not own what it points to, so an implementation must outlive its binding.
template <typename Port>
Port* rebind(Port*& slot, Port* implementation, Port* real)
{
    Port* previous = slot;
    slot = implementation ? implementation : real;
    return previous;
}

}  // namespace

Machine& machine() { return *boundMachine; }
SystemLog& systemLog() { return *boundSystemLog; }
Clock& wallClock() { return *boundClock; }

// Port is named explicitly because the real object's pointer has a derived type, which would make
// deduction fail.
Machine* bindMachine(Machine* implementation) { return rebind<Machine>(boundMachine, implementation, &realMachine); }
SystemLog* bindSystemLog(SystemLog* implementation) { return rebind<SystemLog>(boundSystemLog, implementation, &realSystemLog); }
Clock* bindClock(Clock* implementation) { return rebind<Clock>(boundClock, implementation, &realClock); }

}  // namespace qbsystem
