#include "qbsetup/package/QBQualifyPackage.h"

#include "qbsetup/package/QBDeviceIndex.h"
#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBVersionString.h"

QBQualifyPackage::QBQualifyPackage() : m_inventory(QBUString()) {}

QBQualifyPackage::QBQualifyPackage(const QBPackageXML& package, const QBXMLData& inventory)
    : m_package(package), m_inventory(QBUString())
{
    m_inventory = inventory;
}

QBQualifyPackage::~QBQualifyPackage() {}

std::vector<QBPackageSystem> QBQualifyPackage::getMatchingSystems() const
{
    const QBUString systemIDText = m_inventory.getSystemID();
    const std::vector<QBPackageSystem>& systems = m_package.systems();
    if (systemIDText.empty() || systems.empty())
        return std::vector<QBPackageSystem>(1, QBPackageSystem());

    int systemID = 0;
    if (!qbpackage::readHex(systemIDText, qbpackage::systemIDLength, systemID))
        systemID = 0;
    std::vector<QBPackageSystem> matching;
    for (const QBPackageSystem& system : systems) {
        if (system.matches(systemID))
            matching.push_back(system);
    }
    return matching;
}

bool QBQualifyPackage::qualifies(const QBOSInfo& packageSystem, const QBOSInfo& inventorySystem)
{
    const QBUString na(L"na");
    const QBUString packageArch = packageSystem.getArchitecture();
    const QBUString inventoryArch = inventorySystem.getArchitecture();
    const bool architecture = (packageArch == na && inventoryArch == QBUString(L"x86")) || inventoryArch == na ||
                              inventoryArch == packageArch;
    if (!architecture)
        return false;
    if (!(inventorySystem.getVendor() == packageSystem.getVendor()))
        return false;
    const QBVersionString packageVersion = packageSystem.getVersion();
    const QBVersionString packagePack = packageSystem.getServicePackVersion();
    if (packageVersion == inventorySystem.getVersion() && inventorySystem.getServicePackVersion() >= packagePack)
        return true;
    return packageVersion == QBString("0.0") && packagePack == QBString("0.0");
}

std::vector<QBPackageOS> QBQualifyPackage::getMatchingOperatingSystems() const
{
    const std::vector<QBPackageOS>& systems = m_package.operatingSystems();
    if (systems.empty())
        return std::vector<QBPackageOS>(1, QBPackageOS());
    const QBXMLOSInfo inventorySystem = m_inventory.getOSInfo();
    std::vector<QBPackageOS> matching;
    for (const QBPackageOS& system : systems) {
        if (qualifies(system, inventorySystem))
            matching.push_back(system);
    }
    return matching;
}

std::vector<QBPackageDevice> QBQualifyPackage::getMatchingDevices()
{
    const std::vector<QBPackageDevice>& packageDevices = m_package.devices();
    const QBDeviceIndex index(packageDevices);
    std::vector<QBPackageDevice> matching;
    for (const QBXMLDevice& device : m_inventory.getDevices()) {
        const int position = index.firstMatch(device);
        if (position < 0)
            continue;
        matching.push_back(packageDevices[static_cast<std::size_t>(position)]);
        m_matchedDevices.push_back(device);
    }
    return matching;
}
