/*
 * Finds which package devices match an inventory device without walking the whole device list.
 * Construction files each device's list position under its PCI device and vendor ids and under its
 * component id; a query looks up both maps and combines the hits. Devices are added in ascending
 * position, so every stored group is in order, and both queries rely on that.
 */
#include "qbsetup/package/QBDeviceIndex.h"

#include "qbsetup/framework/QBUtility.h"

#include <algorithm>

QBDeviceIndex::QBDeviceIndex(const std::vector<QBPackageDevice>& devices)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        add(static_cast<int>(i), devices[i]);
}

QBDeviceIndex::QBDeviceIndex(const std::vector<const QBPackageDevice*>& devices)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        add(static_cast<int>(i), *devices[i]);
}

void QBDeviceIndex::add(int position, const QBPackageDevice& device)
{
    for (const QBPCIInfo& entry : device.pciInfos()) {
        // A device with several PCI entries of the same ids lands in this group repeatedly, its
        // entries side by side.
        std::vector<Entry>& group = m_byIds[key(entry.getDeviceID(), entry.getVendorID())];
        group.push_back(Entry{position, entry.getSubVendorID(), entry.getSubDeviceID()});
    }
    m_byComponentID[device.getComponentID()].push_back(position);
}

std::uint64_t QBDeviceIndex::key(int device, int vendor)
{
    // Going through uint32_t first keeps a negative id from sign-extending over the other half:
    // device 0x10 with vendor -1 gives 0x00000010FFFFFFFF.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(device)) << 32) |
           static_cast<std::uint32_t>(vendor);
}

QBDeviceIndex::Probe QBDeviceIndex::probe(const QBXMLDevice& inventoryDevice)
{
    Probe probe;
    probe.key = key(inventoryDevice.getDeviceID(), inventoryDevice.getVendorID());
    probe.subVendor = inventoryDevice.getSubVendorID();
    probe.subDevice = inventoryDevice.getSubDeviceID();
    probe.componentID = wideToInt(inventoryDevice.getComponentID().c_str());
    return probe;
}

namespace {

bool subIdsMatch(int entrySubVendor, int entrySubDevice, int subVendor, int subDevice)
{
    // Only the entry's -1 is a wildcard; a -1 from the inventory device matches nothing but an
    // entry that also holds -1.
    return (entrySubDevice == subDevice || entrySubDevice == -1) &&
           (entrySubVendor == subVendor || entrySubVendor == -1);
}

}  // namespace

int QBDeviceIndex::firstMatch(const QBXMLDevice& inventoryDevice) const
{
    const Probe ids = probe(inventoryDevice);
    int best = -1;
    const auto group = m_byIds.find(ids.key);
    if (group != m_byIds.end()) {
        for (const Entry& entry : group->second) {
            if (subIdsMatch(entry.subVendor, entry.subDevice, ids.subVendor, ids.subDevice)) {
                // Positions ascend within the group, so the first hit is the lowest.
                best = entry.position;
                break;
            }
        }
    }
    const auto sameComponent = m_byComponentID.find(ids.componentID);
    if (sameComponent != m_byComponentID.end()) {
        // A group exists only once a position was pushed, so front() is valid and the lowest. With
        // a PCI match at 5 and this at 2, the result is 2.
        const int position = sameComponent->second.front();
        if (best < 0 || position < best)
            best = position;
    }
    return best;
}

std::vector<int> QBDeviceIndex::allMatches(const QBXMLDevice& inventoryDevice) const
{
    const Probe ids = probe(inventoryDevice);
    std::vector<int> positions;
    const auto group = m_byIds.find(ids.key);
    if (group != m_byIds.end()) {
        for (const Entry& entry : group->second) {
            // Repeats of one position are adjacent, so comparing with the last one kept is enough.
            if (subIdsMatch(entry.subVendor, entry.subDevice, ids.subVendor, ids.subDevice) &&
                (positions.empty() || positions.back() != entry.position))
                positions.push_back(entry.position);
        }
    }
    const auto sameComponent = m_byComponentID.find(ids.componentID);
    if (sameComponent != m_byComponentID.end()) {
        const std::size_t pciMatches = positions.size();
        positions.insert(positions.end(), sameComponent->second.begin(), sameComponent->second.end());
        // Both runs are sorted, as the merge requires: 1,4 and 2,4 become 1,2,4,4, and unique then
        // drops the device matched both ways.
        std::inplace_merge(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(pciMatches),
                           positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    return positions;
}
