/*
 * Serves windows of physical memory out of ordinary files. ImageMemory opens a file and hands its
 * stream to an ImageDevice, which copies each requested range into a buffer of its own and keeps
 * it until unmap. The devices add to the list of bases in the ImageMemory that opened them, so
 * that object must outlive them.
 */
#include "sim/qbhost/ImageMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace qbsim {

namespace {

class ImageDevice : public qbplatform::MemoryDevice {
public:
    ImageDevice(std::FILE* stream, std::vector<std::uint64_t>& mappedBases)
        : m_stream(stream), m_mappedBases(mappedBases)
    {
    }
    ~ImageDevice() override { std::fclose(m_stream); }
    ImageDevice(const ImageDevice&) = delete;
    ImageDevice& operator=(const ImageDevice&) = delete;

    std::FILE* stream() override { return m_stream; }

    bool end(std::uint64_t& size) override
    {
        struct stat info;
        // Only a regular file has a known end; for anything else map() gives up too.
        if (::fstat(fileno(m_stream), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        size = static_cast<std::uint64_t>(info.st_size);
        return true;
    }

    const void* map(std::uint64_t base, std::uint32_t length) override
    {
        std::uint64_t size = 0;
        if (!end(size))
            return nullptr;
        // Recorded before the read, so a window whose read fails is listed as well.
        m_mappedBases.push_back(base);
        std::vector<std::uint8_t> bytes(length, 0);
        if (base < size) {
            // With an image of 0x1800 bytes, a window of 0x1000 at base 0x1000 reads 0x800 bytes
            // and keeps zeros for the rest.
            const std::uint64_t wanted = std::min<std::uint64_t>(length, size - base);
            if (::pread(fileno(m_stream), bytes.data(), static_cast<std::size_t>(wanted), static_cast<off_t>(base)) < 0)
                return nullptr;
        }
        // Moving a vector keeps its heap buffer, so addresses handed out earlier stay valid when
        // the list grows, and unmap can find a window by its address.
        m_windows.push_back(std::move(bytes));
        return m_windows.back().data();
    }

    void unmap(const void* window, std::uint32_t) override
    {
        m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                       [window](const std::vector<std::uint8_t>& w) { return w.data() == window; }),
                        m_windows.end());
    }

private:
    std::FILE* m_stream;
    std::vector<std::uint64_t>& m_mappedBases;
    std::vector<std::vector<std::uint8_t>> m_windows;
};

}  // namespace

std::unique_ptr<qbplatform::MemoryDevice> ImageMemory::openDevice(const std::string& path, int& error)
{
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<qbplatform::MemoryDevice>(new ImageDevice(stream, mappedBases));
}

}  // namespace qbsim
