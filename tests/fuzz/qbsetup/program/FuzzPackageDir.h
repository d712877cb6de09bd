// A package directory for the program's fuzz targets: created once and
// removed whole at exit, the working directory while one input runs (the
// fuzzer's own corpus paths stay relative to where it was started);
// standard output goes to a file in it that a target reads back and
// empties.
#ifndef QBSETUP_FUZZ_PROGRAM_FUZZPACKAGEDIR_H
#define QBSETUP_FUZZ_PROGRAM_FUZZPACKAGEDIR_H

#include "tests/qbsetup/support/FakePlatform.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace fuzz_program {

inline std::string& directory()
{
    static std::string path;
    return path;
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

inline void removeDirectory() { ::nftw(directory().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

inline void writeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream out(directory() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void enterPackageDir()
{
    // The recording fake's kernel, 2.6.18-8.el5.
    qbtest::processFake();
    char pattern[] = "/tmp/qbprogram-fuzz.XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    directory() = pattern;
    std::atexit(removeDirectory);
    writeFile("package.xml", "<SoftwareComponent vendorVersion=\"2.0\"><SubComponent subComponentID=\"s\" version=\"3\"/>"
                             "</SoftwareComponent>");
    writeFile("qbUtilityHelp.txt", "HELP");
    if (std::freopen((directory() + "/stdout.txt").c_str(), "w+", stdout) == nullptr)
        std::abort();
}

// What the program printed since the last call.
inline std::string takeOutput()
{
    std::fflush(stdout);
    std::ifstream in(directory() + "/stdout.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (::ftruncate(::fileno(stdout), 0) != 0)
        std::abort();
    std::rewind(stdout);
    return text;
}

// The package directory as the working directory for one input.
class InPackageDir {
public:
    InPackageDir()
    {
        if (::getcwd(m_previous, sizeof m_previous) == nullptr || ::chdir(directory().c_str()) != 0)
            std::abort();
    }
    ~InPackageDir()
    {
        if (::chdir(m_previous) != 0)
            std::abort();
    }
    InPackageDir(const InPackageDir&) = delete;
    InPackageDir& operator=(const InPackageDir&) = delete;

private:
    char m_previous[4096];
};

}  // namespace fuzz_program

#endif
