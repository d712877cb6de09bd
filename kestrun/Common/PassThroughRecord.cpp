/*
 * Lays a 64-byte pass-through header directly before its data, either in one new allocation or
 * over bytes borrowed in front of the caller's data; command() then fills that header in place.
 */
#include "kestrun/Common/PassThroughRecord.h"

#include <cstring>
#include <new>

void fillPassThroughHeader(SL_SCSI_PASSTHRU_T* header, U16 targetId, U8 direction, U16 timeout, const U8* cdb,
                           U8 cdbLength, U32 dataSize)
{
    header->targetId = targetId;
    header->cmd = 1;
    header->lun = 0;
    header->dir = direction;
    header->timeout = timeout;
    header->cdbLength = cdbLength;
    if (cdbLength > 0)
        std::memcpy(header->cdb, cdb, cdbLength);
    header->dataSize = dataSize;
}

// m_own is sized from m_size, so m_size must stay declared before it.
PassThroughRecord::PassThroughRecord(U32 dataSize, const U8* content)
    : m_size(SL_PASSTHRU_HEADER + dataSize), m_own(new (std::nothrow) U8[m_size]), m_bytes(m_own.get()),
      m_saved(), m_inPlace(false)
{
    if (!m_bytes)
        return;
    std::memset(m_bytes, 0, SL_PASSTHRU_HEADER);
    if (content && dataSize > 0)
        std::memcpy(data(), content, dataSize);
    else
        std::memset(data(), 0, dataSize);
}

// m_own stays empty here, so the caller's memory is not freed.
PassThroughRecord::PassThroughRecord(U8* data, U32 dataSize)
    : m_size(SL_PASSTHRU_HEADER + dataSize), m_bytes(data - SL_PASSTHRU_HEADER), m_saved(), m_inPlace(true)
{
    std::memcpy(m_saved, m_bytes, SL_PASSTHRU_HEADER);
    std::memset(m_bytes, 0, SL_PASSTHRU_HEADER);
}

// Putting the saved bytes back overwrites an in-place header, so its status and sense bytes must
// be read before the record goes.
PassThroughRecord::~PassThroughRecord()
{
    if (m_inPlace)
        std::memcpy(m_bytes, m_saved, SL_PASSTHRU_HEADER);
}

void PassThroughRecord::command(U16 targetId, U8 direction, const U8* cdb, U8 cdbLength, U16 timeout)
{
    fillPassThroughHeader(header(), targetId, direction, timeout, cdb, cdbLength, m_size - SL_PASSTHRU_HEADER);
}
