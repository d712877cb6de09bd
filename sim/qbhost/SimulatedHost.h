// qbsetup's platform on a simulated server rooted in one directory: the
// kernel release, physical memory, CMOS and the systems-management driver
// are files under the root, commands are emulated, never run, and nothing
// restarts. Every call that would change the machine is journalled. See
// sim/README.md.
#ifndef SIM_QBHOST_SIMULATEDHOST_H
#define SIM_QBHOST_SIMULATEDHOST_H

#include "qbsetup/platform/Platform.h"

#include <memory>
#include <string>

namespace qbsim {

class SimulatedHost : public qbplatform::Platform {
public:
    explicit SimulatedHost(const std::string& root);
    ~SimulatedHost() override;
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    qbplatform::Processes& processes() override;
    qbplatform::Kernel& kernel() override;
    qbplatform::Machine& machine() override;
    qbplatform::Clock& clock() override;
    qbplatform::SystemLog& systemLog() override;
    qbplatform::Libraries& libraries() override;
    qbplatform::Directories& directories() override;
    qbplatform::IoPorts& ioPorts() override;
    qbplatform::PhysicalMemory& physicalMemory() override;
    qbplatform::SmiDriver& smiDriver() override;

    const std::string& root() const { return m_root; }
    // An absolute path lies inside the root (one under the root already is
    // taken as it is); a relative one stays relative to the working
    // directory.
    std::string map(const std::string& path) const;

private:
    struct Parts;
    std::string m_root;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace qbsim

#endif
