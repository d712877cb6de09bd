// Pairing inventory devices with package devices without walking every
// package device for every inventory device: the package side's ids are
// read once and grouped by device and vendor id (the two ids every PCI
// entry must share with the inventory device) and by component id. The
// answers are exactly those of QBPackageDevice::matches taken in list
// order.
#ifndef QBSETUP_PACKAGE_QBDEVICEINDEX_H
#define QBSETUP_PACKAGE_QBDEVICEINDEX_H

#include "qbsetup/package/QBPackageDevice.h"
#include "qbsetup/framework/QBXMLDevice.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class QBDeviceIndex {
public:
    // The list is read, not kept.
    explicit QBDeviceIndex(const std::vector<QBPackageDevice>& devices);
    explicit QBDeviceIndex(const std::vector<const QBPackageDevice*>& devices);

    // The position of the first listed device that matches, -1 for none.
    int firstMatch(const QBXMLDevice& inventoryDevice) const;
    // The positions of every listed device that matches, ascending.
    std::vector<int> allMatches(const QBXMLDevice& inventoryDevice) const;

private:
    struct Entry {
        int position;
        int subVendor;
        int subDevice;
    };
    struct Probe {
        std::uint64_t key;
        int subVendor;
        int subDevice;
        int componentID;
    };

    void add(int position, const QBPackageDevice& device);
    static std::uint64_t key(int device, int vendor);
    static Probe probe(const QBXMLDevice& inventoryDevice);

    // Both ids count: the standard hash of a 64-bit key keeps only the low
    // 32 bits here, the vendor id, which most entries share.
    struct KeyHash {
        std::size_t operator()(std::uint64_t key) const
        {
            return static_cast<std::size_t>((key >> 32) * 0x9E3779B1u ^ (key & 0xFFFFFFFFu));
        }
    };

    // Entries in list order, then PCI entry order.
    std::unordered_map<std::uint64_t, std::vector<Entry>, KeyHash> m_byIds;
    // Positions in list order.
    std::unordered_map<int, std::vector<int>> m_byComponentID;
};

#endif
