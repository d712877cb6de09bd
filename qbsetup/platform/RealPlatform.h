// The real machine: the one place of qbsetup that starts programs, asks the
// kernel, restarts the machine, loads libraries, lists directories, touches
// I/O ports, maps physical memory and talks to the systems-management
// driver.
#ifndef QBSETUP_PLATFORM_REALPLATFORM_H
#define QBSETUP_PLATFORM_REALPLATFORM_H

#include "qbsetup/platform/Platform.h"

#include <memory>

namespace qbplatform {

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
