/*
 * Stands in for a server inside a root directory. SimulatedHost hands out one object per platform
 * interface, all held in Parts; they send absolute paths through map() into the root and note
 * programs, reboots, log messages, library loads, CMOS writes, memory opens and driver requests in
 * a shared journal. Clock, library loader and directory listings come from the real platform.
 */
#include "sim/qbhost/SimulatedHost.h"

#include "qbsetup/platform/RealPlatform.h"
#include "sim/qbhost/ImageMemory.h"
#include "sim/qbhost/SimCmos.h"
#include "sim/qbhost/SimFiles.h"
#include "sim/qbhost/SimSmiDriver.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace qbsim {

namespace {

const char* const defaultRelease = "2.6.18-8.el5";
const char* const cannotStart = "execvp: No such file or directory\n";

bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One JSON object a line, appended to the root's journal.
class Journal {
public:
    explicit Journal(const std::string& path) : m_path(path) {}
    void line(const nlohmann::json& entry) const
    {
        // Opened and closed for each entry, so a line is handed to the file even if the program
        // ends abruptly later.
        std::ofstream out(m_path, std::ios::app);
        // Program arguments and log texts may hold bytes that are not UTF-8; they are replaced,
        // since the default would throw.
        out << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }

private:
    std::string m_path;
};

// Nothing is run: echo prints its words, every other program is one the
// host does not have, answered as the real runner's child answers it.
class HostProcesses : public qbplatform::Processes {
public:
    HostProcesses(const SimulatedHost& host, const Journal& journal) : m_host(host), m_journal(journal) {}

