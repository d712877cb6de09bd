/*
 * Implements the platform interfaces with Linux and C library calls, mostly as thin wrappers that
 * turn a failed call into false or null. Child programs take the most care: the directory is
 * entered before the fork so the child inherits it, and captured output is read to its end before
 * the child is waited for. Open directories and memory devices are objects that own their stream
 * and close it on destruction. RealPlatform holds one object of each part and hands out references
 * to them.
 */
#include "qbsetup/platform/RealPlatform.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>

namespace qbplatform {

namespace {

// The program's arguments with the null entry execvp wants, built before
// the fork so the child only calls exec.
class ArgumentVector {
public:
    // Copies the words because execvp wants writable char pointers. The pointers lead into this
    // object's own strings, so it is passed by reference and its words are not changed after
    // construction. An empty word is fine, as its first character is then the terminator.
    explicit ArgumentVector(const std::vector<std::string>& words) : m_words(words)
    {
        for (std::string& word : m_words)
            m_argv.push_back(&word[0]);
        m_argv.push_back(nullptr);
    }
    char* const* argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_argv;
};

// Enters a directory and returns to the previous one when it goes.
class DirectoryVisit {
public:
    explicit DirectoryVisit(const char* directory) : m_entered(false)
    {
        // Without a known way back the directory is not changed at all. That includes a current
        // path that does not fit the buffer, which holds 1023 characters and the terminator.
        if (getcwd(m_previous, sizeof m_previous) == nullptr)
            return;
        m_entered = chdir(directory) == 0;
    }
    ~DirectoryVisit()
    {
        if (m_entered && chdir(m_previous) != 0) {
            // The previous directory vanished meanwhile; nothing to go back to.
        }
    }
    bool entered() const { return m_entered; }
    DirectoryVisit(const DirectoryVisit&) = delete;
    DirectoryVisit& operator=(const DirectoryVisit&) = delete;

private:
    char m_previous[1024];
    bool m_entered;
};

// Owns one file descriptor and closes it on every way out of a function; -1 stands for none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    void reset()
    {
        if (m_fd >= 0)
            close(m_fd);
        // Forgetting the number matters because the system reuses it: a second close could hit a
        // file opened since.
        m_fd = -1;
    }
    int get() const { return m_fd; }
    // Gives the bare slot and closes nothing, so it is to be written only while the object is
    // empty.
    int* put() { return &m_fd; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

private:
    int m_fd;
};

// With the caller's standard streams closed the pipe can be handed 0, 1
// or 2; the child's dup2 of such an end onto itself would keep its
// close-on-exec flag and the program would lose that stream. Moves the
// descriptor above 2, still closed at exec.
bool aboveStandardStreams(Descriptor& end)
{
    if (end.get() > STDERR_FILENO)
        return true;
    // Takes the lowest free number from 3 up. An end on 1, for example, moves to 3 if that is
    // free, and 1 is then closed. On failure the end keeps its old number and its owner still
    // closes it.
    const int moved = fcntl(end.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    end.reset();
    *end.put() = moved;
    return true;
}

// The child's last words when its program cannot be started; only calls
// that are safe after fork.
[[noreturn]] void failStart()
{
    // Saved first, since the calls that follow may overwrite errno.
    const int error = errno;
    static const char prefix[] = "execvp: ";
    const char* text = std::strerror(error);
    // The prefix is sent without its terminator, 8 bytes of 9. When output is captured, both
    // streams are the same pipe, so the text ends in two newlines. The chain stops at the first
    // write that fails.
    if (write(STDERR_FILENO, prefix, sizeof prefix - 1) < 0 || write(STDERR_FILENO, text, std::strlen(text)) < 0 ||
        write(STDERR_FILENO, "\n", 1) < 0 || write(STDOUT_FILENO, "\n", 1) < 0) {
        // Nobody is left to tell.
    }
    // Unlike exit, _exit runs no exit handlers and does not flush the stream buffers copied from
    // the parent, which would print their contents twice. The caller sees a program that ran and
    // ended with code 1, a raw wait status of 256, not a failed run.
    _exit(1);
}

// Starts the wait again when a signal interrupts it. The caller's status is written only on
// success.
bool waitFor(pid_t child, int& waitStatus)
{
    int status = 0;
    pid_t done;
    do {
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0)
        return false;
    waitStatus = status;
    return true;
}

// Reads to the end even when nothing more is kept: a child blocked on a
// full pipe would never exit.
void drain(int fd, std::string& output, std::size_t keep)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the pipe; a read error other than an interruption ends the reading
        // too, and what was kept so far stays.
        if (got <= 0)
            break;
        // The output starts empty and never grows past keep, so the subtraction cannot wrap. With
        // keep 5000 and two full chunks, 4096 bytes are added, then 904, and nothing from later
        // chunks.
        output.append(chunk, std::min(keep - output.size(), static_cast<std::size_t>(got)));
    }
}

class RealProcesses : public Processes {
public:
    bool run(const std::string& directory, const std::vector<std::string>& words, std::string* output,
             std::size_t keep, int& waitStatus) override
    {
        if (words.empty())
            return false;
        ArgumentVector arguments(words);
        // Lives until run returns, so the child inherits the directory at the fork and the caller
        // is back in its own afterwards, also on failure. A relative program path is therefore
        // resolved from this directory.
        DirectoryVisit visit(directory.c_str());
        if (!visit.entered())
            return false;
        if (output == nullptr)
            return runPlain(arguments, waitStatus);
        return runCapturing(arguments, *output, keep, waitStatus);
    }

private:
    // The child shares the caller's standard streams, so its output goes wherever the caller's
    // goes.
    static bool runPlain(ArgumentVector& arguments, int& waitStatus)
    {
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            execvp(arguments.argv()[0], arguments.argv());
            failStart();
        }
        return waitFor(child, waitStatus);
    }

