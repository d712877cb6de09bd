// Placing files in the drop box. The drop box is a file system the host
// mounts as root, so nothing is written through a link planted in it: every
// file is created with O_NOFOLLOW, in-process, on the mapped path.
#include "CopyQueue.h"

#include "SystemSeams.h"
#include "TelmoLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t c_CopyBlock = 65536;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // The close result counts: a write the file system could not keep
    // shows up here.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int openForWriting(const std::string& path)
{
    return ::open(sys::systemPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// cp's exit status: 0 copied, 1 not.
int copyFile(const std::string& hostSource, const std::string& place)
{
    Fd in(::open(hostSource.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return 1;
    Fd out(openForWriting(place));
    if (out.get() < 0)
        return 1;
    std::vector<char> block(c_CopyBlock);
    for (;;) {
        const ssize_t n = ::read(in.get(), block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        if (!writeAll(out.get(), block.data(), static_cast<size_t>(n)))
            return 1;
    }
    return out.close() ? 0 : 1;
}

int makeDirectory(const std::string& dir)
{
    if (::mkdir(sys::systemPath(dir).c_str(), 0755) == 0 || errno == EEXIST)
        return 0;
    return 1;
}

} // namespace

bool writeWholeFile(const std::string& path, const std::string& text)
{
    Fd fd(openForWriting(path));
    if (fd.get() < 0)
        return false;
    const bool written = writeAll(fd.get(), text.data(), text.size());
    return fd.close() && written;
}

bool writeChunkFile(const std::string& path, const char* data, size_t size)
{
    Fd fd(openForWriting(path));
    if (fd.get() < 0)
        return false;
    const bool written = writeAll(fd.get(), data, size);
    return fd.close() && written;
}

int doCopy(std::string mountDir, std::string repositoryPath, std::string hostSource, exmlMode mode)
{
    TELMO_LOG("doCopy");
    const std::string inBox = withoutFirstComponent(repositoryPath);
    const std::string place = mountDir + inBox;

    // The levels below the drop box's top, outermost first.
    const size_t first = repositoryPath.find('/');
    if (first != std::string::npos) {
        for (size_t slash = repositoryPath.find('/', first + 1); slash != std::string::npos;
             slash = repositoryPath.find('/', slash + 1)) {
            const std::string dir = mountDir + repositoryPath.substr(first + 1, slash - first - 1);
            TELMO_LOG("Creating directory");
            TELMO_LOG("mkdir " + dir);
            TELMO_LOG(makeDirectory(dir) == 0 ? "succeeded" : "failed");
        }
    }

    std::string command;
    int status = 0;
    switch (mode) {
    case filecopy:
        command = "cp " + hostSource + " " + place;
        break;
    case dirmake:
        command = "mkdir -p " + place;
        break;
    case ssib:
        command = "cp " + hostSource + " " + mountDir;
        break;
    default:
        return 0;
    }
    TELMO_LOG("Cmd: " + command);
    TELMO_LOG("Executing command " + command);
    if (mode == filecopy) {
        status = copyFile(hostSource, place);
    } else if (mode == ssib) {
        status = copyFile(hostSource, mountDir + lastComponent(hostSource));
    } else {
        // Every missing level, as mkdir -p makes them.
        for (size_t slash = place.find('/', 1); status == 0; slash = place.find('/', slash + 1)) {
            status = makeDirectory(slash == std::string::npos ? place : place.substr(0, slash));
            if (slash == std::string::npos)
                break;
        }
    }
    return status;
}
