// A StoreLib SCSI pass-through record: the 64-byte header and the data
// right behind it, as command {6,0} takes it.
#ifndef KESTRUN_PASS_THROUGH_RECORD_H
#define KESTRUN_PASS_THROUGH_RECORD_H

#include "kestrun/Common/StoreLibRecords.h"

#include <cstddef>
#include <memory>

// Fills the header of a record whose data area holds dataSize bytes: a
// command to targetId, LUN 0, with the CDB given.
void fillPassThroughHeader(SL_SCSI_PASSTHRU_T* header, U16 targetId, U8 direction, U16 timeout, const U8* cdb,
                           U8 cdbLength, U32 dataSize);

class PassThroughRecord {
public:
    // A record with a clear header and a data area of its own: a copy of
    // the dataSize bytes at content, or zeros without content (a piece that
    // is copied in is not cleared first); allocated() tells whether the
    // memory was there.
    explicit PassThroughRecord(U32 dataSize, const U8* content = nullptr);
    // A record laid in front of data the caller owns: the 64 bytes before
    // `data` must be the caller's too. They are kept aside and put back when
    // the record goes, so an image is sent without a second copy of it.
    PassThroughRecord(U8* data, U32 dataSize);
    ~PassThroughRecord();
    PassThroughRecord(const PassThroughRecord&) = delete;
    PassThroughRecord& operator=(const PassThroughRecord&) = delete;

    bool allocated() const { return m_bytes != nullptr; }
    // The header of a command whose data area is the whole rest.
    void command(U16 targetId, U8 direction, const U8* cdb, U8 cdbLength, U16 timeout);

    U8* bytes() { return m_bytes; }
    U32 size() const { return m_size; }
    U8* data() { return m_bytes + SL_PASSTHRU_HEADER; }
    SL_SCSI_PASSTHRU_T* header() { return reinterpret_cast<SL_SCSI_PASSTHRU_T*>(m_bytes); }

private:
    U32 m_size;
    std::unique_ptr<U8[]> m_own;
    U8* m_bytes;
    U8 m_saved[SL_PASSTHRU_HEADER];
    bool m_inPlace;
};

#endif
