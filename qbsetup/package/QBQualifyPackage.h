// Whether a package applies to a system: which of its system models, which
// of its operating systems and which of its devices fit the inventory. An
// empty answer means the package does not qualify on that point; what
// follows is the caller's decision.
#ifndef QBSETUP_PACKAGE_QBQUALIFYPACKAGE_H
#define QBSETUP_PACKAGE_QBQUALIFYPACKAGE_H

#include "qbsetup/package/QBPackageDevice.h"
#include "qbsetup/package/QBPackageOS.h"
#include "qbsetup/package/QBPackageSystem.h"
#include "qbsetup/package/QBPackageXML.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLDevice.h"

#include <cstddef>
#include <memory>
#include <vector>

class QBQualifyPackage {
public:
    // An inventory device and the package device paired with it, by their
    // positions in the inventory's and the package's device lists.
    struct Pair {
        std::size_t inventoryDevice;
        std::size_t packageDevice;
    };

    QBQualifyPackage();
    // Keeps copies of both; may throw as the running system's
    // operating-system information does.
    QBQualifyPackage(const QBPackageXML& package, const QBXMLData& inventory);
    // Shares both instead, which must not change while the qualifier is
    // asked.
    QBQualifyPackage(std::shared_ptr<const QBPackageXML> package, std::shared_ptr<const QBXMLData> inventory);
    QBQualifyPackage(const QBQualifyPackage& other) = default;
    QBQualifyPackage& operator=(const QBQualifyPackage& other) = default;
    virtual ~QBQualifyPackage();

    // Every Model whose id is the inventory's; one stand-in for any system
    // when the inventory states no id or the package lists no Model.
    std::vector<QBPackageSystem> getMatchingSystems() const;
    // Every OperatingSystem entry that fits the inventory's; the running
    // system when the package lists none.
    std::vector<QBPackageOS> getMatchingOperatingSystems() const;
    // For every inventory device, in inventory order, the first package
    // device that matches it; records the paired inventory devices.
    std::vector<QBPackageDevice> getMatchingDevices();
    std::vector<QBXMLDevice> getMatchedInventoryDevices() const { return m_matchedDevices; }
    // The pairs getMatchingDevices makes, in inventory order, without
    // copying a device and without recording anything.
    std::vector<Pair> pairDevices() const;

    // The operating-system rules on their own.
    static bool qualifies(const QBOSInfo& packageSystem, const QBOSInfo& inventorySystem);

private:
    std::shared_ptr<const QBPackageXML> m_package;
    std::shared_ptr<const QBXMLData> m_inventory;
    std::vector<QBXMLDevice> m_matchedDevices;
};

#endif
