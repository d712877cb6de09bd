#include "qbsetup/smbios/SmiStrategy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qbsetup/smbios/Raise.h"
#include "qbsetup/smbios/SmiDriver.h"

namespace smi
{
    namespace
    {
        class KernelDriver : public ISmiDriver
        {
        public:
            std::string directory() const override { return "/sys/devices/platform/vyrtek/"; }
            void triggered() override {}
        };

        KernelDriver kernelDriver;
        ISmiDriver *boundDriver = nullptr;

        std::FILE *openDriverFile(const char *name, const char *mode)
        {
            const std::string path = smiDriver().directory() + name;
            std::FILE *f = std::fopen(path.c_str(), mode);
            if (!f)
                smbios::raise<smbios::InternalErrorImpl>("Could not open file " + path +
                                                         ". Check that vyrtek driver is properly loaded.");
            return f;
        }
    }

    ISmiDriver &smiDriver()
    {
        return boundDriver ? *boundDriver : kernelDriver;
    }

    void bindSmiDriver(ISmiDriver *driver)
    {
        boundDriver = driver;
    }

    SmiArchStrategy::SmiArchStrategy() : files(new DriverFiles)
    {
    }

    SmiArchStrategy::~SmiArchStrategy()
    {
        // Closing drops the lock as well.
        if (files->dataFile)
            std::fclose(files->dataFile);
        if (files->requestFile)
            std::fclose(files->requestFile);
        delete files;
    }

    void SmiArchStrategy::acquire()
    {
        files->dataFile = openDriverFile("smi_data", "r+b");
        files->requestFile = openDriverFile("smi_request", "wb");
        // A signal may end the wait early; the lock is still to be had.
        while (flock(fileno(files->dataFile), LOCK_EX) != 0 && errno == EINTR)
        {
        }
        std::fseek(files->requestFile, 0, SEEK_SET);
        std::fwrite("0", 1, 1, files->requestFile);
        std::fseek(files->requestFile, 0, SEEK_SET);
    }

    void SmiArchStrategy::setBufferSize(int size)
    {
        std::fflush(nullptr);
        std::FILE *f = openDriverFile("smi_data_buf_size", "w+b");
        char text[64];
        std::memset(text, 0, sizeof text);
        std::snprintf(text, 63, "%d", size);
        std::fwrite(text, 1, 63, f);
        std::fclose(f);
        std::fflush(nullptr);
    }

    uint64_t SmiArchStrategy::bufferPhysicalAddress()
    {
        std::fflush(nullptr);
        std::FILE *f = openDriverFile("smi_data_buf_phys_addr", "rb");
        char text[64];
        std::memset(text, 0, sizeof text);
        std::fseek(f, 0, SEEK_SET);
        const size_t got = std::fread(text, 1, 63, f);
        (void)got;
        std::fclose(f);
        return static_cast<uint64_t>(std::strtoll(text, nullptr, 16));
    }

    void SmiArchStrategy::writeRequest(const uint8_t *bytes, int length)
    {
        if (length > 0)
            std::fwrite(bytes, 1, static_cast<size_t>(length), files->dataFile);
    }

    void SmiArchStrategy::trigger()
    {
        std::fflush(nullptr);
        std::fwrite("1", 1, 1, files->requestFile);
        std::fflush(nullptr);
        smiDriver().triggered();
        std::fseek(files->dataFile, 0, SEEK_SET);
    }

    void SmiArchStrategy::readResult(uint8_t *buffer, int length)
    {
        std::fflush(nullptr);
        if (length <= 0)
            return;
        // A part of the answer that arrives only partly is not taken: its
        // first bytes could turn the preset status into a success that the
        // BIOS never reported. The caller's record stays as it was.
        std::vector<uint8_t> part(static_cast<size_t>(length));
        if (std::fread(part.data(), 1, part.size(), files->dataFile) == part.size())
            std::memcpy(buffer, part.data(), part.size());
    }

    void SmiArchStrategy::release()
    {
        if (files->dataFile)
            flock(fileno(files->dataFile), LOCK_UN);
        if (files->requestFile)
            std::fclose(files->requestFile);
        if (files->dataFile)
            std::fclose(files->dataFile);
        files->requestFile = nullptr;
        files->dataFile = nullptr;
    }

    SmiMockStrategy::SmiMockStrategy(const std::string &fileName) : mockFile(nullptr), mockFileName(fileName)
    {
        // The file holds every request written, passwords included: only
        // its owner may read it.
        const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0)
        {
            // A file that was already there keeps its old mode otherwise.
            (void)::fchmod(fd, 0600);
            mockFile = ::fdopen(fd, "w+b");
            if (!mockFile)
                ::close(fd);
        }
        if (!mockFile)
            smbios::raise<smbios::InternalErrorImpl>("Could not open file " + fileName + ".");
    }

    SmiMockStrategy::~SmiMockStrategy()
    {
        std::fclose(mockFile);
    }

    void SmiMockStrategy::writeRequest(const uint8_t *bytes, int length)
    {
        if (length > 0)
            std::fwrite(bytes, 1, static_cast<size_t>(length), mockFile);
    }

    void SmiMockStrategy::trigger()
    {
        std::fseek(mockFile, 0, SEEK_SET);
    }

    void SmiMockStrategy::readResult(uint8_t *buffer, int length)
    {
        if (length > 0)
        {
            const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), mockFile);
            (void)got;
        }
    }
}
