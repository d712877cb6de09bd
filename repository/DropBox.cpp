// The drop box: the temporary dynamic partition "SECUPD" through which files
// travel to the controller. Created in whole 32 KB units, found again by
// the dynamic bitmap's change, deleted by its attach mask.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/IPMITransport.h"
#include "repository/TelmoLog.h"

#include <cstring>

namespace {

struct Failed {
    uint8_t code;
};

// The unit count travels in 16 bits: the largest drop box that can be asked
// for without the count wrapping.
const uint32_t c_MaxUnits = 0xFFFF;

void putWireBitmap(IPMIBlock& block, size_t at, uint16_t bits)
{
    block.data()[at] = static_cast<uint8_t>(bits >> 8);
    block.data()[at + 1] = static_cast<uint8_t>(bits);
}

} // namespace

bool secureTelmo::CreateDropBox(const char*, uint32_t size, uint32_t& granted)
{
    uint16_t before = 0;
    uint16_t after = 0;
    // Nothing is granted unless the drop box is there, however this ends.
    granted = 0;
    return guarded(TELMO_SITE, {"CreateDropBox failed"}, false, [&] {
        try {
            IPMIReqBuf.clear();
            if (!IsSessionActive()) {
                TELMO_LOG("CreateDropBox called with NO active session");
                throw Failed{VRIM_NOTELMOSESS};
            }
            before = getDynPartIndexInfo();
            const uint32_t units = size / DYNCHUNK_SZ + (size % DYNCHUNK_SZ ? 1 : 0);
            // A count that does not fit its 16 bits would ask for (and
            // report) a different size: refused like any size beyond 2 GB.
            if (size > MAXCHUNK_SZ || units > c_MaxUnits) {
                TELMO_LOG("VRIM size greater than 2GB");
                throw Failed{VRIM_SIZEGT2GB};
            }
            IPMIReqBuf.clear();
            std::memcpy(IPMIReqBuf.data() + 7, dynDriveName, 6);
            IPMIReqBuf.setDataU16(5, static_cast<uint16_t>(units));
            IPMIReqBuf.setDataU16(3, m_session.handle);
            IPMIReqBuf.data()[13] = USB_KEY;
            if (IPMIRequest(SUB_CREATE_DYNPART, IPMIReqBuf, CREATEDYNPART_REQLEN, CREATEDYNPART_RSPLEN) != 0) {
                TELMO_LOG("CreateDropBox failed");
                throw Failed{VRIM_DYNPARTERR};
            }
            TELMO_LOG("CreateDynamicPartition succeeded");
            after = getDynPartIndexInfo();
            if (after == before) {
                TELMO_LOG("getDynPartIndexInfo BitMap = 0. Partition Invalid");
                telmoPartInfo[dynPartSlot].attachMask = 0;
                throw Failed{VRIM_DYNPARTEXISTS};
            }
            TELMO_LOG("getDynPartIndexInfo BitMap != 0. Partition is Valid");
            // The previous drop box's mask must not stand in for a slot that
            // cannot be read.
            telmoPartInfo[dynPartSlot].attachMask = 0;
            getDynPartInfo(static_cast<uint16_t>(before ^ after));
            m_lastDynLabel = telmoPartInfo[dynPartSlot].volumeLabel;
            if (telmoPartInfo[dynPartSlot].attachMask == 0) {
                TELMO_LOG("DynPartInfo bitmap = 0");
                throw Failed{VRIM_DYNPARTEXISTS};
            }
            granted = units * DYNCHUNK_SZ;
            TELMO_LOG("CreateDropBox succeeded");
            return true;
        } catch (const Failed& f) {
            storeErr(f.code);
            TELMO_LOG("CreateDropBox failed");
            if (f.code == VRIM_DYNPARTEXISTS) {
                // Whatever the creation added: the slots that appeared, never
                // a static partition.
                TELMO_LOG("Deleting created partition");
                IPMIReqBuf.clear();
                IPMIReqBuf.setDataU16(3, m_session.handle);
                putWireBitmap(IPMIReqBuf, 5, static_cast<uint16_t>((before ^ after) & after));
                if (IPMIRequest(SUB_DELETE_DYNPART, IPMIReqBuf, CREATEDYNPART_REQLEN, CREATEDYNPART_RSPLEN) != 0)
                    TELMO_LOG("DeleteDynamicPartition failed");
            }
            return false;
        }
    });
}

bool secureTelmo::DeleteDropBox()
{
    return guarded(TELMO_SITE, {"DeleteDropBox failed"}, false, [&] {
        try {
            IPMIReqBuf.clear();
            if (!IsSessionActive()) {
                TELMO_LOG("DeleteDropBox called with NO active session");
                throw Failed{VRIM_NOTELMOSESS};
            }
            IPMIReqBuf.setDataU16(3, m_session.handle);
            IPMIReqBuf.setDataU16(5, telmoPartInfo[dynPartSlot].attachMask);
            // The delete answers with as many bytes as it asks.
            if (IPMIRequest(SUB_DELETE_DYNPART, IPMIReqBuf, DELETEDYNPART_REQLEN, DELETEDYNPART_REQLEN) != 0) {
                TELMO_LOG("DeleteDynamicPartition failed");
                throw Failed{VRIM_DELDYNPARTERR};
            }
            TELMO_LOG("DeleteDynamicPartition succeeded");
            TELMO_LOG("DeleteDropBox succeeded");
            return true;
        } catch (const Failed& f) {
            storeErr(f.code);
            TELMO_LOG("DeleteDropBox failed");
            return false;
        }
    });
}

char* strcpy_s(char* destination, unsigned count, const char* source)
{
    if (!destination || count == 0)
        return destination;
    const size_t length = source ? std::strlen(source) : 0;
    const size_t copied = length < count ? length : count - 1;
    if (copied)
        std::memcpy(destination, source, copied);
    destination[copied] = '\0';
    return destination;
}

char* strcat_s(char* destination, unsigned count, const char* source)
{
    if (!destination || !source)
        return destination;
    std::strncat(destination, source, count);
    return destination;
}
