/*
 * Makes a uniquely named directory under /tmp and, on destruction, unlinks the entries directly
 * inside it before removing it.
 */
#include "tests/qbsetup/smbios/support/ScratchDir.h"

#include <cstdlib>
#include <stdexcept>

#include <dirent.h>
#include <unistd.h>

ScratchDir::ScratchDir()
{
    char pattern[] = "/tmp/qbsetup-smbios-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dirPath = pattern;
}

ScratchDir::~ScratchDir()
{
    if (DIR *d = opendir(dirPath.c_str()))
    {
        while (dirent *e = readdir(d))
        {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                unlink(file(name).c_str());
        }
        closedir(d);
    }
    // rmdir needs an empty directory, so the entries have to go first.
    rmdir(dirPath.c_str());
}