    static bool runCapturing(ArgumentVector& arguments, std::string& output, std::size_t keep, int& waitStatus)
    {
        Descriptor readEnd, writeEnd;
        int ends[2];
        // Both ends close at exec, so the program does not inherit stray copies of the pipe.
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        *readEnd.put() = ends[0];
        *writeEnd.put() = ends[1];
        // Has to come before the fork, so that the child's dup2 calls work on numbers above 2 and
        // really make new copies, which stay open at exec.
        if (!aboveStandardStreams(readEnd) || !aboveStandardStreams(writeEnd))
            return false;
        const pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            // The pipe's own descriptors close at exec; the copies on 1 and 2
            // stay open for the program.
            if (dup2(writeEnd.get(), STDOUT_FILENO) < 0 || dup2(writeEnd.get(), STDERR_FILENO) < 0)
                _exit(1);
            execvp(arguments.argv()[0], arguments.argv());
            failStart();
        }
        // The read end reports the end only when every copy of the write end is closed. Were the
        // parent to keep its own, the drain below would never finish.
        writeEnd.reset();
        output.clear();
        // Reading comes before waiting, since a child with more output than the pipe holds cannot
        // exit until someone reads it. A background process that inherited the streams also keeps
        // this going until it closes them.
        drain(readEnd.get(), output, keep);
        readEnd.reset();
        return waitFor(child, waitStatus);
    }
};

class RealKernel : public Kernel {
public:
    bool release(std::string& text) override
    {
        struct utsname names;
        if (::uname(&names) != 0)
            return false;
        text = names.release;
        return true;
    }
};

class RealMachine : public Machine {
public:
    // The reboot system call does not flush file systems itself, so a caller that wants its writes
    // kept calls this first.
    void syncFileSystems() override { ::sync(); }
    int reboot(int command) override { return ::reboot(command); }
    unsigned int effectiveUserId() override { return static_cast<unsigned int>(::geteuid()); }
    bool terminalColumns(unsigned int& columns) override
    {
        struct winsize size = {};
        // Fails when standard input is not a terminal, for example a pipe or a file; columns is
        // then left as it was.
        if (::ioctl(0, TIOCGWINSZ, &size) != 0)
            return false;
        columns = size.ws_col;
        return true;
    }
};

class RealClock : public Clock {
public:
    std::tm localNow() override
    {
        std::time_t now = std::time(nullptr);
        // The conversion fills this local structure instead of the buffer that localtime shares
        // between its callers.
        std::tm local = std::tm();
        ::localtime_r(&now, &local);
        return local;
    }
};

class RealSystemLog : public SystemLog {
public:
    // The C library keeps the identity pointer, not a copy, so the string must stay valid until
    // the log is closed.
    void openLog(const char* identity, int option, int facility) override { ::openlog(identity, option, facility); }
    void send(int priority, const char* text) override { ::syslog(priority, "%s", text); }
    void closeLog() override { ::closelog(); }
};

class RealLibraries : public Libraries {
public:
    void* load(const std::string& path) override { return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL); }
    // Zero means success. The loader counts its loads, so a library loaded twice stays until it is
    // unloaded twice.
    int unload(void* library) override { return ::dlclose(library); }
    void* symbol(void* library, const char* name) override { return ::dlsym(library, name); }
};

class RealDirectoryListing : public DirectoryListing {
public:
    // Takes over the open stream, which the destructor closes; copying is barred because two
    // owners would close it twice.
    explicit RealDirectoryListing(DIR* stream) : m_stream(stream) {}
    ~RealDirectoryListing() override { ::closedir(m_stream); }
    RealDirectoryListing(const RealDirectoryListing&) = delete;
    RealDirectoryListing& operator=(const RealDirectoryListing&) = delete;

    bool next(std::string& name) override
    {
        struct dirent* entry = ::readdir(m_stream);
        if (entry == nullptr)
            return false;
        name = entry->d_name;
        return true;
    }

    bool examine(const std::string& name, EntryStatus& status) override
    {
        struct stat found;
        // The name is looked up relative to the open directory, so the process's working directory
        // does not matter. With flags 0 a symbolic link is followed: the status is its target's,
        // and a dangling link gives false.
        if (::fstatat(::dirfd(m_stream), name.c_str(), &found, 0) != 0)
            return false;
        status.size = found.st_size;
        status.accessTime = found.st_atime;
        status.modifyTime = found.st_mtime;
        status.changeTime = found.st_ctime;
        return true;
    }

private:
    DIR* m_stream;
};

