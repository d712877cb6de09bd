// The systems-management driver's directory for fuzz targets: at every
// trigger the request the driver's data file holds is replaced by the answer
// the target makes of it.
#pragma once

#include "sim/qbhost/SimSmiDriver.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tokenfuzz {

inline void writeFile(const std::string& path, const uint8_t* bytes, size_t n)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzSmiDriver : public qbplatform::DirectorySmiDriver {
public:
    FuzzSmiDriver() : qbplatform::DirectorySmiDriver(freshDirectory()), dir(directory())
    {
        writeFile(dir + "smi_data", nullptr, 0);
        writeFile(dir + "smi_data_buf_phys_addr", reinterpret_cast<const uint8_t*>("1f400000\n"), 9);
    }
    ~FuzzSmiDriver() override
    {
        for (const char* name : {"smi_data", "smi_data_buf_phys_addr", "smi_data_buf_size", "smi_request"})
            unlink((dir + name).c_str());
        rmdir(dir.c_str());
    }
    FuzzSmiDriver(const FuzzSmiDriver&) = delete;
    FuzzSmiDriver& operator=(const FuzzSmiDriver&) = delete;

    void triggered() override
    {
        const std::vector<uint8_t> answer = answerFor(readFile(dir + "smi_data"));
        writeFile(dir + "smi_data", answer.data(), answer.size());
        ++triggers;
    }

    std::string dir;
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)> answerFor;
    int triggers = 0;

private:
    // In memory where the system offers it: every request opens, truncates
    // and closes the driver's files several times.
    static std::string freshDirectory()
    {
        char inMemory[] = "/dev/shm/qbsetup-smi-fuzz-XXXXXX";
        char onDisk[] = "/tmp/qbsetup-smi-fuzz-XXXXXX";
        const char* made = mkdtemp(inMemory);
        if (made == nullptr)
            made = mkdtemp(onDisk);
        if (made == nullptr)
            std::abort();
        return std::string(made) + "/";
    }
};

}  // namespace tokenfuzz
