/*
 * Answers platform calls from values a test sets and keeps what was asked in public counters and
 * vectors for the test to check. The platform object owns its parts, and its port and driver
 * pointers lead either to its own refusing parts or to a pair the test supplies. reset() renews
 * the owned parts between tests, and processFake() installs one shared instance for the whole
 * process.
 */
#include "tests/qbsetup/support/FakePlatform.h"

#include "qbsetup/platform/ProcessPlatform.h"

#include <cerrno>

namespace qbtest {

bool FakeProcesses::run(const std::string& directory, const std::vector<std::string>& words, std::string* output,
                        std::size_t keep, int& status)
{
    // Recorded before the starts check, so a run that is refused still shows up; its output and
    // status are left untouched.
    runs.push_back({directory, words, output != nullptr, keep});
    if (!starts)
        return false;
    // The parameter hides the member of the same name, hence this->. At most keep bytes are
    // copied: "abcdef" with a keep of 3 gives "abc".
    if (output != nullptr)
        *output = this->output.substr(0, keep);
    status = waitStatus;
    return true;
}

bool FixedKernel::release(std::string& release)
{
    // A failing read is counted too, and leaves the caller's string as it was.
    ++reads;
    if (fails)
        return false;
    release = text;
    return true;
}

int RecordingMachine::reboot(int command)
{
    rebootCommands.push_back(command);
    return rebootResult;
}

bool RecordingMachine::terminalColumns(unsigned int& columns)
{
    columns = terminalWidth;
    return terminalWidth != 0;
}

void FixedClock::set(int year, int month, int day, int hour, int minute, int second)
{
    // std::tm counts years from 1900 and months from 0, so February 2001 is stored as 101 and 1.
    // Clearing it first leaves the weekday, day of year and daylight-saving flag at 0; they aren't
    // derived from the date.
    now = std::tm();
    now.tm_year = year - 1900;
    now.tm_mon = month - 1;
    now.tm_mday = day;
    now.tm_hour = hour;
    now.tm_min = minute;
    now.tm_sec = second;
}

// The identity is copied, with null taken as empty, and stamped on each event until the next
// openLog. closeLog doesn't clear it, so isOpen is what tells whether the log is open.
void RecordingSystemLog::openLog(const char* identity, int option, int facility)
{
    m_identity = identity ? identity : "";
    m_option = option;
    m_facility = facility;
    ++opens;
    isOpen = true;
}

void RecordingSystemLog::send(int priority, const char* text)
{
    SystemLogEvent event;
    event.identity = m_identity;
    event.option = m_option;
    event.facility = m_facility;
    event.priority = priority;
    event.text = text ? text : "";
    events.push_back(event);
}

void RecordingSystemLog::closeLog()
{
    ++closes;
    isOpen = false;
}

void* FakeLibraries::load(const std::string& path)
{
    loads.push_back(path);
    if (installed.count(path) == 0)
        return nullptr;
    // The handle is the address of a heap record, so it stays valid when the vector grows. Loading
    // one path twice gives two handles, each needing its own unload.
    m_loaded.emplace_back(new Loaded{path});
    return m_loaded.back().get();
}

int FakeLibraries::unload(void* library)
{
    for (auto at = m_loaded.begin(); at != m_loaded.end(); ++at) {
        if (at->get() == library) {
            // The path is copied out before erase destroys the record that holds it.
            unloads.push_back((*at)->path);
            m_loaded.erase(at);
            return 0;
        }
    }
    // The handle is unknown or was already unloaded.
    return -1;
}

void* FakeLibraries::symbol(void* library, const char* name)
{
    for (const std::unique_ptr<Loaded>& loaded : m_loaded) {
        if (loaded.get() != library)
            continue;
        const std::set<std::string>& symbols = installed[loaded->path];
        auto found = symbols.find(name);
        // The address of the name inside the installed set serves as the symbol: non-null and
        // stable while that name stays in the set. It must not be called as a function.
        return found == symbols.end() ? nullptr : const_cast<std::string*>(&*found);
    }
    return nullptr;
}

namespace {

class FakeListing : public qbplatform::DirectoryListing {
public:
    // The listing counts itself through a reference to its owner's counter, so it must not outlive
    // the FakeDirectories that made it.
    FakeListing(const std::vector<FakeDirectories::Entry>& entries, int& open) : m_open(open)
    {
        m_names = {".", ".."};
        for (const FakeDirectories::Entry& entry : entries) {
            m_names.push_back(entry.name);
            // If a name was added twice, it is listed twice but examined as the last entry added.
            m_entries[entry.name] = entry;
        }
        ++m_open;
    }
    ~FakeListing() override { --m_open; }

