/*
 * Owns one temporary directory for a test: the constructor makes it, file() builds paths inside it
 * and the destructor deletes it.
 */
#ifndef QBSETUP_SMBIOS_TESTS_SCRATCHDIR_H
#define QBSETUP_SMBIOS_TESTS_SCRATCHDIR_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim/qbhost/SimFiles.h"

// A fresh directory, removed with its files at the end.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    // Copying is barred because two owners would each delete the same directory.
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return dirPath; }
    std::string file(const std::string &name) const { return dirPath + "/" + name; }

private:
    std::string dirPath;
};

using qbsim::readFileBytes;
using qbsim::readFileText;
using qbsim::writeFileBytes;
using qbsim::writeFileText;

#endif
