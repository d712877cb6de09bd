// fdisk output, model lines and adapter lists from the input. Beside not
// crashing: every listed disk is one word without a colon, no more disks are
// listed than lines name "Disk", a model line's disk holds no "/" and is
// part of the line, and the adapters are single words.
#include "repository/HostCommands.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    size_t namingLines = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        namingLines += line.find("Disk") != std::string::npos;
    const std::string listing = hostcmd::diskListing(text);
    size_t listed = 0;
    std::istringstream out(listing);
    for (std::string disk; std::getline(out, disk);) {
        ++listed;
        if (disk.find(':') != std::string::npos || disk.find_first_of(" \t") != std::string::npos)
            std::abort();
    }
    if (listed > namingLines || (!listing.empty() && listing.back() != '\n'))
        std::abort();

    const std::string disk = hostcmd::diskOfModelLine(text);
    if (disk.find('/') != std::string::npos || disk.size() > text.size() ||
        (!disk.empty() && text.find(disk) == std::string::npos))
        std::abort();

    for (const std::string& word : hostcmd::firstWords(text))
        if (word.empty() || word.find_first_of(" \t\n") != std::string::npos)
            std::abort();
    return 0;
}
