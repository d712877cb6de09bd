#ifndef QBSETUP_SMBIOS_TESTS_SCRATCHDIR_H
#define QBSETUP_SMBIOS_TESTS_SCRATCHDIR_H

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory, removed with its files at the end.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return dirPath; }
    std::string file(const std::string &name) const { return dirPath + "/" + name; }

private:
    std::string dirPath;
};

std::vector<uint8_t> readFileBytes(const std::string &path);
void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::string readFileText(const std::string &path);
void writeFileText(const std::string &path, const std::string &text);

#endif
