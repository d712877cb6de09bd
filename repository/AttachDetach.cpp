// Attaching and detaching repository partitions. The controller requests,
// the host mounts and the clean-up of what an attach leaves behind are not
// in place yet: every attach fails and a detach does nothing, so no
// partition is ever left attached.
#include "secureTelmo.h"

#include "Catalogue.h"
#include "TelmoLog.h"

bool secureTelmo::AttachPartition(uint16_t, uint16_t, uint16_t)
{
    TELMO_LOG("AttachPartition: not available");
    storeErr(VRIM_ATTACHPARTFAIL);
    return false;
}

bool secureTelmo::DetachPartition(uint16_t, uint16_t, uint16_t) { return true; }

bool secureTelmo::AttachTelmoPartition(std::string)
{
    TELMO_LOG("AttachTelmoPartition failed");
    storeErr(VRIM_ATTACHPARTFAIL);
    return false;
}

bool secureTelmo::DetachTelmoPartition(std::string) { return true; }

bool secureTelmo::DetachAll()
{
    DetachPartition(allSlotsMask, allSlotsMask, 0);
    return true;
}
