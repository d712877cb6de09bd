// A temporary directory for one test, removed with everything in it.
#ifndef QBSETUP_TESTS_FRAMEWORK_TEMPDIR_H
#define QBSETUP_TESTS_FRAMEWORK_TEMPDIR_H

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// Owns a directory under /tmp that exists from construction to destruction. Callers pass bare file
// names to write, read and exists, which join them to the directory through path(name). Copying is
// deleted because two owners of one path would each remove the tree.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/qbframework.XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        ::nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string path(const std::string& name) const { return m_path + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The stream's destructor flushes and closes the file on return, before the caller can use
        // the path.
        return path(name);
    }

    std::string read(const std::string& name) const
    {
        // A missing file reads as an empty string; exists() tells the two cases apart.
        std::ifstream in(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    bool exists(const std::string& name) const
    {
        struct stat status;
        return ::stat(path(name).c_str(), &status) == 0;
    }

private:
    // nftw stops at the first non-zero return, so a failed removal ends the walk.
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    std::string m_path;
};

// UTF-16LE bytes of a text whose characters are all below 0x10000, with or
// without the byte-order mark.
inline std::string utf16le(const std::wstring& text, bool mark = true)
{
    std::string out;
    if (mark)
        out += "\xFF\xFE";
    for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
}

}  // namespace testing_support

#endif
