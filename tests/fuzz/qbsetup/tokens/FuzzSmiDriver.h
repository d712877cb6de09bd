// The systems-management driver's directory for fuzz targets: at every
// trigger the request the driver's data file holds is replaced by the answer
// the target makes of it.
#pragma once

#include "qbsetup/platform/RealPlatform.h"
#include "sim/qbhost/SimFiles.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tokenfuzz {

class FuzzSmiDriver : public qbplatform::DirectorySmiDriver {
public:
    FuzzSmiDriver() : qbplatform::DirectorySmiDriver(freshDirectory())
    {
        qbsim::writeFileBytes(file("smi_data"), {});
        qbsim::writeFileText(file("smi_data_buf_phys_addr"), "1f400000\n");
    }
    ~FuzzSmiDriver() override
    {
        for (const char* name : {"smi_data", "smi_data_buf_phys_addr", "smi_data_buf_size", "smi_request"})
            unlink(file(name).c_str());
        rmdir(directory().c_str());
    }
    FuzzSmiDriver(const FuzzSmiDriver&) = delete;
    FuzzSmiDriver& operator=(const FuzzSmiDriver&) = delete;

    void triggered() override
    {
        qbsim::writeFileBytes(file("smi_data"), answerFor(qbsim::readFileBytes(file("smi_data"))));
        ++triggers;
    }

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
