/*
 * Reads and writes memory by address, either through a plain file or through a mapped window on a
 * device. The factory picks one of the two by its mode on first request and keeps it as the shared
 * object. Block reads on the device go through the window, which moves as addresses require, while
 * byte writes in both variants seek a stdio stream and flush it. Failures are thrown as exceptions
 * whose message carries the system's error text.
 */
#include "qbsetup/smbios/Memory.h"

#include "qbsetup/platform/ProcessPlatform.h"
#include "qbsetup/smbios/Exception.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace memory {

namespace {

const char kOpenError[] = "Unable to open memory. File: %(file)s, OS Error: %(err)s";
const char kSeekError[] = "Seek error trying to seek to memory location. OS Error: %(err)s";
const char kReadError[] = "Read error trying to read memory. OS Error: %(err)s";
const char kWriteError[] = "Error trying to write memory. OS Error: %(err)s";

std::string osError(int number) { return std::strerror(number); }

[[noreturn]] void throwOpenError(const std::string& name, int number) {
    AccessErrorImpl e(kOpenError);
    e.setParameter("file", name);
    e.setParameter("err", osError(number));
    throw e;
}

template <class Impl>
[[noreturn]] void throwWithOsError(const char* message, int number) {
    Impl e(message);
    e.setParameter("err", osError(number));
    throw e;
}

FILE* openStream(const std::string& name, const char* mode) {
    FILE* stream = std::fopen(name.c_str(), mode);
    if (stream == nullptr)
        throwOpenError(name, errno);
    return stream;
}

// A 64-bit seek from the start; addresses beyond what the file offset type
// holds fail like any other seek.
void seekStream(FILE* stream, uint64_t address) {
    errno = 0;
    // Checked before the cast, since a larger address could turn into a negative offset.
    if (address > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
        errno = EINVAL;
        throwWithOsError<OutOfBoundsImpl>(kSeekError, errno);
    }
    if (fseeko(stream, static_cast<off_t>(address), SEEK_SET) != 0)
        throwWithOsError<OutOfBoundsImpl>(kSeekError, errno);
}

void writeOneByte(FILE* stream, uint8_t value) {
    // Cleared first so that a failure which sets no errno is reported as EIO and not as a stale,
    // unrelated error.
    errno = 0;
    // The flush forces the byte out of the stdio buffer, so a refused write shows up here and not
    // at some later call.
    if (std::fwrite(&value, 1, 1, stream) != 1 || std::fflush(stream) != 0) {
        int number = errno != 0 ? errno : EIO;
        std::clearerr(stream);
        throwWithOsError<AccessErrorImpl>(kWriteError, number);
    }
}

}  // namespace

MemoryFile::MemoryFile(const std::string& name) : fileName(name) {
    if (name.empty())
        throw AccessErrorImpl("File name passed in was null or zero-length.");
    stream = openStream(fileName, "rb");
}

MemoryFile::~MemoryFile() {
    if (stream != nullptr)
        std::fclose(stream);
}

void MemoryFile::seekTo(uint64_t address) {
    // A failed reopen for writing left no stream; read access comes back
    // through a fresh read-only one.
    if (stream == nullptr)
        stream = openStream(fileName, "rb");
    seekStream(stream, address);
}

void MemoryFile::readBlock(uint8_t* buffer, uint64_t address, uint32_t length) {
    seekTo(address);
    errno = 0;
    size_t got = std::fread(buffer, 1, length, stream);
    if (got != length) {
        int number = errno;
        // The stream is reused by later reads, and its error and end-of-file flags would otherwise
        // stay set.
        std::clearerr(stream);
        throwWithOsError<AccessErrorImpl>(kReadError, number);
    }
}

void MemoryFile::writeByte(uint64_t address, uint8_t value) {
    if (stream != nullptr)
        std::fclose(stream);
    // Nulled before the reopen because openStream can throw; the destructor would otherwise close
    // the same stream twice. "r+b" opens an existing file without truncating it, and this stream
    // then serves later reads as well.
    stream = nullptr;
    stream = openStream(fileName, "r+b");
    seekStream(stream, address);
    writeOneByte(stream, value);
}

struct MemoryOsSpecific::WindowState {
    std::unique_ptr<qbplatform::MemoryDevice> device;
    const void* window = nullptr;
    uint64_t base = 0;
    uint32_t size = 0;
    // For a regular file (an image), the bytes that exist: a mapped page
    // beyond a file's end cannot be read.
    bool bounded = false;
    uint64_t limit = 0;
};

