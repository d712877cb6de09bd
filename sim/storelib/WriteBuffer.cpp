/*
 * Answers WRITE BUFFER and passes transfers on to registered followers. A valid request gets GOOD
 * without the data being stored here; the observer then decodes mode, buffer id, offset and length
 * once for all followers.
 */
#include "sim/storelib/WriteBuffer.h"

#include <vector>

namespace sim {
namespace {

const uint8_t WRITE_BUFFER = 0x3B, CDB_LENGTH = 10, DATA_OUT = 1;

std::vector<WriteBufferObserver>& followers()
{
    static std::vector<WriteBufferObserver> list;
    return list;
}

// Takes a ten-byte data-out CDB whose length field equals the data sent.
ScsiReply answerWriteBuffer(const ScsiRequest& r)
{
    if (r.cdbLength != CDB_LENGTH || r.direction != DATA_OUT || readBE24(r.cdb + 6) != r.dataLength)
        return checkCondition(0x05, 0x24);
    return ScsiReply();
}

// Runs for refused requests too, so followers have to check the reply. The length is capped at the
// bytes sent: 4096 announced with 512 present gives 512.
void followTransfer(const ScsiRequest& r, const ScsiReply& reply)
{
    if (r.cdbLength < CDB_LENGTH)
        return;
    const uint32_t announced = readBE24(r.cdb + 6);
    const WriteBufferTransfer transfer{static_cast<uint8_t>(r.cdb[1] & 0x1F), r.cdb[2], readBE24(r.cdb + 3),
                                       announced < r.dataLength ? announced : r.dataLength, r.data};
    for (WriteBufferObserver follower : followers())
        follower(r, transfer, reply);
}

const RegisterScsi answer(WRITE_BUFFER, answerWriteBuffer);
const ObserveScsi follow(WRITE_BUFFER, followTransfer);

}  // namespace

ObserveWriteBuffer::ObserveWriteBuffer(WriteBufferObserver observer) { followers().push_back(observer); }

}  // namespace sim
