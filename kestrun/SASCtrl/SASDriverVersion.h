// The kernel driver version of a SAS adapter and the minimum version that
// supports an adapter reset; shared by both adapter generations, which differ
// only in the class name their debug lines carry.
#ifndef KESTRUN_SAS_DRIVER_VERSION_H
#define KESTRUN_SAS_DRIVER_VERSION_H

#include "kestrun/Common/FWKTypes.h"

#include <string>

class DebugLog;
class FWKStoreLibTalker;

namespace sasdriver {

// Sends {1,19} for ctrlId; on success `version` receives the driver version
// text. Returns the library's result.
U32 readDriverVersion(FWKStoreLibTalker* talker, U32 ctrlId, std::string& version);

// True when `version` is at least 1.24.4.40. className prefixes the lines.
bool meetsResetMinimum(const std::string& version, const std::string& className, DebugLog* log);

}  // namespace sasdriver

#endif
