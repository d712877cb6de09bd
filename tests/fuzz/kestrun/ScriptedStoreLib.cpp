/*
 * Answers StoreLib commands from a byte script, so that the fuzz input decides which commands fail
 * and what data comes back. Loading a script rewinds it and clears the transfer count; each
 * command then consumes bytes from the front, through whichever of the three entry points it
 * arrives. Once the script is used up, commands fail with an invalid-command code. The script,
 * position and count are plain globals without locking, so calls must not overlap.
 */
#include "tests/fuzz/kestrun/ScriptedStoreLib.h"

#include <cstring>
#include <vector>

namespace {

// Command record (36 bytes) and pass-through header (64 bytes), little-endian.
const size_t CMD_TYPE = 0, CMD = 1, DATA_SIZE = 28, P_DATA = 32;
// PT_SENSE_LEN is the size of the sense area, not an offset: 28 + 32 ends at the data size field
// at 60.
const size_t PT_HEADER = 64, PT_DIR = 4, PT_STATUS = 10, PT_CDB_LEN = 11, PT_CDB = 12, PT_SENSE = 28, PT_SENSE_LEN = 32,
             PT_DATA_SIZE = 60;
const uint32_t RC_INVALID_COMMAND = 0x8001;
// Result codes the program tells apart, one of them picked by the script.
const uint32_t FAILURES[] = {0x8001, 0x8003, 0x8009, 0x800A, 0x800C, 0x8017, 45, 46};

std::vector<uint8_t> g_script;
size_t g_next = 0;
unsigned g_transfers = 0;

uint32_t readLE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool take(uint8_t& byte)
{
    if (g_next >= g_script.size())
        return false;
    byte = g_script[g_next++];
    return true;
}

// Copies up to `n` script bytes into `out`, zero behind them.
void fill(uint8_t* out, size_t n)
{
    // g_next never passes the script's end, so this cannot wrap.
    const size_t available = g_script.size() - g_next;
    const size_t taken = n < available ? n : available;
    if (taken > 0)
        std::memcpy(out, &g_script[g_next], taken);
    if (n > taken)
        std::memset(out + taken, 0, n - taken);
    g_next += taken;
}

uint32_t passThrough(uint8_t* pt, uint32_t dataSize)
{
    if (!pt || dataSize < PT_HEADER)
        return 0x8003;
    uint8_t status = 0;
    if (!take(status))
        return RC_INVALID_COMMAND;
    const uint8_t cdbLength = pt[PT_CDB_LEN];
    const uint8_t opcode = cdbLength > 0 ? pt[PT_CDB] : 0;
    const uint8_t direction = pt[PT_DIR];
    // The call itself succeeds while the device reports SCSI status 2, check condition, with 18
    // sense bytes from the script.
    if (status >= 0xC0) {
        pt[PT_STATUS] = 2;
        fill(pt + PT_SENSE, 18 < PT_SENSE_LEN ? 18 : PT_SENSE_LEN);
        return 0;
    }
    pt[PT_STATUS] = 0;
    if (direction == 1 && (opcode == 0x3B || opcode == 0x1D))
        ++g_transfers;
    if (direction != 1) {
        uint64_t length = readLE32(pt + PT_DATA_SIZE);
        // Bounds the caller's length by its buffer: with dataSize 100, at most 36 bytes follow the
        // header. The check at the top keeps the subtraction from wrapping.
        if (length > dataSize - PT_HEADER)
            length = dataSize - PT_HEADER;
        fill(pt + PT_HEADER, static_cast<size_t>(length));
    }
    return 0;
}

uint32_t answer(void* record)
{
    if (!record)
        return 0x8003;
    const uint8_t* r = static_cast<const uint8_t*>(record);
    uint8_t selector = 0;
    if (!take(selector))
        return RC_INVALID_COMMAND;
    // The low three bits index the eight codes: 0xE6 picks entry 6, which is 45. Smaller selectors
    // all mean success.
    if (selector >= 0xE0)
        return FAILURES[selector & 7];
    const uint32_t dataSize = readLE32(r + DATA_SIZE);
    uint8_t* data = nullptr;
    std::memcpy(&data, r + P_DATA, sizeof data);
    if (r[CMD_TYPE] == 6 && r[CMD] == 0)
        return passThrough(data, dataSize);
    if (r[CMD_TYPE] == 1 && r[CMD] == 3) {
        ++g_transfers;  // a flash takes the data the caller sends
        return 0;
    }
    if (dataSize > 0 && data)
        fill(data, dataSize);
    return 0;
}

}  // namespace

// The record type by the name the vendor's interface gives it, so that a
// caller's function pointer type matches these entries exactly.
struct SL_LIB_CMD_PARAM_T;

extern "C" {
__attribute__((visibility("default"))) uint32_t ProcessLibCommand(SL_LIB_CMD_PARAM_T* record) { return answer(record); }
__attribute__((visibility("default"))) uint32_t ProcessLibCommandIR(SL_LIB_CMD_PARAM_T* record) { return answer(record); }
__attribute__((visibility("default"))) uint32_t ProcessLibCommandIR2(SL_LIB_CMD_PARAM_T* record) { return answer(record); }

__attribute__((visibility("default"))) void scriptedStoreLibLoad(const uint8_t* script, size_t size)
{
    // Copies the script, so the caller's buffer need not outlive this call.
    g_script.assign(script, script + size);
    g_next = 0;
    g_transfers = 0;
}

__attribute__((visibility("default"))) unsigned scriptedStoreLibTransfers() { return g_transfers; }
}
