// Power-supply queries, sent in blocks of their own. Each request goes out
// twice; only the second answer is read.
#include "repository/secureTelmo.h"

#include "repository/IPMITransport.h"
#include "repository/TelmoLog.h"

namespace {

const uint16_t c_PsuResponseLength = 30;

uint16_t sendTwice(IPMIBlock& block)
{
    IPMIBlock first = block;
    callIPMILibrary(first);
    return callIPMILibrary(block);
}

} // namespace

int secureTelmo::getPSCount(int& count)
{
    IPMIBlock block;
    block.clear();
    frameHeader(block, 6, c_PsuResponseLength);
    const uint8_t request[] = {APP_NETFUN_LUN, 0x59, 0x00, 0xEA, 0x00, 0x00};
    for (size_t i = 0; i < sizeof request; ++i)
        block.data()[i] = request[i];
    if (sendTwice(block) == 0) {
        TELMO_LOG("WEXO Command ERROR");
        return -1;
    }
    count = block.data()[11];
    return 0;
}

int secureTelmo::getPSUVersion(uint8_t index, uint32_t& version, std::string& text, uint32_t& flag)
{
    IPMIBlock block;
    block.clear();
    frameHeader(block, 4, c_PsuResponseLength);
    const uint8_t request[] = {TELMO_NETFUN_LUN, 0xB0, 0x0A, index};
    for (size_t i = 0; i < sizeof request; ++i)
        block.data()[i] = request[i];
    if (sendTwice(block) == 0) {
        TELMO_LOG("WEXO Command ERROR");
        return -1;
    }
    const uint8_t* data = block.data();
    flag = (data[4] != 0 || data[5] != 0) ? 1 : 0;
    version = static_cast<uint32_t>(data[9]) | static_cast<uint32_t>(data[10]) << 8 |
              static_cast<uint32_t>(data[11]) << 16 | static_cast<uint32_t>(data[12]) << 24;
    // The text ends at its terminator or at the end of the data area,
    // whichever comes first.
    text.clear();
    for (size_t i = 13; i < ipmiblock::DataSize && data[i] != 0; ++i)
        text.push_back(static_cast<char>(data[i]));
    return 0;
}
