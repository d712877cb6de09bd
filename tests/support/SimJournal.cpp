/*
 * Turns the text journal into SimCall records. Each line is split at whitespace into key=value
 * words, and a known key sets its field, so a key the line lacks leaves the struct's default. Hex
 * values pass through fromHex, and commandsOf then filters the finished list. A file that cannot
 * be opened gives an empty list, not an error.
 */
#include "tests/support/SimJournal.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // A lone dash means no bytes, so "cdb=-" still marks the call as pass-through but leaves cdb
    // empty.
    if (hex == "-")
        return bytes;
    // Two digits make one byte: "0a1f" gives 0x0a, 0x1f. An odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

std::vector<SimCall> readSimJournal(const std::string& path)
{
    std::vector<SimCall> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        SimCall c;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            // Base 0 accepts both decimal and 0x-prefixed numbers. Text values give a meaningless
            // n, which their keys do not use.
            const unsigned long n = std::strtoul(value.c_str(), nullptr, 0);
            if (key == "lib") c.library = value;
            else if (key == "cmd") {
                c.cmdType = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
                // For "5,3" the parse above stops at the comma and gives 5, and this one gives 3.
                // Without a comma, npos + 1 wraps to 0 and both fields get the same number.
                c.cmd = static_cast<unsigned>(std::strtoul(value.substr(value.find(',') + 1).c_str(), nullptr, 10));
            }
            else if (key == "ctrl") c.ctrlId = static_cast<uint32_t>(n);
            else if (key == "dev") c.deviceId = static_cast<unsigned>(n);
            else if (key == "size") c.dataSize = static_cast<uint32_t>(n);
            else if (key == "b16") c.byte16 = static_cast<unsigned>(n);
            else if (key == "cdb") { c.passThrough = true; c.cdb = fromHex(value); }
            else if (key == "hdr") c.header = fromHex(value);
            else if (key == "out") c.out = fromHex(value);
            else if (key == "scsi") c.scsiStatus = static_cast<unsigned>(n);
            else if (key == "rc") c.result = static_cast<uint32_t>(n);
            else if (key == "event") c.event = value;
            else if (key == "digest") c.digest = value;
        }
        calls.push_back(c);
    }
    return calls;
}

}  // namespace testing_support

namespace testing_support {

std::vector<SimCall> commandsOf(const std::vector<SimCall>& journal)
{
    std::vector<SimCall> commands;
    for (const SimCall& c : journal)
        if (c.event.empty())
            commands.push_back(c);
    return commands;
}

}  // namespace testing_support
