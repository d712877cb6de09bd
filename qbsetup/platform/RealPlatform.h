// The real machine: the one place of qbsetup that starts programs, asks the
// kernel, restarts the machine, loads libraries, lists directories, touches
// I/O ports, maps physical memory and talks to the systems-management
// driver.
#ifndef QBSETUP_PLATFORM_REALPLATFORM_H
#define QBSETUP_PLATFORM_REALPLATFORM_H

#include "qbsetup/platform/Platform.h"

#include <cstdio>
#include <memory>
#include <string>

namespace qbplatform {

// The systems-management driver's request files in a directory, opened,
// locked and unlocked as the kernel's are. The kernel serves a request
// inside the write of its trigger, so nothing more happens there; a
// simulated driver over a directory of its own answers at the trigger.
class DirectorySmiDriver : public SmiDriver {
public:
    // The directory ends in "/".
    explicit DirectorySmiDriver(const std::string& directory) : m_directory(directory) {}

    std::string directory() const override { return m_directory; }
    Stream openFile(const std::string& name, const char* mode) override;
    void lock(std::FILE* file) override;
    void unlock(std::FILE* file) override;
    void triggered() override {}

    // The path of one of the driver's files.
    std::string file(const std::string& name) const { return m_directory + name; }

private:
    std::string m_directory;
};

class RealPlatform : public Platform {
public:
    RealPlatform();
    ~RealPlatform() override;
    RealPlatform(const RealPlatform&) = delete;
    RealPlatform& operator=(const RealPlatform&) = delete;

    Processes& processes() override;
    Kernel& kernel() override;
    Machine& machine() override;
    Clock& clock() override;
    SystemLog& systemLog() override;
    Libraries& libraries() override;
    Directories& directories() override;
    IoPorts& ioPorts() override;
    PhysicalMemory& physicalMemory() override;
    SmiDriver& smiDriver() override;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace qbplatform

#endif