MemoryOsSpecific::MemoryOsSpecific(qbplatform::PhysicalMemory& memory, const std::string& deviceName)
    : state(new WindowState) {
    // A whole number of pages keeps each window base page-aligned, as mapping needs. With
    // 4096-byte pages the window is 65536 bytes.
    state->size = memory.pageSize() * 16u;
    int error = 0;
    state->device = memory.openDevice(deviceName, error);
    if (!state->device)
        throwOpenError(deviceName, error);
    // The limit is used only when end() returns true; otherwise reads are not bounded.
    state->bounded = state->device->end(state->limit);
}

MemoryOsSpecific::~MemoryOsSpecific() {
    // Must come before the device is released, because the unmapping is done through it.
    unmapWindow();
    state->device.reset();
}

bool MemoryOsSpecific::windowMapped() const { return state->window != nullptr; }
uint64_t MemoryOsSpecific::windowBase() const { return state->base; }
uint32_t MemoryOsSpecific::windowSize() const { return state->size; }

void MemoryOsSpecific::unmapWindow() {
    if (state->window != nullptr)
        state->device->unmap(state->window, state->size);
    state->window = nullptr;
}

void MemoryOsSpecific::mapWindow(uint64_t base) {
    // The old window goes first, so a failed mapping leaves none. The base then still holds its
    // old value, which is why readBlock tests the window pointer as well as the base.
    unmapWindow();
    const void* mapped = nullptr;
    if (base <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        mapped = state->device->map(base, state->size);
    if (mapped == nullptr)
        throw AccessErrorImpl("mmap failed.");
    state->window = mapped;
    state->base = base;
}

// Copies in chunks that never cross a window boundary. With a 65536-byte window, 4 bytes at
// 0xFFFFE take 2 from offset 0xFFFE of the window at 0xF0000, then 2 from the start of the one at
// 0x100000. A failure in a later chunk leaves the earlier bytes in the buffer.
void MemoryOsSpecific::readBlock(uint8_t* buffer, uint64_t address, uint32_t length) {
    const uint64_t windowSize = state->size;
    uint32_t copied = 0;
    while (copied < length) {
        uint64_t inside = address % windowSize;
        uint64_t base = address - inside;
        uint32_t chunk = static_cast<uint32_t>(
            std::min<uint64_t>(length - copied, windowSize - inside));
        // Testing address against limit first keeps the subtraction from wrapping. With limit 100
        // and address 98, a chunk of 2 passes and a chunk of 3 fails.
        if (state->bounded && (address >= state->limit || state->limit - address < chunk))
            throwWithOsError<AccessErrorImpl>(kReadError, ENXIO);
        if (state->window == nullptr || base != state->base)
            mapWindow(base);
        std::memcpy(buffer + copied, static_cast<const uint8_t*>(state->window) + inside, chunk);
        address += chunk;
        copied += chunk;
    }
}

void MemoryOsSpecific::writeByte(uint64_t address, uint8_t value) {
    seekStream(state->device->stream(), address);
    writeOneByte(state->device->stream(), value);
}

IMemory* MemoryFactoryImpl::_mem_instance = nullptr;

MemoryFactory* MemoryFactory::instance() {
    return factory::TFactory<MemoryFactory>::singleton<MemoryFactoryImpl>();
}

MemoryFactoryImpl::MemoryFactoryImpl() : MemoryFactoryImpl(qbplatform::processPlatform()) {}

MemoryFactoryImpl::MemoryFactoryImpl(qbplatform::Platform& platform) : physicalMemory(platform.physicalMemory()) {
    // The default path; a caller who wants another must set it before the shared object is made.
    setParameter("memFile", std::string("/dev/mem"));
}

MemoryFactoryImpl::~MemoryFactoryImpl() {
    // The shared object dies with the factory, so pointers obtained from sharedMemory() are
    // invalid after reset().
    delete _mem_instance;
    _mem_instance = nullptr;
}

// Mode and file name are read only when the object is created; later changes have no effect on it.
// If creation throws, the slot stays null and the next call tries again.
IMemory* MemoryFactoryImpl::sharedMemory() {
    if (_mem_instance == nullptr)
        _mem_instance = createMemory();
    return _mem_instance;
}

IMemory& requireSharedMemory() {
    IMemory* mem = MemoryFactory::instance()->sharedMemory();
    if (mem == nullptr)
        throw smbios::InternalErrorImpl();
    return *mem;
}

// The caller owns the result. Mode 0, the factory's initial mode, uses the mapped device, and mode
// 1 reads the named file through stdio.
IMemory* MemoryFactoryImpl::createMemory() {
    switch (getMode()) {
    case 0:
        return new MemoryOsSpecific(physicalMemory, getParameterString("memFile"));
    case 1:
        return new MemoryFile(getParameterString("memFile"));
    default:
        throw smbios::NotImplementedImpl("Unknown Memory mode requested.");
    }
}

}  // namespace memory
