/*
 * Emulates the CMOS ports on one flat byte array. A write to an index port selects an offset,
 * which later accesses to the data port one above it use, so the select must come first.
 */
#include "sim/qbhost/SimCmos.h"

#include <cstdio>

namespace qbsim {

namespace {

std::string hexLine(const char *what, uint16_t port, uint8_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s %02x %02x", what, port, value);
    return text;
}

}  // namespace

// 0x73 * 256 = 29440 bytes, enough for the last offset of the high pair, 0x72FF.
SimCmos::SimCmos() : image((highIndex + 1) * 256u, 0)
{
}

bool SimCmos::raisePrivilege()
{
    if (tracing)
        trace.push_back("iopl");
    return permitted;
}

void SimCmos::outByte(uint8_t value, uint16_t port)
{
    if (tracing)
        trace.push_back(hexLine("out", port, value));
    if (port == lowIndex || port == highIndex)
        selected[port == highIndex] = value;
    else if (port == lowIndex + 1 || port == highIndex + 1)
    {
        const uint16_t index = static_cast<uint16_t>(port - 1);
        // After 0x10 is sent to port 0x72, a byte sent to 0x73 lands at 0x7210. Each pair keeps
        // its own selection.
        image[index * 256u + selected[index == highIndex]] = value;
        ++dataWrites;
    }
}

uint8_t SimCmos::inByte(uint16_t port)
{
    // Ports other than the two data ports read 0xFF and are not counted.
    uint8_t value = 0xFF;
    if (port == lowIndex + 1 || port == highIndex + 1)
    {
        const uint16_t index = static_cast<uint16_t>(port - 1);
        value = image[index * 256u + selected[index == highIndex]];
        ++dataReads;
    }
    if (tracing)
        trace.push_back(hexLine("in", port, value));
    return value;
}

void SimCmos::loadMapImage(const std::vector<uint8_t> &bytes)
{
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = i < bytes.size() ? bytes[i] : 0xFF;
}

}  // namespace qbsim
