// A StoreLib stand-in for the fuzz targets that answers every command from a
// script of bytes instead of a described server: each call takes its result
// code, and for a SCSI pass-through its status, sense bytes and data, from
// the script in turn, and never writes beyond the command's data size. An
// exhausted script answers every further call with a failure. One shared
// library serves all three library names; the targets reach its script
// through these functions, looked up with dlsym.
#ifndef KESTRUN_FUZZ_SCRIPTED_STORELIB_H
#define KESTRUN_FUZZ_SCRIPTED_STORELIB_H

#include <cstddef>
#include <cstdint>

extern "C" {
typedef void (*ScriptedStoreLibLoad)(const uint8_t* script, size_t size);
// Firmware sent so far: controller flashes, WRITE BUFFER and SEND DIAGNOSTIC
// transfers that the stand-in answered.
typedef unsigned (*ScriptedStoreLibTransfers)();
}

#endif
