// The host side of attached partitions: discovery, links and mounts. Not in
// place yet; nothing is mounted, so nothing needs unmounting.
#include "secureTelmo.h"

#include "TelmoLog.h"

bool secureTelmo::mountStatPartition(std::string)
{
    TELMO_LOG("Correct Volume Label not found.  Partition Not Mounted");
    return false;
}

bool secureTelmo::mountDynPartition()
{
    TELMO_LOG("Correct Volume Label not found.  Partition Not Mounted");
    return false;
}

bool secureTelmo::unmountStatPartition(std::string)
{
    m_lastDynLabel.clear();
    return getLinuxOSVer();
}

bool secureTelmo::unmountDynPartition()
{
    m_lastDynLabel.clear();
    return getLinuxOSVer();
}
