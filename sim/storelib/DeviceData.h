// Data of one simulated physical device that several commands answer with.
#ifndef SIM_STORELIB_DEVICE_DATA_H
#define SIM_STORELIB_DEVICE_DATA_H

#include "sim/storelib/SimCore.h"

namespace sim {

const size_t INQUIRY_SIZE = 96;

// Standard INQUIRY data: byte 0 device type, 8..15 vendor, 16..31 product,
// 32..35 revision, 36..43 serial (all blank padded), then the "set" patches
// of the device's "inquiry" object.
void buildStandardInquiry(const json& device, uint8_t out[INQUIRY_SIZE]);

// The device's sub-object `key` (e.g. "inquiry", "vpd"), or an empty object.
const json& member(const json& object, const char* key);

}  // namespace sim

#endif
