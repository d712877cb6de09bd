// Controller answers from the input: each exchange takes one byte (0: the
// library reports the exchange as not done), one driver-status byte and
// 40 answer bytes; an exhausted input answers nothing. A session's
// operations run on them. Beside not crashing: every poll is bounded, the
// codes stay in the client's table, the type is one of the four, and the
// power-supply text stays within the answer.
#include "FakeSeams.h"
#include "repository/IPMITransport.h"
#include "repository/LibraryLoader.h"
#include "repository/secureTelmo.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t* g_data = nullptr;
size_t g_left = 0;
size_t g_exchanges = 0;

uint16_t answerFromInput(void* request, void*)
{
    ++g_exchanges;
    if (g_left < 42)
        return 0;
    IPMIBlock& block = *static_cast<IPMIBlock*>(request);
    const uint8_t done = g_data[0];
    block.setU32(ipmiblock::DriverStatus, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(g_data[1]))));
    std::memcpy(block.data(), g_data + 2, ipmiblock::DataSize);
    g_data += 42;
    g_left -= 42;
    return done ? 1 : 0;
}

class NoLibrary : public repository::LibraryLoader {
public:
    void* open(const std::string&) override { return nullptr; }
    void* symbol(void*, const char*) override { return nullptr; }
    int close(void*) override { return 0; }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool knownCode(uint8_t code) { return code <= 55 && code != 10; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testing_support::RecordingRunner runner;
    testing_support::RecordingSleeper sleeper;
    testing_support::FakePrivileges privileges;
    sys::ScopedSeams seams(&runner, &sleeper, nullptr, &privileges);
    NoLibrary loader;
    repository::ScopedLibraryLoader bindLoader(&loader);

    g_data = data;
    g_left = size;
    g_exchanges = 0;
    {
        secureTelmo client;
        pfnCommand = &answerFromInput;
        const int type = client.GetTelmoType();
        check(type >= noTelmoPresent && type <= Liter);
        client.IsTelmoEnabled();
        client.BeginTelmoSession(1200);
        client.getPartInfo(client.getPartIndexInfo());
        client.getDynPartInfo(client.getDynPartIndexInfo());
        client.setStateFlag(5);
        int count = 0;
        client.getPSCount(count);
        check(count >= 0 && count <= 255);
        uint32_t version = 0, flag = 0;
        std::string text;
        client.getPSUVersion(0, version, text, flag);
        check(text.size() <= ipmiblock::DataSize - 13);
        check(flag <= 1);
        client.EndTelmoSession();
        check(knownCode(client.getVRIMError()));
        // Every exchange after the first consumes input or ends a poll.
        check(g_exchanges <= size / 42 + 32);
        check(sleeper.total() <= 3 * (size / 42 + 32));
        pfnCommand = nullptr;
    }
    return 0;
}
