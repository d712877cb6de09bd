// A simulated server for the package front end's end-to-end tests: the
// simulated host (sim/qbhost) rooted in a directory of the test's, its
// physical memory (dev/mem) the firmware's SMBIOS image, and the memory
// factory made with that host, so the library reads the image through the
// host's memory device as it reads /dev/mem on a real server.
#ifndef QBSETUP_TESTS_PACKAGE_SIMULATEDSERVER_H
#define QBSETUP_TESTS_PACKAGE_SIMULATEDSERVER_H

#include "qbsetup/smbios/Memory.h"
#include "sim/qbhost/SimulatedHost.h"
#include "tests/qbsetup/framework/TempDir.h"
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace package_testing {

class SimulatedServer {
public:
    explicit SimulatedServer(const smbiostest::SmbiosImage& firmware) : host(root())
    {
        smbiostest::resetSmbiosFactories();
        const std::vector<uint8_t> memory = firmware.build();
        m_root.write("dev/mem", std::string(memory.begin(), memory.end()));
        smbiostest::makeFactory<memory::MemoryFactory, memory::MemoryFactoryImpl>(host);
    }
    ~SimulatedServer() { smbiostest::resetSmbiosFactories(); }
    SimulatedServer(const SimulatedServer&) = delete;
    SimulatedServer& operator=(const SimulatedServer&) = delete;

    std::string journal() const { return m_root.read("qbsim-host.journal"); }

private:
    // The root with its dev/ made before the host is.
    const std::string& root()
    {
        ::mkdir(m_root.path("dev").c_str(), 0755);
        return m_root.path();
    }

    testing_support::TempDir m_root;

public:
    qbsim::SimulatedHost host;
};

}  // namespace package_testing

#endif
