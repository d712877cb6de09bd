// How the repository client loads the IPMI access library. The program binds
// dlopen; a simulated host resolves library names inside its own root, and
// tests bind a loader that maps names onto the built stand-in.
#ifndef REPOSITORY_LIBRARY_LOADER_H
#define REPOSITORY_LIBRARY_LOADER_H

#include <string>

namespace repository {

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // A bare name is searched the way the dynamic loader searches; a path
    // is opened as given. Every symbol is resolved at once. Null on failure.
    virtual void* open(const std::string& nameOrPath) = 0;
    virtual void* symbol(void* handle, const char* name) = 0;
    // The dlclose result.
    virtual int close(void* handle) = 0;
};

LibraryLoader& libraryLoader();
// The dlopen loader, for loaders that resolve a name and then open it.
LibraryLoader& realLibraryLoader();

// Binds another loader for its lifetime.
class ScopedLibraryLoader {
public:
    explicit ScopedLibraryLoader(LibraryLoader* loader);
    ~ScopedLibraryLoader();
    ScopedLibraryLoader(const ScopedLibraryLoader&) = delete;
    ScopedLibraryLoader& operator=(const ScopedLibraryLoader&) = delete;

private:
    LibraryLoader* m_saved;
};

} // namespace repository

#endif
