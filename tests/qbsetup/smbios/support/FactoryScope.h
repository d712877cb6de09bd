// The factories are process-wide: a test sets them before first use and
// resets them after, so no test sees another's shared objects. A factory
// that instance() makes takes the process's platform (the tests' fake); a
// test that wants its own platform behind a factory makes it itself.
#pragma once

#include "qbsetup/platform/Platform.h"
#include "qbsetup/smbios/Factory.h"
#include "tests/qbsetup/smbios/support/SmbiosImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace smbiostest {

// Deletes the singleton of the factory type, if there is one.
template <class X>
void resetSlot() {
    if (factory::TFactory<X>::_instance != nullptr)
        factory::TFactory<X>::_instance->reset();
}

// The factory of that type made with the platform and kept in its slot, as
// instance() makes one with the process's; an earlier one is deleted.
template <class X, class Impl>
Impl* makeFactory(qbplatform::Platform& platform) {
    resetSlot<X>();
    Impl* made = new Impl(platform);
    factory::TFactory<X>::_instance = made;
    return made;
}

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
