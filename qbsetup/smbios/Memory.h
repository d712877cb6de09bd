// Physical memory: the operating system's memory device (through the
// platform) read through mapped windows, or an image file whose byte N
// stands for physical address N.
#pragma once

#include "qbsetup/platform/Platform.h"
#include "qbsetup/smbios/Exception.h"
#include "qbsetup/smbios/Factory.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace memory {

class IMemory {
public:
    virtual ~IMemory() {}
    // One byte through readBlock; its failures pass through.
    virtual uint8_t readByte(uint64_t address) {
        uint8_t value = 0;
        readBlock(&value, address, 1);
        return value;
    }
    virtual void writeByte(uint64_t address, uint8_t value) = 0;
    virtual void readBlock(uint8_t* buffer, uint64_t address, uint32_t length) = 0;
};

class MemoryFile : public IMemory {
public:
    explicit MemoryFile(const std::string& fileName);
    ~MemoryFile() override;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void writeByte(uint64_t address, uint8_t value) override;
    void readBlock(uint8_t* buffer, uint64_t address, uint32_t length) override;

private:
    void seekTo(uint64_t address);

    std::string fileName;
    FILE* stream = nullptr;
};

// Reads the device through one read-only window of sixteen pages at a time;
// the last window stays mapped for the next read. The device is opened for
// reading only, so a write is refused with the access error.
class MemoryOsSpecific : public IMemory {
public:
    MemoryOsSpecific(qbplatform::PhysicalMemory& memory, const std::string& deviceName);
    ~MemoryOsSpecific() override;
    MemoryOsSpecific(const MemoryOsSpecific&) = delete;
    MemoryOsSpecific& operator=(const MemoryOsSpecific&) = delete;

    void writeByte(uint64_t address, uint8_t value) override;
    void readBlock(uint8_t* buffer, uint64_t address, uint32_t length) override;

    // The window state, for diagnostics.
    bool windowMapped() const;
    uint64_t windowBase() const;
    uint32_t windowSize() const;

private:
    struct WindowState;
    void mapWindow(uint64_t base);
    void unmapWindow();

    std::unique_ptr<WindowState> state;
};

class MemoryFactory : public virtual factory::IFactory {
public:
    static MemoryFactory* instance();
    virtual IMemory* sharedMemory() = 0;
    virtual IMemory* createMemory() = 0;
};

// Mode 0: the memory device named by `memFile` (default "/dev/mem") of the
// platform the factory was given (the process's when instance() makes it);
// mode 1: the image file named by `memFile`.
class MemoryFactoryImpl : public factory::TFactory<MemoryFactory> {
public:
    MemoryFactoryImpl();
    explicit MemoryFactoryImpl(qbplatform::Platform& platform);
    ~MemoryFactoryImpl() override;

    IMemory* sharedMemory() override;
    IMemory* createMemory() override;

    static IMemory* _mem_instance;

private:
    qbplatform::PhysicalMemory& physicalMemory;
};

// The shared memory object; smbios::InternalError (empty message) when the
// factory hands out none.
IMemory& requireSharedMemory();

}  // namespace memory
