// Sending an image to a device with SCSI WRITE BUFFER (10) through the
// StoreLib pass-through command, piece by piece, with the retries of the
// family. The family keeps its own debug lines and the meaning of a failed
// result; the record, the command block and the loop are shared.
#ifndef KESTRUN_WRITE_BUFFER_H
#define KESTRUN_WRITE_BUFFER_H

#include "kestrun/Common/PassThroughRecord.h"

#include <cstddef>

namespace platform {
class Clock;
}

class WriteBufferDownload {
public:
    struct Policy {
        U8 mode;             // CDB byte 1
        U8 bufferId;         // CDB byte 2
        long piece;          // largest transfer
        U16 timeout;         // seconds, in the record header
        int retries;         // further attempts of a piece while retried()
        unsigned retryGap;   // seconds before each of them
        bool (*retried)(U32 result);
        // The SCSI status is cleared before a retry (a stale one would
        // otherwise be read as the retry's).
        bool clearStatusBeforeRetry;
        // One WRITE BUFFER without data stands for the whole image (it
        // tells the device to take an image sent before).
        bool emptyTransfer;
    };

    enum class Outcome { Sent, NoMemory, Failed };

    // The clock waits out the gap before each retry; without one (a device
    // without a host) the retries follow at once.
    WriteBufferDownload(const Policy& policy, platform::Clock* clock) : m_policy(policy), m_clock(clock) {}
    virtual ~WriteBufferDownload() = default;

    // Sends image[0, size) to targetId. roomBefore is how many bytes before
    // `image` belong to the caller's buffer too; with 64 or more each
    // record is formed in place in front of its piece (nothing is copied),
    // otherwise each piece is copied into a record of its own. On Failed,
    // lastResult() is the failing attempt's result.
    Outcome send(U16 targetId, U8* image, long size, size_t roomBefore);
    // The same, each piece copied into a record of its own.
    Outcome send(U16 targetId, const U8* image, long size) { return sendPieces(targetId, nullptr, image, size); }
    U32 lastResult() const { return m_lastResult; }

protected:
    // One attempt (0 first, then 1, 2, ...) of the record: sends it, logs,
    // and gives its result: the library's, or a non-zero code of the
    // family's own for a bad SCSI status.
    virtual U32 attempt(PassThroughRecord& record, int attemptNumber) = 0;
    virtual void pieceStarts(long /*position*/, long /*length*/, long /*size*/) {}
    virtual void pieceSent() {}

private:
    // writable: the image again when records go in place, else null.
    Outcome sendPieces(U16 targetId, U8* writable, const U8* image, long size);

    Policy m_policy;
    platform::Clock* m_clock;
    U32 m_lastResult = 0;
};

#endif
