#include "Journal.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

// Line format (documented in sim/README.md):
//   lib=<file> cmd=<type>,<cmd> ctrl=0x<hex> dev=0x<hex> size=<n> b16=<n>
//   [cdb=<hex> hdr=<hex> out=<hex> scsi=<n>] [digest=<hex>] rc=0x<hex>
// and, when the library is unloaded: lib=<file> event=unload
namespace {

FILE* openJournal()
{
    const char* path = std::getenv("STORELIB_SIM_JOURNAL");
    return std::fopen(path && *path ? path : "./storelib-sim.journal", "a");
}

// Notes the library's unloading, so tests see the order of the closes.
struct UnloadNote {
    ~UnloadNote()
    {
        if (FILE* f = openJournal()) {
            std::fprintf(f, "lib=%s event=unload\n", SIM_LIBRARY_NAME);
            std::fclose(f);
        }
    }
} unloadNote;

}  // namespace

void journal(const Call& call, uint32_t result)
{
    FILE* f = openJournal();
    if (!f)
        return;
    std::fprintf(f, "lib=%s cmd=%u,%u ctrl=0x%x dev=0x%x size=%u b16=%u", SIM_LIBRARY_NAME,
                 static_cast<unsigned>(call.cmdType), static_cast<unsigned>(call.cmd), static_cast<unsigned>(call.ctrlId),
                 static_cast<unsigned>(call.deviceId), static_cast<unsigned>(call.dataSize),
                 static_cast<unsigned>(call.byte16));
    if (call.passThrough)
        std::fprintf(f, " cdb=%s hdr=%s out=%s scsi=%u", call.cdbHex.empty() ? "-" : call.cdbHex.c_str(),
                     call.headerHex.empty() ? "-" : call.headerHex.c_str(),
                     call.outHex.empty() ? "-" : call.outHex.c_str(), call.scsiStatus);
    if (!call.digest.empty())
        std::fprintf(f, " digest=%s", call.digest.c_str());
    std::fprintf(f, " rc=0x%x\n", static_cast<unsigned>(result));
    std::fclose(f);
}

}  // namespace sim
