// The library's one exported entry, and the file name it answers to: the
// only source built once per stand-in, with the entry and file name of that
// library (SIM_ENTRY_NAME, SIM_LIBRARY_NAME).
#include "sim/storelib/SimCore.h"

namespace sim {
const char* libraryName() { return SIM_LIBRARY_NAME; }
}  // namespace sim

extern "C" __attribute__((visibility("default"))) uint32_t SIM_ENTRY_NAME(void* record)
{
    return sim::processRecord(record);
}
