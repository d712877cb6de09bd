// A recording fake of the whole platform for qbsetup's tests, fuzz targets
// and benchmarks: every part records what it was asked and answers what
// the test set, and none reaches the machine. The I/O ports refuse and the
// systems-management driver is absent unless a test hands the fake a
// simulation of its own; physical memory is read from the image file the
// name gives.
#ifndef QBSETUP_TESTS_SUPPORT_FAKEPLATFORM_H
#define QBSETUP_TESTS_SUPPORT_FAKEPLATFORM_H

#include "qbsetup/platform/Platform.h"
#include "sim/qbhost/ImageMemory.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qbtest {

class FakeProcesses : public qbplatform::Processes {
public:
    struct Run {
        std::string directory;
        std::vector<std::string> words;
        bool capturing;
        std::size_t keep;
    };
    bool run(const std::string& directory, const std::vector<std::string>& words, std::string* output,
             std::size_t keep, int& waitStatus) override;

    std::vector<Run> runs;
    bool starts = true;     // false: nothing can be run
    int waitStatus = 0;     // the raw wait status every run ends with
    std::string output;     // what every run prints
};

class FixedKernel : public qbplatform::Kernel {
public:
    bool release(std::string& text) override;

    std::string text = "2.6.18-8.el5";
    bool fails = false;
    int reads = 0;
};

class RecordingMachine : public qbplatform::Machine {
public:
    void syncFileSystems() override { ++syncs; }
    int reboot(int command) override;
    unsigned int effectiveUserId() override { return euid; }
    bool terminalColumns(unsigned int& columns) override;

    int syncs = 0;
    std::vector<int> rebootCommands;
    int rebootResult = 0;
    unsigned int euid = 1000;
    unsigned int terminalWidth = 0;  // 0: the request fails
};

class FixedClock : public qbplatform::Clock {
public:
    FixedClock() { set(2001, 2, 3, 4, 5, 6); }
    void set(int year, int month, int day, int hour, int minute, int second);
    std::tm localNow() override { return now; }

    std::tm now;
};

struct SystemLogEvent {
    std::string identity;
    int option = 0;
    int facility = 0;
    int priority = 0;
    std::string text;
};

class RecordingSystemLog : public qbplatform::SystemLog {
public:
    void openLog(const char* identity, int option, int facility) override;
    void send(int priority, const char* text) override;
    void closeLog() override;

    std::vector<SystemLogEvent> events;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;

private:
    std::string m_identity;
    int m_option = 0;
    int m_facility = 0;
};

// Libraries by path, each with the symbols it offers.
class FakeLibraries : public qbplatform::Libraries {
public:
    void* load(const std::string& path) override;
    int unload(void* library) override;
    void* symbol(void* library, const char* name) override;

    std::map<std::string, std::set<std::string>> installed;
    std::vector<std::string> loads;
    std::vector<std::string> unloads;

private:
    struct Loaded {
        std::string path;
    };
    std::vector<std::unique_ptr<Loaded>> m_loaded;
};

// Directories by the path a listing is asked for, each entry with what
// examining it tells (or that it cannot be examined).
class FakeDirectories : public qbplatform::Directories {
public:
    struct Entry {
        std::string name;
        bool examinable;
        qbplatform::EntryStatus status;
    };
    std::unique_ptr<qbplatform::DirectoryListing> list(const std::string& directory) override;
    void add(const std::string& directory, const std::string& name, std::int64_t size = 0,
             std::int64_t accessTime = 0, std::int64_t modifyTime = 0);

    std::map<std::string, std::vector<Entry>> directories;
    std::vector<std::string> listed;
    int openListings = 0;  // not yet closed
};

// Every access refused and counted, so a test that forgot its simulated
// CMOS fails instead of reaching the machine's.
class RefusingPorts : public qbplatform::IoPorts {
public:
    bool raisePrivilege() override;
    void outByte(std::uint8_t, std::uint16_t) override { ++attempts; }
    std::uint8_t inByte(std::uint16_t) override;

    unsigned attempts = 0;
};

// Reads the image file the device name gives, window by window, and
// records what it opened and where it mapped; the machine's own devices
// are refused.
class FakeMemory : public qbsim::ImageMemory {
public:
    std::unique_ptr<qbplatform::MemoryDevice> openDevice(const std::string& name, int& error) override;

    std::vector<std::string> opened;
};

// No driver loaded: no file of it can be opened.
class AbsentSmiDriver : public qbplatform::SmiDriver {
public:
    std::string directory() const override { return "/absent/vyrtek/"; }
    qbplatform::Stream openFile(const std::string& name, const char*) override;
    void lock(std::FILE*) override {}
    void unlock(std::FILE*) override {}
    void triggered() override {}

    std::vector<std::string> attempts;
};

class FakePlatform : public qbplatform::Platform {
public:
    FakePlatform();
    // With a simulated CMOS and driver of the test's, owned by the test.
    FakePlatform(qbplatform::IoPorts& ports, qbplatform::SmiDriver& driver);

    FakeProcesses& processes() override { return m_processes; }
    FixedKernel& kernel() override { return m_kernel; }
    RecordingMachine& machine() override { return m_machine; }
    FixedClock& clock() override { return m_clock; }
    RecordingSystemLog& systemLog() override { return m_systemLog; }
    FakeLibraries& libraries() override { return m_libraries; }
    FakeDirectories& directories() override { return m_directories; }
    qbplatform::IoPorts& ioPorts() override { return *m_ports; }
    FakeMemory& physicalMemory() override { return m_memory; }
    qbplatform::SmiDriver& smiDriver() override { return *m_driver; }

    RefusingPorts& refusingPorts() { return m_refusingPorts; }
    AbsentSmiDriver& absentDriver() { return m_absentDriver; }

    // Every part as a new fake's, the test's own ports and driver kept.
    void reset();

private:
    FakeProcesses m_processes;
    FixedKernel m_kernel;
    RecordingMachine m_machine;
    FixedClock m_clock;
    RecordingSystemLog m_systemLog;
    FakeLibraries m_libraries;
    FakeDirectories m_directories;
    RefusingPorts m_refusingPorts;
    FakeMemory m_memory;
    AbsentSmiDriver m_absentDriver;
    qbplatform::IoPorts* m_ports;
    qbplatform::SmiDriver* m_driver;
};

// The fake given to the process as its platform, on the first call; the
// test programs' main makes that call before any test runs and resets the
// fake before each test.
FakePlatform& processFake();

}  // namespace qbtest

#endif
