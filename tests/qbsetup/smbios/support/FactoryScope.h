// The factories are process-wide: a test sets them before first use and
// resets them after, so no test reaches the real memory device and no test
// sees another's shared objects.
#pragma once

#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace smbiostest {

// Resets the memory, SMBIOS-table and workaround factories.
void resetSmbiosFactories();

// Points the memory factory at an image file (mode 1, or mode 0 to read it
// through the mapped windows) and sets the table factory's parameters.
void useMemoryImage(const std::string& path, int32_t memoryMode = 1, uint32_t strict = 0, uint32_t offset = 0);

// Resets the factories on entry and exit.
class FactoryScope {
public:
    FactoryScope() { resetSmbiosFactories(); }
    ~FactoryScope() { resetSmbiosFactories(); }
    FactoryScope(const FactoryScope&) = delete;
    FactoryScope& operator=(const FactoryScope&) = delete;
};

// An image written to a file and made the memory the library reads.
class ImageScope : public FactoryScope {
public:
    explicit ImageScope(const SmbiosImage& image, int32_t memoryMode = 1, uint32_t strict = 0, uint32_t offset = 0)
        : file(image) {
        useMemoryImage(file.path(), memoryMode, strict, offset);
    }
    const std::string& path() const { return file.path(); }

private:
    ImageFile file;
};

}  // namespace smbiostest
