/*
 * Checks a package against an inventory and returns the outcome as an XML document. The static
 * validate does the work: it tests system, operating system and devices in that order and returns
 * at the first that fails, with a finding that says why. After that the matched devices are moved
 * out of the inventory, given their findings and package versions, and moved into the result.
 * Because the inventory is emptied on the way, whatever needs its full device list has to run
 * before that move.
 */
#include "qbsetup/package/QBValidation.h"

#include "qbsetup/package/QBDeviceIndex.h"
#include "qbsetup/package/QBFinding.h"
#include "qbsetup/framework/QBMessageFile.h"
#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/package/QBPackageXML.h"
#include "qbsetup/package/QBQualifyPackage.h"
#include "qbsetup/package/QBSpecificValidation.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

using qbpackage::finding;

namespace {

// Message numbers for the catalogue. NoDevice covers two cases: no device could be paired, or the
// paired ones have no application of the package's component type.
enum {
    SystemUnsupported = 6001,
    OSUnsupported = 6002,
    NoDevice = 6003,
    ModelUnsupported = 6128,
    ModelUnsupportedListed = 6129,
    InstallNew = 6177
};

bool hasDisplayChild(const QBUString& element)
{
    return !QBXMLObject::getChildElements(element, QBUString(L"Display")).empty();
}

// The document's devices are let go as they are written.
QBUString withTargetCompareState(QBXMLData& document, int state)
{
    // The longest 32-bit value, -2147483648, needs 12 characters with its terminator, so 16 is
    // enough.
    char number[16];
    std::snprintf(number, sizeof number, "%d", state);
    const QBUString child = QBUString(L"<TargetCompareState>") + QBUString(number) + QBUString(L"</TargetCompareState>");
    return document.takeXMLWithLastChild(child);
}

// The matched devices, moved out of the inventory in inventory order rather
// than copied; the inventory's devices are released with them, since from
// here on the checks read only the inventory's language. Pairs come in
// inventory order, one per device at most: when every device is paired the
// inventory's list is the list.
std::vector<QBXMLDevice> takeMatchedDevices(QBXMLData& inventory, const std::vector<QBQualifyPackage::Pair>& pairs)
{
    if (pairs.size() == inventory.getDevices().size())
        return std::move(inventory.getDevices());
    std::vector<QBXMLDevice> devices;
    devices.reserve(pairs.size());
    for (const QBQualifyPackage::Pair& pair : pairs)
        devices.push_back(std::move(inventory.getDevices()[pair.inventoryDevice]));
    // Swapping with an empty vector gives the storage back at once; clear would keep the capacity
    // allocated.
    std::vector<QBXMLDevice>().swap(inventory.getDevices());
    return devices;
}

// The package devices paired with matched inventory devices, each once, in
// the order they first appear in the pairs. The first of them that matches
// a device is the one the first match in the list of all pairs finds.
std::vector<const QBPackageDevice*> pairedPackageDevices(const QBPackageXML& package,
                                                         const std::vector<QBQualifyPackage::Pair>& pairs)
{
    std::vector<const QBPackageDevice*> devices;
    // One flag for each position in the package's list, which drops repeats while keeping the
    // order: pairs with package positions 2, 0, 2 give devices 2 and 0.
    std::vector<bool> listed(package.devices().size(), false);
    for (const QBQualifyPackage::Pair& pair : pairs) {
        if (listed[pair.packageDevice])
            continue;
        listed[pair.packageDevice] = true;
        // Points into the package's own list, so the package must outlive the returned vector and
        // stay unchanged.
        devices.push_back(&package.devices()[pair.packageDevice]);
    }
    return devices;
}

}  // namespace

QBValidation::QBValidation() : m_stopAfterSystem(false), m_stopAfterOS(false), m_acceptNoDevice(false) {}

QBValidation::QBValidation(const QBUString& packageXml, const QBUString& inventoryXml, bool acceptNoDevice)
    : m_packageXml(packageXml),
      m_inventoryXml(inventoryXml),
      m_stopAfterSystem(false),
      m_stopAfterOS(false),
      m_acceptNoDevice(acceptNoDevice)
{
}

QBValidation::QBValidation(QBUString&& packageXml, QBUString&& inventoryXml, bool acceptNoDevice)
    : m_packageXml(std::move(packageXml)),
      m_inventoryXml(std::move(inventoryXml)),
      m_stopAfterSystem(false),
      m_stopAfterOS(false),
      m_acceptNoDevice(acceptNoDevice)
{
}

QBValidation::~QBValidation() {}

// Builds the list shown in the unsupported-model message, in the form "BrandA M1, M2; BrandB M3".
// Only the first SupportedSystems element is read, and the text is empty if there is none.
QBUString QBValidation::supportedSystems(const QBUString& packageXml)
{
    const QBUStringList supported = QBXMLObject::getElements(packageXml, QBUString(L"SupportedSystems"));
    if (supported.empty())
        return QBUString();
    const QBUString display(L"Display");
    std::wstring list;
    for (const QBUString& brand : QBXMLObject::getChildElements(supported.front(), QBUString(L"Brand"))) {
        if (!hasDisplayChild(brand))
            continue;
        const QBUString brandName = QBXMLObject::getElementData(brand, display);
        std::wstring models;
        for (const QBUString& model : QBXMLObject::getChildElements(brand, QBUString(L"Model"))) {
            if (!hasDisplayChild(model))
                continue;
            const QBUString name = QBXMLObject::getElementData(model, display);
            if (name.empty())
                continue;
            if (!models.empty())
                models += L", ";
            models += name.str();
        }
        // A brand without a named model is left out entirely. Separators are written in front of
        // an entry and only after an earlier one, so skipped brands and models leave no stray
        // comma or semicolon.
        if (models.empty())
            continue;
        if (!list.empty())
            list += L"; ";
        list += brandName.str() + L" " + models;
    }
    return QBUString(list);
}

