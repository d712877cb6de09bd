// Reads the journal the simulated StoreLib libraries append to, one entry
// per library call, so tests can assert command sequences.
#ifndef KESTRUN_TESTS_SIM_JOURNAL_H
#define KESTRUN_TESTS_SIM_JOURNAL_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct SimCall {
    std::string library;  // "libstorelib.so", "libstorelibir.so", "libstorelibir-2.so"
    unsigned cmdType = 0, cmd = 0;
    uint32_t ctrlId = 0;  // as the library received it
    unsigned deviceId = 0;
    uint32_t dataSize = 0;
    unsigned byte16 = 0;
    bool passThrough = false;
    std::vector<uint8_t> cdb, header, out;  // pass-through only
    unsigned scsiStatus = 0;
    uint32_t result = 0;
    std::string digest;  // of the data a flash or download delivered
    std::string event;  // "unload" for the line a library writes when unloaded
    bool is(unsigned type, unsigned command) const { return cmdType == type && cmd == command; }
};

std::vector<SimCall> readSimJournal(const std::string& path);
// The command lines only (no unload events).
std::vector<SimCall> commandsOf(const std::vector<SimCall>& journal);
std::vector<uint8_t> fromHex(const std::string& hex);

}  // namespace testing_support

#endif
