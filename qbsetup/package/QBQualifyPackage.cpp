/*
 * Filters a package's systems, operating systems and devices against one inventory. A package that
 * lists no systems or no operating systems is answered with a single default-constructed element,
 * which keeps the empty vector free to mean that nothing matched. Device matching works on
 * positions in pairDevices; getMatchingDevices turns those into copies.
 */
#include "qbsetup/package/QBQualifyPackage.h"

#include "qbsetup/package/QBDeviceIndex.h"
#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBVersionString.h"

namespace {

// An inventory starts from an empty text, which reads the running system,
// and then takes the one given.
std::shared_ptr<const QBXMLData> copyOf(const QBXMLData& inventory)
{
    auto copy = std::make_shared<QBXMLData>(QBUString());
    *copy = inventory;
    return copy;
}

}  // namespace

QBQualifyPackage::QBQualifyPackage()
    : m_package(std::make_shared<const QBPackageXML>()), m_inventory(std::make_shared<const QBXMLData>(QBUString()))
{
}

QBQualifyPackage::QBQualifyPackage(const QBPackageXML& package, const QBXMLData& inventory)
    : m_package(std::make_shared<const QBPackageXML>(package)), m_inventory(copyOf(inventory))
{
}

// Both pointers must be set: the methods dereference them without a test.
QBQualifyPackage::QBQualifyPackage(std::shared_ptr<const QBPackageXML> package,
                                   std::shared_ptr<const QBXMLData> inventory)
    : m_package(std::move(package)), m_inventory(std::move(inventory))
{
}

QBQualifyPackage::~QBQualifyPackage() {}

std::vector<QBPackageSystem> QBQualifyPackage::getMatchingSystems() const
{
    const QBUString systemIDText = m_inventory->getSystemID();
    const std::vector<QBPackageSystem>& systems = m_package->systems();
    if (systemIDText.empty() || systems.empty())
        return std::vector<QBPackageSystem>(1, QBPackageSystem());

    int systemID = 0;
    // An id that readHex rejects is matched as 0, so the models are still filtered; only an empty
    // id skips the filter.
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
    // The value na is not symmetric. In the inventory it fits every package, but in the package it
    // fits only x86 or na: package na against inventory x64 fails, package x64 against inventory
    // na passes.
    const bool architecture = (packageArch == na && inventoryArch == QBUString(L"x86")) || inventoryArch == na ||
                              inventoryArch == packageArch;
    if (!architecture)
        return false;
    if (!(inventorySystem.getVendor() == packageSystem.getVendor()))
        return false;
    const QBVersionString packageVersion = packageSystem.getVersion();
    const QBVersionString packagePack = packageSystem.getServicePackVersion();
    // The version must be equal while the service pack is a minimum: a package entry for 10.0 with
    // pack 1.0 fits an inventory with 10.0 and pack 2.0, but not one with pack 0.0.
    if (packageVersion == inventorySystem.getVersion() && inventorySystem.getServicePackVersion() >= packagePack)
        return true;
    // An entry with 0.0 for both fits whatever version is installed, though architecture and
    // vendor have already had to agree.
    return packageVersion == QBString("0.0") && packagePack == QBString("0.0");
}

std::vector<QBPackageOS> QBQualifyPackage::getMatchingOperatingSystems() const
{
    const std::vector<QBPackageOS>& systems = m_package->operatingSystems();
    if (systems.empty())
        return std::vector<QBPackageOS>(1, QBPackageOS());
    const QBXMLOSInfo inventorySystem = m_inventory->getOSInfo();
    std::vector<QBPackageOS> matching;
    for (const QBPackageOS& system : systems) {
        if (qualifies(system, inventorySystem))
            matching.push_back(system);
    }
    return matching;
}

std::vector<QBQualifyPackage::Pair> QBQualifyPackage::pairDevices() const
{
    const QBDeviceIndex index(m_package->devices());
    const std::vector<QBXMLDevice>& inventoryDevices = m_inventory->getDevices();
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < inventoryDevices.size(); ++i) {
        // A negative position means no match and yields no pair. Two inventory devices may get the
        // same package position.
        const int position = index.firstMatch(inventoryDevices[i]);
        if (position >= 0)
            pairs.push_back(Pair{i, static_cast<std::size_t>(position)});
    }
    return pairs;
}

std::vector<QBPackageDevice> QBQualifyPackage::getMatchingDevices()
{
    std::vector<QBPackageDevice> matching;
    for (const Pair& pair : pairDevices()) {
        matching.push_back(m_package->devices()[pair.packageDevice]);
        // Filled in step with the result: after one call on a fresh object, entry k here is the
        // inventory side of entry k returned.
        m_matchedDevices.push_back(m_inventory->getDevices()[pair.inventoryDevice]);
    }
    return matching;
}
