// What flashing leaves behind for later loads of a library: a state file
// next to the description ("storelib-sim-flashed.json"), so that an update
// run followed by an inventory run sees the new firmware.
//   {"<library>": {"<ctrl id>": "<package version>",
//                  "drives": {"<ctrl id>/<device id>": "<revision>"}}}
// Deleting the file returns the server to its described versions.
#ifndef SIM_STORELIB_FLASH_STATE_H
#define SIM_STORELIB_FLASH_STATE_H

#include "sim/storelib/SimCore.h"

#include <cstdint>
#include <string>

namespace sim {

json readFlashState();
void writeFlashState(const json& state);
// Key of a controller in the state file ("0x<hex>").
std::string flashStateKey(uint32_t ctrlId);

// Keeps a drive's revision after a download (controller id as described).
void recordDriveRevision(uint32_t ctrlId, uint32_t deviceId, const std::string& revision);
// Gives the drives of this library's loaded description the revisions
// earlier downloads left.
void applyDriveRevisions(json& library);

}  // namespace sim

#endif
