// Device rows as "ls -al" prints them, from the input. Beside not crashing:
// the size columns are two words per row of at least six fields, and device
// numbers are accepted only as decimal digits, so the node made from them
// names nothing else.
#include "repository/HostCommands.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t rows = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        ++rows;
    const std::string columns = hostcmd::sizeColumns(text);
    size_t printed = 0;
    std::istringstream out(columns);
    for (std::string line; std::getline(out, line); ++printed) {
        std::istringstream words(line);
        std::string a, b, extra;
        if (!(words >> a >> b) || (words >> extra))
            std::abort();
    }
    if (printed > rows)
        std::abort();

    for (const std::string& candidate : {columns, text}) {
        std::string major;
        unsigned long minor = 0;
        if (!hostcmd::parseDeviceNumbers(candidate, major, minor))
            continue;
        if (major.empty() || major.size() > 4)
            std::abort();
        for (char c : major)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                std::abort();
        if (minor > 9999999UL)
            std::abort();
    }
    return 0;
}
