/*
 * Clears the process-wide factories and points them at an image file; the settings live in the
 * current factory instances, so a reset has to come before useMemoryImage, as one after it would
 * drop them.
 */
#include "tests/qbsetup/smbios/support/FactoryScope.h"

#include "qbsetup/smbios/Memory.h"
#include "qbsetup/smbios/SmbiosTable.h"
#include "qbsetup/smbios/SmbiosWorkarounds.h"

namespace smbiostest {

void resetSmbiosFactories() {
    resetSlot<smbios::SmbiosFactory>();
    resetSlot<smbios::SmbiosWorkaroundFactory>();
    resetSlot<memory::MemoryFactory>();
}

void useMemoryImage(const std::string& path, int32_t memoryMode, uint32_t strict, uint32_t offset) {
    memory::MemoryFactory* mem = memory::MemoryFactory::instance();
    mem->setMode(memoryMode);
    mem->setParameter("memFile", path);
    smbios::SmbiosFactory* table = smbios::SmbiosFactory::instance();
    table->setParameter("strictValidation", strict);
    table->setParameter("offset", offset);
}

}  // namespace smbiostest
