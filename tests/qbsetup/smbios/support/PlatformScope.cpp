/*
 * Builds token and password structures byte by byte, and puts the CMOS and SMI factories on
 * simulated hardware for the life of a scope. The builders append the fields in layout order and
 * pass them to rawStructure with type and handle. PlatformScope lets ImageScope set up the memory
 * first, then installs factories made with its own platform; useCmosMapFile adjusts the CMOS
 * factory installed there.
 */
#include "tests/qbsetup/smbios/support/PlatformScope.h"

#include "qbsetup/smbios/CmosRWFactory.h"
#include "qbsetup/smbios/Smi.h"
#include "qbsetup/smbios/TokenTable.h"

namespace smbiostest {

namespace {
// Low byte first: 0xD400 goes out as 0x00, 0xD4.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

Structure cmosTokenStructure(uint16_t handle, uint16_t indexPort, uint16_t dataPort, uint8_t checksumType,
                             uint8_t first, uint8_t last, uint8_t checksumAt, const std::vector<D4Entry>& entries,
                             bool terminated) {
    std::vector<uint8_t> f;
    put16(f, indexPort);
    put16(f, dataPort);
    f.push_back(checksumType);
    f.push_back(first);
    f.push_back(last);
    f.push_back(checksumAt);
    // An entry takes 5 bytes, so 48 of them after the 8 bytes above and the 4-byte structure
    // header make a formatted length of 252 before any terminator.
    for (const D4Entry& e : entries) {
        put16(f, e.id);
        f.push_back(e.location);
        f.push_back(e.andMask);
        f.push_back(e.orValue);
    }
    if (terminated)
        f.insert(f.end(), {0xFF, 0xFF, 0, 0, 0});
    return rawStructure(0xD4, handle, f);
}

Structure passwordStructure(uint8_t type, uint16_t handle, const PasswordFields& p) {
    std::vector<uint8_t> f;
    put16(f, p.id);
    f.push_back(p.length);
    f.push_back(p.validation);
    put16(f, p.encoding);
    put16(f, p.indexPort);
    put16(f, p.dataPort);
    f.push_back(p.checksumType);
    f.push_back(p.location);
    f.push_back(p.checksumAt);
    // An empty second adds nothing, and the structure then ends with checksumAt.
    f.insert(f.end(), p.second.begin(), p.second.end());
    return rawStructure(type, handle, f);
}

Structure smiTokenStructure(uint16_t handle, uint16_t commandAddress, uint8_t commandCode,
                            const std::vector<DAEntry>& entries, bool terminated) {
    std::vector<uint8_t> f;
    put16(f, commandAddress);
    f.push_back(commandCode);
    f.insert(f.end(), {0x0F, 0, 0, 0});
    for (const DAEntry& e : entries) {
        put16(f, e.id);
        put16(f, e.location);
        put16(f, e.value);
    }
    if (terminated)
        f.insert(f.end(), {0xFF, 0xFF, 0, 0, 0, 0});
    return rawStructure(0xDA, handle, f);
}

void resetPlatformFactories() {
    // The token table's observers detach from the CMOS accessor, so the
    // table goes first.
    resetSlot<smbios::TokenTableFactory>();
    resetSlot<cmos::CmosRWFactory>();
    resetSlot<smi::SmiFactory>();
}

PlatformScope::PlatformScope(const SmbiosImage& image) : ImageScope(image) {
    resetPlatformFactories();
    makeFactory<cmos::CmosRWFactory, cmos::CmosRWFactoryImpl>(platform);
    makeFactory<smi::SmiFactory, smi::SmiFactoryImpl>(platform);
}

// The body runs before the members are destroyed, so the factories made with platform go while it,
// cmos and driver still exist. The base class resets the memory and table factories afterwards.
PlatformScope::~PlatformScope() {
    resetPlatformFactories();
}

void PlatformScope::useCmosMapFile(const std::string& path) {
    cmos::CmosRWFactory* f = cmos::CmosRWFactory::instance();
    f->setMode(1);
    f->setParameter("cmosMapFile", path);
}

}  // namespace smbiostest
