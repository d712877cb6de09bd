// SCSI pass-through {6,0}: the record is decoded here and each CDB opcode is
// answered by a handler registered from its own file:
//   static const sim::RegisterScsi reg(0x3B, writeBuffer);
#ifndef SIM_STORELIB_SCSI_TARGETS_H
#define SIM_STORELIB_SCSI_TARGETS_H

#include "sim/storelib/SimCore.h"

namespace sim {

struct ScsiRequest {
    const uint8_t* cdb;
    uint8_t cdbLength;
    uint8_t direction;
    uint8_t* data;        // the record's data area
    uint32_t dataLength;  // its size
    const json& controller;
    const json& device;
};

struct ScsiReply {
    uint8_t status = 0;  // 0 GOOD, 2 CHECK CONDITION
    uint8_t senseKey = 0, asc = 0, ascq = 0;
};

typedef ScsiReply (*ScsiHandler)(const ScsiRequest& request);

struct RegisterScsi {
    RegisterScsi(uint8_t opcode, ScsiHandler handler);
};

// Sees each request of `opcode` after its handler answered it, for a family
// that follows commands another file answers (e.g. WRITE BUFFER).
typedef void (*ScsiObserver)(const ScsiRequest& request, const ScsiReply& reply);
struct ObserveScsi {
    ObserveScsi(uint8_t opcode, ScsiObserver observer);
};

ScsiReply checkCondition(uint8_t senseKey, uint8_t asc, uint8_t ascq = 0);
// Copies an answer into the data area, cut to `allocation` and to the area.
void answer(const ScsiRequest& request, const uint8_t* bytes, size_t size, size_t allocation);

// The page a CDB asks for, used to match faults: the VPD page of an EVPD
// INQUIRY, the page of RECEIVE DIAGNOSTIC RESULTS, the log address of an ATA
// PASS-THROUGH (16), the buffer id of WRITE BUFFER; -1 otherwise.
int scsiPage(const uint8_t* cdb, uint8_t cdbLength);

}  // namespace sim

#endif
