// Everything qbsetup asks of the machine it runs on, in one interface made
// of small parts: child programs, the kernel's release, the machine itself
// (restart, user id, terminal), the wall clock, the system log, the dynamic
// loader, directory listings, the I/O ports, physical memory and the
// systems-management driver. A program builds one platform in main and
// hands it down; the real machine's is RealPlatform, a simulated host's
// lives under sim/qbhost and tests build recording fakes. Nothing else in
// qbsetup reaches the machine.
#ifndef QBSETUP_PLATFORM_PLATFORM_H
#define QBSETUP_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace qbplatform {

// Closes a stream the platform opened for its caller.
struct StreamClose {
    void operator()(std::FILE* stream) const;
};
typedef std::unique_ptr<std::FILE, StreamClose> Stream;

class Processes {
public:
    virtual ~Processes();
    // Runs the program the first word names (searched on the executable
    // path) with the words as its argument vector, in the directory, and
    // waits for it; no shell takes part. With an output, the child's
    // standard output and standard error are read to their end and the
    // first `keep` bytes kept there. False when nothing could be run or
    // waited for (a directory that cannot be entered, no pipe, no child);
    // otherwise the raw wait status. The caller's working directory is the
    // same afterwards.
    virtual bool run(const std::string& directory, const std::vector<std::string>& words, std::string* output,
                     std::size_t keep, int& waitStatus) = 0;
};

class Kernel {
public:
    virtual ~Kernel();
    // The running kernel's release text; false when it cannot be asked.
    virtual bool release(std::string& text) = 0;
};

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

class Clock {
public:
    virtual ~Clock();
    // The current local time, broken down.
    virtual std::tm localNow() = 0;
};

class SystemLog {
public:
    virtual ~SystemLog();
    virtual void openLog(const char* identity, int option, int facility) = 0;
    // The text is sent as data, never read as a format.
    virtual void send(int priority, const char* text) = 0;
    virtual void closeLog() = 0;
};

// The dynamic loader, with its own handles.
class Libraries {
public:
    virtual ~Libraries();
    // Loaded lazily with its symbols global; null when it cannot be.
    virtual void* load(const std::string& path) = 0;
    virtual int unload(void* library) = 0;
    virtual void* symbol(void* library, const char* name) = 0;
};

// What a directory listing tells of one entry, in seconds since 1970 and
// bytes.
struct EntryStatus {
    std::int64_t accessTime = 0;
    std::int64_t modifyTime = 0;
    std::int64_t changeTime = 0;
    std::int64_t size = 0;
};

// One open directory, read in its own order; closed when destroyed.
class DirectoryListing {
public:
    virtual ~DirectoryListing();
    // The next entry's name ("." and ".." included); false at the end.
    virtual bool next(std::string& name) = 0;
    // An entry of this directory examined where it lives; false when it
    // cannot be.
    virtual bool examine(const std::string& name, EntryStatus& status) = 0;
};

class Directories {
public:
    virtual ~Directories();
    // Null when the directory cannot be opened.
    virtual std::unique_ptr<DirectoryListing> list(const std::string& directory) = 0;
};

// The processor's one-byte I/O ports.
class IoPorts {
public:
    virtual ~IoPorts();
    // Raises the process's I/O privilege level to 3; false when refused.
    virtual bool raisePrivilege() = 0;
    virtual void outByte(std::uint8_t value, std::uint16_t port) = 0;
    virtual std::uint8_t inByte(std::uint16_t port) = 0;
};

// An open physical-memory device, or an image of one, read through mapped
// windows; closed when destroyed, after its caller unmapped every window.
class MemoryDevice {
public:
    virtual ~MemoryDevice();
    // The stream the device is open on (for reading only), for positioned
    // writes.
    virtual std::FILE* stream() = 0;
    // An image in a regular file ends; a page mapped past its end cannot be
    // read. False for a device without an end.
    virtual bool end(std::uint64_t& size) = 0;
    // Maps the bytes from the base on, read-only and private; null when the
    // mapping fails.
    virtual const void* map(std::uint64_t base, std::uint32_t length) = 0;
    virtual void unmap(const void* window, std::uint32_t length) = 0;
};

class PhysicalMemory {
public:
    virtual ~PhysicalMemory();
    // The named device opened for reading; null with the system's error
    // number when it cannot be.
    virtual std::unique_ptr<MemoryDevice> openDevice(const std::string& name, int& error) = 0;
    virtual std::uint32_t pageSize() = 0;
};

// The systems-management kernel driver's directory of request files.
class SmiDriver {
public:
    virtual ~SmiDriver();
    // The directory as messages name it, ending in "/".
    virtual std::string directory() const = 0;
    // One of the driver's files opened with the stream mode; null when it
    // cannot be.
    virtual Stream openFile(const std::string& name, const char* mode) = 0;
    // Waits for the exclusive lock on an open file of the driver, and gives
    // it back.
    virtual void lock(std::FILE* file) = 0;
    virtual void unlock(std::FILE* file) = 0;
    // Right after the trigger reached the request file: the kernel serves
    // the request inside that write, a simulated driver here.
    virtual void triggered() = 0;
};

class Platform {
public:
    virtual ~Platform();
    virtual Processes& processes() = 0;
    virtual Kernel& kernel() = 0;
    virtual Machine& machine() = 0;
    virtual Clock& clock() = 0;
    virtual SystemLog& systemLog() = 0;
    virtual Libraries& libraries() = 0;
    virtual Directories& directories() = 0;
    virtual IoPorts& ioPorts() = 0;
    virtual PhysicalMemory& physicalMemory() = 0;
    virtual SmiDriver& smiDriver() = 0;
};

}  // namespace qbplatform

#endif
