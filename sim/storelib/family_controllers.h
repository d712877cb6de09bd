// What the controller flash command leaves behind for later answers.
#ifndef SIM_STORELIB_FAMILY_CONTROLLERS_H
#define SIM_STORELIB_FAMILY_CONTROLLERS_H

#include <cstdint>
#include <string>

namespace sim {

// The package version a successful flash gave the controller (masked id),
// kept in the package's flash state file; `described` when it was never
// flashed with a versioned image.
std::string packageVersionAfterFlash(uint32_t ctrlId, const std::string& described);

}  // namespace sim

#endif
