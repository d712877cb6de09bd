// The package's getSystemId program on the simulated host: nothing is run;
// the text of each of its `echo "..."` lines is printed, one line each.
#include "sim/host/SystemId.h"

#include "kestrun/Platform/Platform.h"

#include <filesystem>
#include <fstream>

namespace simhost {

int printSystemId(const std::string& program, std::string& output)
{
    std::ifstream in(program);
    if (!in)
        return platform::kNotFound;
    for (std::string line; std::getline(in, line);) {
        const std::string start = "echo \"";
        if (line.compare(0, start.size(), start) == 0 && line.size() > start.size() && line.back() == '"')
            output += line.substr(start.size(), line.size() - start.size() - 1) + "\n";
    }
    return 0;
}

} // namespace simhost
