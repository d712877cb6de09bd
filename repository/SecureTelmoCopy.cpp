// Hands the manifest's digest to the controller: a header naming the drop
// box, then the 32 digest characters in four parts. Only the last part's
// status counts; the controller answers it once the manifest is carried out.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/IPMITransport.h"
#include "repository/TelmoLog.h"

namespace {

constexpr uint8_t c_HashHeader = 0;
constexpr uint8_t c_HashDigits = 1;
constexpr size_t c_PartDigits = 10;
constexpr int c_Parts = 4;

} // namespace

bool secureTelmo::SecureTelmoCopy(sessionHandle session, std::string digest)
{
    // All five requests carry the handle the hand-over began with, even when
    // an answer renews the client's own.
    const uint16_t handle = session.handle;

    IPMIReqBuf.clear();
    uint8_t* d = IPMIReqBuf.data();
    d[2] = SUB_HASH;
    IPMIReqBuf.setDataU16(3, handle);
    d[5] = c_HashHeader;
    IPMIReqBuf.setDataU16(6, telmoPartInfo[0].attachMask);
    IPMIRequest(SUB_HASH, IPMIReqBuf, UPDATEHASHHDR_REQLEN, UPDATEHASHHDR_RSPLEN);

    uint8_t last = TELMO_FAILURE;
    for (int part = 0; part < c_Parts; ++part) {
        IPMIReqBuf.clear();
        d[2] = SUB_HASH;
        IPMIReqBuf.setDataU16(3, handle);
        d[5] = c_HashDigits;
        std::string line = "Secure Telmo CopyPart " + std::to_string(part + 1) + " Hash: ";
        for (size_t i = 0; i < c_PartDigits; ++i) {
            const size_t at = static_cast<size_t>(part) * c_PartDigits + i;
            if (at >= 32 || at >= digest.size())
                break;
            d[6 + i] = static_cast<uint8_t>(digest[at]);
            line += digest[at];
            line += ' ';
        }
        TELMO_LOG(line);
        last = IPMIRequest(SUB_HASH, IPMIReqBuf, SECTELMOUP_HASHDATA_REQLEN, SECTELMOUP_HASHDATA_RSPLEN);
    }
    return last == 0;
}
