/*
 * Builds the platform's shared helpers on the virtual calls that an implementation supplies, so a
 * real or simulated host gets them without writing its own. Reading a file goes from read()
 * through input() to the virtual open(), and the stream then owns the descriptor.
 */
#include "kestrun/Platform/Platform.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iterator>

namespace platform {

namespace {

// A stream over a descriptor it owns and closes.
class DescriptorInput : public std::istream {
public:
    // The base starts with no buffer because m_buffer is constructed after it. The later rdbuf()
    // call attaches the buffer and also clears the bad state that the null one set.
    explicit DescriptorInput(int fd) : std::istream(nullptr), m_buffer(fd, std::ios::in) { rdbuf(&m_buffer); }

private:
    __gnu_cxx::stdio_filebuf<char> m_buffer;
};

}  // namespace

int Processes::runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                                bool stderrToNull)
{
    const int status = runCapture(argv, output, stderrToNull);
    if (output.size() > limit)
        output.resize(limit);
    return status;
}

bool Files::exists(const std::string& path)
{
    struct stat64 st;
    return this->stat(path, st) == 0;
}

std::unique_ptr<std::istream> Files::input(const std::string& path)
{
    const int fd = this->open(path, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<std::istream>(new DescriptorInput(fd));
}

bool Files::read(const std::string& path, std::string& content)
{
    std::unique_ptr<std::istream> in = input(path);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
    return true;
}

int Platform::kernelRelease(std::string& release)
{
    return processes().runCapture({"uname", "-r"}, release, true);
}

}  // namespace platform