    bool run(const std::string& directory, const std::vector<std::string>& words, std::string* output,
             std::size_t keep, int& waitStatus) override
    {
        // Without words or without the directory under the root, nothing starts: the output and
        // wait status stay untouched.
        if (words.empty() || !isDirectory(m_host.map(directory))) {
            m_journal.line({{"argv", words}, {"directory", directory}, {"started", false}});
            return false;
        }
        std::string out, err;
        int status = 1;
        if (words[0] == "echo") {
            for (std::size_t i = 1; i < words.size(); ++i)
                out += (i > 1 ? " " : "") + words[i];
            out += "\n";
            status = 0;
        } else {
            // What a child that cannot start its program leaves: the message, an empty line and
            // exit status 1.
            err = cannotStart;
            out = "\n";
        }
        m_journal.line({{"argv", words}, {"status", status}});
        // The error text comes before the normal output in the captured string, and the cut to
        // keep bytes applies to both together. Without a string they go to the process's own
        // streams instead.
        if (output != nullptr) {
            *output = (err + out).substr(0, keep);
        } else {
            std::fputs(err.c_str(), stderr);
            std::fputs(out.c_str(), stdout);
            std::fflush(nullptr);
        }
        // The exit status sits in the second byte of a wait status, so 1 becomes 256 and
        // WEXITSTATUS gives 1 again.
        waitStatus = status << 8;
        return true;
    }

private:
    const SimulatedHost& m_host;
    const Journal& m_journal;
};

class HostKernel : public qbplatform::Kernel {
public:
    explicit HostKernel(const std::string& releaseFile) : m_file(releaseFile) {}
    // Takes the first line of the file under the root. A missing or empty file gives the default,
    // so this always succeeds.
    bool release(std::string& text) override
    {
        std::ifstream in(m_file);
        if (!in || !std::getline(in, text))
            text = defaultRelease;
        return true;
    }

private:
    std::string m_file;
};

class HostMachine : public qbplatform::Machine {
public:
    explicit HostMachine(const Journal& journal) : m_journal(journal) {}
    void syncFileSystems() override { m_journal.line({{"sync", true}}); }
    // Reports success to the caller, but the only effect is the journal line.
    int reboot(int command) override
    {
        m_journal.line({{"reboot", command}});
        return 0;
    }
    // A package runs as root on the server.
    unsigned int effectiveUserId() override { return 0; }
    // Says there is no terminal width and leaves the argument alone.
    bool terminalColumns(unsigned int&) override { return false; }

private:
    const Journal& m_journal;
};

class HostSystemLog : public qbplatform::SystemLog {
public:
    explicit HostSystemLog(const Journal& journal) : m_journal(journal) {}
    // The identity is kept for the messages that follow until closeLog; a null one counts as
    // empty.
    void openLog(const char* identity, int, int) override { m_identity = identity ? identity : ""; }
    void send(int priority, const char* text) override
    {
        m_journal.line({{"syslog", {{"identity", m_identity}, {"priority", priority}, {"text", text ? text : ""}}}});
    }
    void closeLog() override { m_identity.clear(); }

private:
    const Journal& m_journal;
    std::string m_identity;
};

// Libraries without a path are looked for in usr/lib/ of the root only; the
// machine's own are never seen.
class HostLibraries : public qbplatform::Libraries {
public:
    HostLibraries(const SimulatedHost& host, qbplatform::Libraries& loader, const Journal& journal)
        : m_host(host), m_loader(loader), m_journal(journal)
    {
    }
    void* load(const std::string& path) override
    {
        // A bare name such as libx.so becomes usr/lib/libx.so under the root; a name with a slash
        // goes through map().
        const std::string file =
            path.find('/') == std::string::npos ? m_host.root() + "/usr/lib/" + path : m_host.map(path);
        // The real loader is asked only for a file that exists. A file that exists but fails to
        // load is journaled as not found as well.
        void* library = ::access(file.c_str(), F_OK) == 0 ? m_loader.load(file) : nullptr;
        m_journal.line({{"load", path}, {"found", library != nullptr}});
        return library;
    }
    int unload(void* library) override { return m_loader.unload(library); }
    void* symbol(void* library, const char* name) override { return m_loader.symbol(library, name); }

private:
    const SimulatedHost& m_host;
    qbplatform::Libraries& m_loader;
    const Journal& m_journal;
};

class HostDirectories : public qbplatform::Directories {
public:
    HostDirectories(const SimulatedHost& host, qbplatform::Directories& lister) : m_host(host), m_lister(lister) {}
    std::unique_ptr<qbplatform::DirectoryListing> list(const std::string& directory) override
    {
        return m_lister.list(m_host.map(directory));
    }

private:
    const SimulatedHost& m_host;
    qbplatform::Directories& m_lister;
};

// The CMOS kept in the root's map file, written back after every byte
// that reaches a data port.
class HostCmos : public qbplatform::IoPorts {
public:
    HostCmos(const std::string& file, const Journal& journal) : m_file(file), m_journal(journal)
    {
        // The trace would grow with every port access for as long as the host lives; the journal
        // records the writes instead.
        m_cmos.tracing = false;
        // Without a map file the CMOS starts as zeros, while bytes a short file lacks become 0xFF.
        if (::access(m_file.c_str(), F_OK) == 0)
            m_cmos.loadMapImage(readFileBytes(m_file));
    }
    bool raisePrivilege() override { return true; }
    void outByte(std::uint8_t value, std::uint16_t port) override
    {
        // The counter moves only when a byte reached a data port. Selecting an offset therefore
        // neither adds a journal line nor rewrites the file.
        const unsigned before = m_cmos.dataWrites;
        m_cmos.outByte(value, port);
        if (m_cmos.dataWrites == before)
            return;
        // Finds the index port that belongs to the data port: 0x73 gives 0x72 and 0x71 gives 0x70.
        // The write leaves the selection alone, so selectedOffset still names the byte just
        // written.
        const std::uint16_t index = port == SimCmos::highIndex + 1 ? SimCmos::highIndex : SimCmos::lowIndex;
        m_journal.line({{"cmos", {{"index", index}, {"offset", m_cmos.selectedOffset(index)}, {"value", value}}}});
        writeFileBytes(m_file, m_cmos.mapImage());
    }
    std::uint8_t inByte(std::uint16_t port) override { return m_cmos.inByte(port); }

private:
    SimCmos m_cmos;
    std::string m_file;
    const Journal& m_journal;
};

class HostMemory : public ImageMemory {
public:
    HostMemory(const SimulatedHost& host, const Journal& journal) : m_host(host), m_journal(journal) {}
    // The journal gets the name as the caller gave it, even if the open then fails; only the open
    // uses the path inside the root.
    std::unique_ptr<qbplatform::MemoryDevice> openDevice(const std::string& name, int& error) override
    {
        m_journal.line({{"memory", name}});
        return ImageMemory::openDevice(m_host.map(name), error);
    }

private:
    const SimulatedHost& m_host;
    const Journal& m_journal;
};

// The driver is loaded when its directory is there; the BIOS answers
// every request at its trigger.
class HostSmiDriver : public SimSmiDriver {
public:
    HostSmiDriver(const std::string& directory, const Journal& journal)
        : SimSmiDriver(directory), m_journal(journal)
    {
    }
    void triggered() override
    {
        // Has to run first: it adds the request that requests.back() reads. A request the driver
        // leaves unanswered is journaled too.
        SimSmiDriver::triggered();
        const SimSmiRequest& request = requests.back();
        m_journal.line({{"smi", {{"class", request.cls}, {"select", request.select}}}});
    }

private:
    const Journal& m_journal;
};

std::unique_ptr<qbplatform::SmiDriver> smiDriverUnder(const std::string& directory, const Journal& journal)
{
    // Without the directory the plain driver is used, because the simulated one writes its files
    // there on construction.
    if (isDirectory(directory))
        return std::unique_ptr<qbplatform::SmiDriver>(new HostSmiDriver(directory, journal));
    return std::unique_ptr<qbplatform::SmiDriver>(new qbplatform::DirectorySmiDriver(directory));
}

}  // namespace