class RealDirectories : public Directories {
public:
    std::unique_ptr<DirectoryListing> list(const std::string& directory) override
    {
        DIR* stream = ::opendir(directory.c_str());
        if (stream == nullptr)
            return nullptr;
        return std::unique_ptr<DirectoryListing>(new RealDirectoryListing(stream));
    }
};

class ProcessorIoPorts : public IoPorts {
public:
    // The kernel grants this only to a privileged process. It must succeed before the port calls
    // below, because a port instruction without the right ends the process with a signal.
    bool raisePrivilege() override { return ::iopl(3) == 0; }
    void outByte(std::uint8_t value, std::uint16_t port) override { ::outb(value, port); }
    std::uint8_t inByte(std::uint16_t port) override { return ::inb(port); }
};

// Physical addresses are 64-bit even in the 32-bit build, hence the
// large-file forms of the calls.
class RealMemoryDevice : public MemoryDevice {
public:
    explicit RealMemoryDevice(std::FILE* stream) : m_stream(stream) {}
    ~RealMemoryDevice() override { std::fclose(m_stream); }
    RealMemoryDevice(const RealMemoryDevice&) = delete;
    RealMemoryDevice& operator=(const RealMemoryDevice&) = delete;

    std::FILE* stream() override { return m_stream; }

    bool end(std::uint64_t& size) override
    {
        struct stat64 info;
        // Only a regular file's size marks an end; a character device reports a size of 0, which
        // would otherwise look like an empty image.
        if (::fstat64(fileno(m_stream), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        size = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    const void* map(std::uint64_t base, std::uint32_t length) override
    {
        // The base must be a multiple of the page size or the mapping is refused: with 4096-byte
        // pages, 0xF0000 works and 0xF0010 gives null. MAP_FAILED is not a null pointer, hence the
        // translation.
        void* mapped = ::mmap64(nullptr, length, PROT_READ, MAP_PRIVATE, fileno(m_stream), static_cast<off64_t>(base));
        return mapped == MAP_FAILED ? nullptr : mapped;
    }

    // Takes the pointer and length that map was given and returned; the cast is needed only
    // because munmap wants a non-const pointer.
    void unmap(const void* window, std::uint32_t length) override { ::munmap(const_cast<void*>(window), length); }

private:
    std::FILE* m_stream;
};

class RealPhysicalMemory : public PhysicalMemory {
public:
    std::unique_ptr<MemoryDevice> openDevice(const std::string& name, int& error) override
    {
        std::FILE* stream = ::fopen64(name.c_str(), "rb");
        if (stream == nullptr) {
            // Read straight after the failed open, before another call can change it. On success
            // the caller's error is left untouched.
            error = errno;
            return nullptr;
        }
        return std::unique_ptr<MemoryDevice>(new RealMemoryDevice(stream));
    }

    std::uint32_t pageSize() override { return static_cast<std::uint32_t>(::getpagesize()); }
};

}  // namespace

Stream DirectorySmiDriver::openFile(const std::string& name, const char* mode)
{
    // A failed open leaves the returned owner empty, and nothing is closed for it.
    return Stream(::fopen64(file(name).c_str(), mode));
}

// The lock is advisory: it holds back only those who also lock the file this way, not plain reads
// or writes.
void DirectorySmiDriver::lock(std::FILE* file)
{
    // A signal may end the wait early; the lock is still to be had.
    while (::flock(fileno(file), LOCK_EX) != 0 && errno == EINTR) {
    }
}

void DirectorySmiDriver::unlock(std::FILE* file) { ::flock(fileno(file), LOCK_UN); }

// The accessors below return references into this one object, so repeated calls give the same
// part.
struct RealPlatform::Parts {
    RealProcesses processes;
    RealKernel kernel;
    RealMachine machine;
    RealClock clock;
    RealSystemLog systemLog;
    RealLibraries libraries;
    RealDirectories directories;
    ProcessorIoPorts ioPorts;
    RealPhysicalMemory physicalMemory;
    // The driver's sysfs directory.
    DirectorySmiDriver smiDriver{"/sys/devices/platform/vyrtek/"};
};

RealPlatform::RealPlatform() : m_parts(new Parts) {}
RealPlatform::~RealPlatform() {}

Processes& RealPlatform::processes() { return m_parts->processes; }
Kernel& RealPlatform::kernel() { return m_parts->kernel; }
Machine& RealPlatform::machine() { return m_parts->machine; }
Clock& RealPlatform::clock() { return m_parts->clock; }
SystemLog& RealPlatform::systemLog() { return m_parts->systemLog; }
Libraries& RealPlatform::libraries() { return m_parts->libraries; }
Directories& RealPlatform::directories() { return m_parts->directories; }
IoPorts& RealPlatform::ioPorts() { return m_parts->ioPorts; }
PhysicalMemory& RealPlatform::physicalMemory() { return m_parts->physicalMemory; }
SmiDriver& RealPlatform::smiDriver() { return m_parts->smiDriver; }

}  // namespace qbplatform
