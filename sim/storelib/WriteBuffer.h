// WRITE BUFFER (10) as the stand-ins see it: one file answers it and decodes
// each transfer once; the drive, expander and enclosure families each follow
// the transfers that concern them (their journals, the images they keep):
//   static const sim::ObserveWriteBuffer follow(observer);
#ifndef SIM_STORELIB_WRITE_BUFFER_H
#define SIM_STORELIB_WRITE_BUFFER_H

#include "sim/storelib/ScsiTargets.h"

namespace sim {

struct WriteBufferTransfer {
    uint8_t mode;         // CDB byte 1, low five bits
    uint8_t bufferId;     // CDB byte 2
    uint32_t offset;      // CDB bytes 3-5
    uint32_t length;      // CDB bytes 6-8, never beyond the data area
    const uint8_t* data;  // the bytes sent
    // FNV-1a 64 of the transferred bytes.
    uint64_t digest() const { return fnv1a(FNV_OFFSET, data, length); }
};

// Called for every WRITE BUFFER with a ten-byte CDB, after it was answered
// (`reply.status` 0 when the transfer was taken, else it was turned away);
// a transfer a fault turned away never reaches an observer.
typedef void (*WriteBufferObserver)(const ScsiRequest& request, const WriteBufferTransfer& transfer,
                                    const ScsiReply& reply);
struct ObserveWriteBuffer {
    explicit ObserveWriteBuffer(WriteBufferObserver observer);
};

}  // namespace sim

#endif