    bool next(std::string& name) override
    {
        if (m_next == m_names.size())
            return false;
        name = m_names[m_next++];
        return true;
    }

    bool examine(const std::string& name, qbplatform::EntryStatus& status) override
    {
        // "." and ".." are listed but have no entry here, so examining them fails.
        auto found = m_entries.find(name);
        if (found == m_entries.end() || !found->second.examinable)
            return false;
        status = found->second.status;
        return true;
    }

private:
    std::vector<std::string> m_names;
    std::map<std::string, FakeDirectories::Entry> m_entries;
    std::size_t m_next = 0;
    int& m_open;
};

}  // namespace

std::unique_ptr<qbplatform::DirectoryListing> FakeDirectories::list(const std::string& directory)
{
    listed.push_back(directory);
    auto found = directories.find(directory);
    if (found == directories.end())
        return nullptr;
    return std::unique_ptr<qbplatform::DirectoryListing>(new FakeListing(found->second, openListings));
}

void FakeDirectories::add(const std::string& directory, const std::string& name, std::int64_t size,
                          std::int64_t accessTime, std::int64_t modifyTime)
{
    Entry entry;
    entry.name = name;
    entry.examinable = true;
    entry.status.size = size;
    entry.status.accessTime = accessTime;
    entry.status.modifyTime = modifyTime;
    directories[directory].push_back(entry);
}

bool RefusingPorts::raisePrivilege()
{
    ++attempts;
    return false;
}

std::uint8_t RefusingPorts::inByte(std::uint16_t)
{
    ++attempts;
    return 0xFF;
}

std::unique_ptr<qbplatform::MemoryDevice> FakeMemory::openDevice(const std::string& name, int& error)
{
    // Recorded ahead of the check, so refused names are listed as well.
    opened.push_back(name);
    // The machine's own memory is never read, whoever runs the tests.
    if (name.compare(0, 5, "/dev/") == 0) {
        error = EACCES;
        return nullptr;
    }
    return qbsim::ImageMemory::openDevice(name, error);
}

qbplatform::Stream AbsentSmiDriver::openFile(const std::string& name, const char*)
{
    attempts.push_back(name);
    return qbplatform::Stream();
}

FakePlatform::FakePlatform() : m_ports(&m_refusingPorts), m_driver(&m_absentDriver) {}

FakePlatform::FakePlatform(qbplatform::IoPorts& ports, qbplatform::SmiDriver& driver)
    : m_ports(&ports), m_driver(&driver)
{
}

// Parts are assigned in place, so references already handed out and the two pointers stay valid.
// Library handles from before the reset are freed and must not be used again.
void FakePlatform::reset()
{
    m_processes = FakeProcesses();
    m_kernel = FixedKernel();
    m_machine = RecordingMachine();
    m_clock = FixedClock();
    m_systemLog = RecordingSystemLog();
    m_libraries = FakeLibraries();
    m_directories = FakeDirectories();
    m_refusingPorts = RefusingPorts();
    m_memory = FakeMemory();
    m_absentDriver = AbsentSmiDriver();
}

FakePlatform& processFake()
{
    static FakePlatform fake;
    // A static's initialiser runs once, so the fake is installed on the first call alone, after it
    // has been constructed.
    static const bool given = (qbplatform::installProcessPlatform(fake), true);
    (void)given;
    return fake;
}

}  // namespace qbtest