// Members are built in the order they are declared. The platform and journal come first because
// the others take references to them, and they are destroyed last for the same reason; keep them
// at the top.
struct SimulatedHost::Parts {
    Parts(const SimulatedHost& host, const std::string& root)
        : files(),
          journal(root + "/qbsim-host.journal"),
          processes(host, journal),
          kernel(root + "/proc/sys/kernel/osrelease"),
          machine(journal),
          systemLog(journal),
          libraries(host, files.libraries(), journal),
          directories(host, files.directories()),
          ioPorts(root + "/sim/cmos", journal),
          physicalMemory(host, journal),
          smiDriver(smiDriverUnder(root + "/sys/devices/platform/vyrtek/", journal))
    {
    }

    // The loader, directory listings and clock of the machine itself, only
    // ever given paths inside the root.
    qbplatform::RealPlatform files;
    Journal journal;
    HostProcesses processes;
    HostKernel kernel;
    HostMachine machine;
    HostSystemLog systemLog;
    HostLibraries libraries;
    HostDirectories directories;
    HostCmos ioPorts;
    HostMemory physicalMemory;
    std::unique_ptr<qbplatform::SmiDriver> smiDriver;
};

// Parts receives a host that is still being constructed. Its members only store that reference and
// do not call map() or root() until later, and the paths needed at once are built from the root
// argument.
SimulatedHost::SimulatedHost(const std::string& root) : m_root(root), m_parts(new Parts(*this, root)) {}
SimulatedHost::~SimulatedHost() {}

// Relative paths and paths already below the root come back unchanged, so mapping twice does no
// harm. With root /tmp/r, /etc/x becomes /tmp/r/etc/x.
std::string SimulatedHost::map(const std::string& path) const
{
    if (path.empty() || path[0] != '/')
        return path;
    // The added slash keeps a sibling from passing as inside: with root /tmp/r, the path /tmp/r2/x
    // does not match and gets the prefix.
    if (path.compare(0, m_root.size() + 1, m_root + "/") == 0)
        return path;
    return m_root + path;
}

qbplatform::Processes& SimulatedHost::processes() { return m_parts->processes; }
qbplatform::Kernel& SimulatedHost::kernel() { return m_parts->kernel; }
qbplatform::Machine& SimulatedHost::machine() { return m_parts->machine; }
qbplatform::Clock& SimulatedHost::clock() { return m_parts->files.clock(); }
qbplatform::SystemLog& SimulatedHost::systemLog() { return m_parts->systemLog; }
qbplatform::Libraries& SimulatedHost::libraries() { return m_parts->libraries; }
qbplatform::Directories& SimulatedHost::directories() { return m_parts->directories; }
qbplatform::IoPorts& SimulatedHost::ioPorts() { return m_parts->ioPorts; }
qbplatform::PhysicalMemory& SimulatedHost::physicalMemory() { return m_parts->physicalMemory; }
qbplatform::SmiDriver& SimulatedHost::smiDriver() { return *m_parts->smiDriver; }

}  // namespace qbsim
