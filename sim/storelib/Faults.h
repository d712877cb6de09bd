// Faults a description injects: a result code, a SCSI status with sense
// bytes, optionally only for the first N matching calls.
#ifndef SIM_STORELIB_FAULTS_H
#define SIM_STORELIB_FAULTS_H

#include "sim/storelib/SimCore.h"

namespace sim {

struct FaultQuery {
    const Call& call;
    int opcode;  // CDB byte 0 of a pass-through, else -1
    int page;    // the page the CDB asks for (see ScsiTargets.h), else -1
};

struct FaultAction {
    bool hit = false;
    bool hasResult = false;
    uint32_t result = 0;
    bool hasStatus = false;
    uint8_t scsiStatus = 0;
    uint8_t sense[32] = {};
};

// The first fault that matches and is not used up; counts the use.
FaultAction takeFault(const FaultQuery& query);

}  // namespace sim

#endif
