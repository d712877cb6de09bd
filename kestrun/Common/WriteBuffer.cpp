/*
 * Cuts an image into pieces and sends each as a WRITE BUFFER command, repeating a piece while the
 * policy allows it. The first piece that still fails ends the download, with its result kept for
 * lastResult(). Subclasses do the actual sending in attempt().
 */
#include "kestrun/Common/WriteBuffer.h"

#include "kestrun/Common/ScsiBytes.h"
#include "kestrun/Platform/Platform.h"

#include <algorithm>
#include <cstring>
#include <memory>

WriteBufferDownload::Outcome WriteBufferDownload::send(U16 targetId, U8* image, long size, size_t roomBefore)
{
    // Room for one header is enough: each later header overwrites the tail of the piece sent
    // before it, so the caller's image is not intact afterwards.
    const bool inPlace = roomBefore >= static_cast<size_t>(SL_PASSTHRU_HEADER) && image != nullptr;
    return sendPieces(targetId, inPlace ? image : nullptr, image, size);
}

WriteBufferDownload::Outcome WriteBufferDownload::sendPieces(U16 targetId, U8* writable, const U8* image, long size)
{
    const bool inPlace = writable != nullptr;
    long position = 0;
    while (position < size) {
        // With a piece of 4096, a size of 10000 goes out as 4096, 4096 and 1808.
        const long length = m_policy.emptyTransfer ? 0 : std::min(m_policy.piece, size - position);
        pieceStarts(position, length, size);
        std::unique_ptr<PassThroughRecord> record(
            inPlace ? new PassThroughRecord(writable + position, static_cast<U32>(length))
                    : new (std::nothrow) PassThroughRecord(static_cast<U32>(length), image + position));
        if (!record || !record->allocated())
            return Outcome::NoMemory;
        U8 cdb[10] = {0x3B, m_policy.mode, m_policy.bufferId, 0, 0, 0, 0, 0, 0, 0};
        scsi_bytes::putBE24(cdb + 3, static_cast<U32>(position));
        scsi_bytes::putBE24(cdb + 6, static_cast<U32>(length));
        record->command(targetId, SL_DIR_TO_DEVICE, cdb, sizeof cdb, m_policy.timeout);

        U32 rc = attempt(*record, 0);
        for (int retry = 1; retry <= m_policy.retries && m_policy.retried(rc); ++retry) {
            if (m_clock)
                m_clock->sleepSeconds(m_policy.retryGap);
            if (m_policy.clearStatusBeforeRetry)
                record->header()->scsiStatus = 0;
            rc = attempt(*record, retry);
        }
        m_lastResult = rc;
        if (rc != SL_SUCCESS)
            return Outcome::Failed;
        // An empty transfer has length 0, so adding it would loop forever.
        position = m_policy.emptyTransfer ? size : position + length;
        pieceSent();
    }
    m_lastResult = SL_SUCCESS;
    return Outcome::Sent;
}
