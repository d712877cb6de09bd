/*
 * Puts dlopen, dlsym and dlclose behind a replaceable loader: libraryLoader() returns whatever
 * bound() points at, at first the dlopen loader, and a ScopedLibraryLoader changes that pointer
 * while it lives.
 */
#include "repository/LibraryLoader.h"

#include <dlfcn.h>

namespace repository {

namespace {

class DlopenLoader : public LibraryLoader {
public:
    void* open(const std::string& nameOrPath) override { return ::dlopen(nameOrPath.c_str(), RTLD_NOW); }
    void* symbol(void* handle, const char* name) override { return ::dlsym(handle, name); }
    int close(void* handle) override { return ::dlclose(handle); }
};

LibraryLoader*& bound()
{
    static LibraryLoader* current = &realLibraryLoader();
    return current;
}

} // namespace

LibraryLoader& realLibraryLoader()
{
    static DlopenLoader loader;
    return loader;
}

LibraryLoader& libraryLoader() { return *bound(); }

ScopedLibraryLoader::ScopedLibraryLoader(LibraryLoader* loader) : m_saved(bound())
{
    // A null loader keeps the current binding.
    if (loader)
        bound() = loader;
}

// Nested scopes must end in reverse order, since each restores the binding it found.
ScopedLibraryLoader::~ScopedLibraryLoader() { bound() = m_saved; }

} // namespace repository
