// The kernel's SCSI device list from the input. Beside not crashing: the
// search prints only lines of the list (or nothing before the first), never
// more lines than the list has, and the host, channel, id and lun taken from
// it are at most two digits each, so the removal line can say nothing else.
#include "repository/HostCommands.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

void digitsOnly(const std::string& field)
{
    if (field.size() > 2)
        std::abort();
    for (char c : field)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::set<std::string> lines = {""};
    size_t count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++count)
        lines.insert(line);

    for (const char* pattern : {"TLM022", "SECUPD", "Model", ""}) {
        const std::string found = hostcmd::linesBefore(text, pattern);
        size_t printed = 0;
        std::istringstream out(found);
        for (std::string line; std::getline(out, line); ++printed)
            if (!lines.count(line))
                std::abort();
        if (printed > count || (!*pattern && !found.empty()))
            std::abort();
    }

    const hostcmd::Hbtl h = hostcmd::parseHbtl(text);
    digitsOnly(h.host);
    digitsOnly(h.channel);
    digitsOnly(h.id);
    digitsOnly(h.lun);
    return 0;
}
