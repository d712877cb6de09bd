// Token structures for SMBIOS images, and a scope that gives the library's
// CMOS and SMI factories a platform with a simulated CMOS and a simulated
// systems-management driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/smbios/support/SimParts.h"
#include "tests/qbsetup/support/FakePlatform.h"

namespace smbiostest {

struct D4Entry {
    uint16_t id;
    uint8_t location;
    uint8_t andMask;
    uint8_t orValue;
};

// 0xD4: ports, the checksummed range, then the entries and (when
// terminated) the 0xFFFF entry.
Structure cmosTokenStructure(uint16_t handle, uint16_t indexPort, uint16_t dataPort, uint8_t checksumType,
                             uint8_t first, uint8_t last, uint8_t checksumAt, const std::vector<D4Entry>& entries,
                             bool terminated = true);

struct PasswordFields {
    uint16_t id = 0x5C;
    uint8_t length = 8;
    uint8_t validation = 3;
    uint16_t encoding = 0;
    uint16_t indexPort = 0x72;
    uint16_t dataPort = 0x73;
    uint8_t checksumType = 1;
    uint8_t location = 0x40;
    uint8_t checksumAt = 0x48;
    // 0xD6 only: type, first, last, checksum location of the second range.
    std::vector<uint8_t> second;
};
Structure passwordStructure(uint8_t type, uint16_t handle, const PasswordFields& f);

struct DAEntry {
    uint16_t id;
    uint16_t location;
    uint16_t value;
};
Structure smiTokenStructure(uint16_t handle, uint16_t commandAddress, uint8_t commandCode,
                            const std::vector<DAEntry>& entries, bool terminated = true);

// Resets the token-table, CMOS and SMI factories.
void resetPlatformFactories();

// The image as physical memory, CMOS through the simulated ports and SMI
// through the simulated driver of the scope's platform, all factories reset
// on entry and exit.
class PlatformScope : public ImageScope {
public:
    explicit PlatformScope(const SmbiosImage& image);
    ~PlatformScope();

    // CMOS from a map file instead of the ports.
    void useCmosMapFile(const std::string& path);

    SimCmos cmos;
    ScratchSmiDriver driver;
    qbtest::FakePlatform platform{cmos, driver};
};

}  // namespace smbiostest
