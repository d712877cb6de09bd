#include "tests/qbsetup/smbios/support/ScratchDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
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
    rmdir(dirPath.c_str());
}

std::vector<uint8_t> readFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readFileText(const std::string &path)
{
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFileText(const std::string &path, const std::string &text)
{
    writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}
