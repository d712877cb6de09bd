/*
 * Carries a request to the BIOS through files: SmiArchStrategy uses the kernel driver's files,
 * SmiMockStrategy one ordinary file that hands the request back. In the driver version, the parts
 * go into the data stream held open since acquire, a "1" in the request file starts the SMI, and
 * the answer is read from the start of that same data stream. Stdio buffers stand between these
 * steps, so flushes and seeks fix the order in which the kernel sees them. A file that cannot be
 * opened raises InternalErrorImpl.
 */
#include "qbsetup/smbios/SmiStrategy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qbsetup/smbios/Raise.h"

namespace smi
{
    SmiArchStrategy::SmiArchStrategy(qbplatform::SmiDriver &driver) : driver(driver), files(new DriverFiles)
    {
    }

    SmiArchStrategy::~SmiArchStrategy()
    {
        // Closing drops the lock as well.
        files->dataFile.reset();
        files->requestFile.reset();
    }

    qbplatform::Stream SmiArchStrategy::openDriverFile(const char *name, const char *mode)
    {
        qbplatform::Stream f = driver.openFile(name, mode);
        if (!f)
            smbios::raise<smbios::InternalErrorImpl>("Could not open file " + driver.directory() + name +
                                                     ". Check that vyrtek driver is properly loaded.");
        return f;
    }

    void SmiArchStrategy::acquire()
    {
        files->dataFile = openDriverFile("smi_data", "r+b");
        files->requestFile = openDriverFile("smi_request", "wb");
        driver.lock(files->dataFile.get());
        // Seeking also pushes buffered output out, so the "0" is delivered here and the "1" from
        // trigger starts at offset 0 again.
        std::fseek(files->requestFile.get(), 0, SEEK_SET);
        std::fwrite("0", 1, 1, files->requestFile.get());
        std::fseek(files->requestFile.get(), 0, SEEK_SET);
    }

    void SmiArchStrategy::setBufferSize(int size)
    {
        std::fflush(nullptr);
        qbplatform::Stream f = openDriverFile("smi_data_buf_size", "w+b");
        char text[64];
        std::memset(text, 0, sizeof text);
        std::snprintf(text, 63, "%d", size);
        // The number goes out with its zero padding as 63 bytes: 4096 becomes four digits and 59
        // zeros.
        std::fwrite(text, 1, 63, f.get());
        f.reset();
        std::fflush(nullptr);
    }

    uint64_t SmiArchStrategy::bufferPhysicalAddress()
    {
        std::fflush(nullptr);
        qbplatform::Stream f = openDriverFile("smi_data_buf_phys_addr", "rb");
        char text[64];
        std::memset(text, 0, sizeof text);
        std::fseek(f.get(), 0, SEEK_SET);
        // At most 63 of the 64 zeroed bytes are filled, so the text stays terminated. "1f000" and
        // "0x1f000" both give 0x1F000; an empty read gives 0.
        const size_t got = std::fread(text, 1, 63, f.get());
        (void)got;
        f.reset();
        return static_cast<uint64_t>(std::strtoll(text, nullptr, 16));
    }

    void SmiArchStrategy::writeRequest(const uint8_t *bytes, int length)
    {
        if (length > 0)
            std::fwrite(bytes, 1, static_cast<size_t>(length), files->dataFile.get());
    }

    void SmiArchStrategy::trigger()
    {
        // The request parts must be in the file before the "1" arrives, because the SMI runs
        // inside that write; the second flush delivers the "1".
        std::fflush(nullptr);
        std::fwrite("1", 1, 1, files->requestFile.get());
        std::fflush(nullptr);
        driver.triggered();
        // Back to the answer's first byte; successive readResult calls continue from there, so
        // parts must be read in order.
        std::fseek(files->dataFile.get(), 0, SEEK_SET);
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
        if (std::fread(part.data(), 1, part.size(), files->dataFile.get()) == part.size())
            std::memcpy(buffer, part.data(), part.size());
    }

    void SmiArchStrategy::release()
    {
        // Unlocking needs the stream still open; the test covers an acquire that failed before
        // opening the data file.
        if (files->dataFile)
            driver.unlock(files->dataFile.get());
        files->requestFile.reset();
        files->dataFile.reset();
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
            // No stream took over the descriptor, and the destructor will not run once the
            // constructor raises.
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
        // Rewinding is the whole exchange: readResult then finds the request's own bytes.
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