QBUString QBValidation::validate() const
{
    return validate(m_packageXml, m_inventoryXml.str(), m_stopAfterSystem, m_stopAfterOS, m_acceptNoDevice);
}

QBUString QBValidation::validate(const QBUString& packageXml, std::wstring_view inventoryXml, bool stopAfterSystem,
                                 bool stopAfterOS, bool acceptNoDevice)
{
    // Not const, unlike the package, because its devices are moved out further down. The qualifier
    // shares this same object.
    const auto inventory = std::make_shared<QBXMLData>(inventoryXml);
    const auto package = std::make_shared<const QBPackageXML>(packageXml);

    int systemID = 0;
    // An id that cannot be read goes into the result as 0, the same fallback the qualifier uses
    // when matching.
    if (!qbpackage::readHex(inventory->getSystemID(), std::numeric_limits<std::size_t>::max(), systemID))
        systemID = 0;
    QBXMLData result(QBString("KRXValidation"), QBString::fromWide(inventory->getLang().c_str()), systemID);

    const QBQualifyPackage qualifier(package, inventory);
    // Findings made directly in this function use the "en" catalogue; those from
    // QBSpecificValidation use the inventory's language.
    const QBMessageFile messages(QBString(qbpackage::catalogueFile), QBString("en"));

    const std::vector<QBPackageSystem> systems = qualifier.getMatchingSystems();
    if (systems.empty()) {
        const QBUString list = supportedSystems(packageXml);
        // The operating-system information is cleared on this path only; the later returns leave
        // it in the result.
        result.getOSInfo().clear();
        const QBUString model = inventory->getSystemModel();
        // The message is as specific as the data allows: model and supported list, model alone, or
        // neither.
        if (!model.empty() && !list.empty())
            result.addValidation(finding("qualification", "false", messages, ModelUnsupportedListed, {model, list}));
        else if (!model.empty())
            result.addValidation(finding("qualification", "false", messages, ModelUnsupported, {model}));
        else
            result.addValidation(finding("qualification", "false", messages, SystemUnsupported));
        return result.toXML();
    }
    // Returning here without a finding tells the caller that the system matched. The stop after
    // the operating-system check works the same way.
    if (stopAfterSystem)
        return result.toXML();

    const std::vector<QBPackageOS> operatingSystems = qualifier.getMatchingOperatingSystems();
    if (operatingSystems.empty()) {
        result.addValidation(finding("qualification", "false", messages, OSUnsupported));
        return result.toXML();
    }
    if (stopAfterOS)
        return result.toXML();

    // The positions refer to both device lists. Those for the inventory are good only until
    // takeMatchedDevices empties its list; those for the package stay good and are used again
    // below.
    const std::vector<QBQualifyPackage::Pair> pairs = qualifier.pairDevices();
    if (pairs.empty()) {
        // Without a paired device, acceptNoDevice turns the failure into an install finding with
        // "true" that names the package and its vendor version.
        if (acceptNoDevice)
            result.addValidation(finding("install", "true", messages, InstallNew,
                                         {package->getDisplay(), package->getVendorVersion()}));
        else
            result.addValidation(finding("qualification", "false", messages, NoDevice));
        return result.toXML();
    }

    // Built with the soft version check, so an equal or older offer gives a soft finding here.
    QBSpecificValidation checks;
    // Worked out over every inventory device, so before the matched ones
    // leave the inventory.
    const std::vector<QBXMLValidation> systemFindings = checks.systemDependencyFindings(*inventory, systems);
    std::vector<QBXMLDevice> devices = takeMatchedDevices(*inventory, pairs);

    // Also stored in checks, where checkVersions reads it, so this must come before the loop
    // below.
    const int state = checks.computeTargetCompareState(*inventory, *package, devices);
    // The result goes out without the devices, and the system findings already worked out are
    // dropped with them.
    if (state == QBSpecificValidation::NoApplication) {
        result.addValidation(finding("qualification", "false", messages, NoDevice));
        return result.toXML();
    }

    const std::vector<const QBPackageDevice*> paired = pairedPackageDevices(*package, pairs);
    // Positions from this index count within paired, not within the package's full list. If the
    // pairs name package devices 5 and 2, position 1 means package device 2.
    const QBDeviceIndex pairedIndex(paired);
    const QBUString componentType = package->getComponentType();
    for (QBXMLDevice& device : devices) {
        for (const QBXMLValidation& validation : systemFindings)
            device.addValidation(validation);
        checks.checkOSDependencies(*inventory, operatingSystems, device);
        const int position = pairedIndex.firstMatch(device);
        if (position >= 0)
            checks.checkPairedDependencies(*inventory, *paired[static_cast<std::size_t>(position)], device);
        checks.checkVersions(*inventory, *package, device);
        for (QBXMLApplication& application : device.getApplications()) {
            // Applications of other component types are not touched by this package and keep the
            // package version they had.
            if (application.getComponentType() == componentType)
                application.setPackageVersion(package->getTargetVersion(application));
        }
    }
    // Every device in turn, as adding each one after its checks gives.
    result.getDevices() = std::move(devices);
    // The document gives up its content while being written, so this has to be the last use of
    // result.
    return withTargetCompareState(result, state);
}
