/*
 * Turns version comparisons into findings on inventory devices: the package's offered version
 * against what is installed, and what is installed against what dependencies require. The
 * dependency checks all end in the private checkDependency that fills a vector, so no device is
 * changed while its applications are being read. computeTargetCompareState has to run before
 * checkVersions, because the stored state decides whether an equal or older offer counts against
 * the package. Until it has run, the state is NoApplication and such offers do count against it.
 */
#include "qbsetup/package/QBSpecificValidation.h"

#include "qbsetup/package/QBFinding.h"
#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBVersionString.h"

using qbpackage::finding;
using qbpackage::versionOf;

namespace {

// Message numbers for the catalogue. The two Strict ones are not reported alone; their text is
// appended to that of PackageEqual or PackageOlder.
enum {
    DependencyOlder = 6004,
    DependencyMissing = 6005,
    PackageOlder = 6006,
    PackageEqual = 6007,
    PrefixDiffers = 6008,
    PackageNewer = 6081,
    FreshInstall = 6177,
    PackageOlderStrict = 6183,
    PackageEqualStrict = 6184
};

QBMessageFile catalogueFor(const QBXMLData& inventory)
{
    return QBMessageFile(QBString(qbpackage::catalogueFile), QBString::fromWide(inventory.getLang().c_str()));
}

bool isMatchingApplication(const QBXMLApplication& application, const QBUString& componentType)
{
    return application.getComponentType() == componentType;
}

// Both versions need a prefix for this to be true. When just one has it, the pair goes on to the
// ordinary comparison.
bool prefixesDiffer(const QBVersionString& a, const QBVersionString& b)
{
    return a.hasAXPrefix() && b.hasAXPrefix() && a.getPrefix() != b.getPrefix();
}

// A version without its first character; an empty one stays empty.
QBVersionString withoutFirst(const QBVersionString& version)
{
    if (version.empty())
        return version;
    return QBVersionString(version.substr(1, -1));
}

}  // namespace

// The soft check is the default: an equal or older offer then gives a soft finding instead of a
// qualification one.
QBSpecificValidation::QBSpecificValidation() : m_targetCompareState(NoApplication), m_softVersionCheck(true) {}

QBSpecificValidation::QBSpecificValidation(bool softVersionCheck)
    : m_targetCompareState(NoApplication), m_softVersionCheck(softVersionCheck)
{
}

QBSpecificValidation::~QBSpecificValidation() {}

// The counters describe the offered version, but the resulting state describes the installed side.
// An offered 1.2 against an installed 1.0 counts as newer and leads to SomeOlder.
int QBSpecificValidation::computeTargetCompareState(const QBXMLData&, const QBPackageXML& package,
                                                    const std::vector<QBXMLDevice>& devices)
{
    const QBUString componentType = package.getComponentType();
    int newer = 0;
    int equal = 0;
    int older = 0;
    for (const QBXMLDevice& device : devices) {
        for (const QBXMLApplication& application : device.getApplications()) {
            if (!isMatchingApplication(application, componentType))
                continue;
            const QBVersionString installed = versionOf(application.getVersion());
            const QBVersionString offered = versionOf(package.getTargetVersion(application));
            // A differing prefix is counted as older whatever the numbers say, so the prefix test
            // has to come before the equality test.
            if (prefixesDiffer(installed, offered) || offered < installed)
                ++older;
            else if (offered == installed)
                ++equal;
            else
                ++newer;
        }
    }
    // One newer offer settles the state whatever the other counts are. In the order newer, equal,
    // older: 1, 2, 3 gives SomeOlder; 0, 2, 0 gives AllEqual; 0, 0, 3 gives AllNewer; 0, 2, 3
    // gives EqualAndNewer. All zero means that no device has an application of the package's
    // component type.
    if (newer > 0)
        m_targetCompareState = SomeOlder;
    else if (equal > 0 && older == 0)
        m_targetCompareState = AllEqual;
    else if (equal == 0 && older > 0)
        m_targetCompareState = AllNewer;
    else if (equal > 0 && older > 0)
        m_targetCompareState = EqualAndNewer;
    else
        m_targetCompareState = NoApplication;
    return m_targetCompareState;
}

std::vector<QBXMLDevice> QBSpecificValidation::getCandidateDevices(const QBXMLData& inventory,
                                                                   const QBXMLDevice& device, const int& scope) const
{
    if (scope == 0)
        return inventory.getDevices();
    // The caller gets a copy, so validations can be added to the original device while the
    // candidate is being read.
    if (scope == 1)
        return std::vector<QBXMLDevice>(1, device);
    return std::vector<QBXMLDevice>();
}

// Judges every application that matches on both component type and subcomponent id. One dependency
// can therefore give several findings: if two candidates hold the component and one of them is too
// old, that one is reported even though the other satisfies the requirement.
void QBSpecificValidation::checkDependency(const std::vector<const QBXMLDevice*>& candidates,
                                           const QBDependency& dependency, std::vector<QBXMLValidation>& findings,
                                           const QBMessageFile& messages) const
{
    const QBUString componentType = dependency.getComponentType();
    const QBUString subComponentID = dependency.getSubComponentID();
    const QBVersionString required = dependency.getVersion();
    bool found = false;
    for (const QBXMLDevice* candidate : candidates) {
        for (const QBXMLApplication& application : candidate->getApplications()) {
            if (!(application.getComponentType() == componentType) ||
                !(application.getSubComponentID() == subComponentID))
                continue;
            // Set before the versions are compared, so an outdated component is reported as older
            // and not as missing too.
            found = true;
            QBVersionString installed = versionOf(application.getVersion());
            QBVersionString needed = required;
            // For BIOS the first character is dropped on both sides before comparing: installed
            // A05 against required B03 is compared as 05 against 03 and passes. The finding below
            // still shows both versions in full.
            if (application.getComponentType().str() == L"BIOS") {
                installed = withoutFirst(installed);
                needed = withoutFirst(needed);
            }
            if (installed < needed)
                findings.push_back(finding("hard", "false", messages, DependencyOlder,
                                           {dependency.getDisplay(), application.getVersion(), required.toWide()}));
        }
    }
    if (!found)
        findings.push_back(
            finding("hard", "false", messages, DependencyMissing, {dependency.getDisplay(), required.toWide()}));
}

void QBSpecificValidation::checkDependency(const std::vector<QBXMLDevice>& candidates, const QBDependency& dependency,
                                           QBXMLDevice& target, const QBMessageFile& messages) const
{
    // The pointers refer to the caller's vector, which stays unchanged during the call. Only
    // target receives the findings, after the check is done.
    std::vector<const QBXMLDevice*> pointers;
    pointers.reserve(candidates.size());
    for (const QBXMLDevice& candidate : candidates)
        pointers.push_back(&candidate);
    std::vector<QBXMLValidation> findings;
    checkDependency(pointers, dependency, findings, messages);
    for (const QBXMLValidation& validation : findings)
        target.addValidation(validation);
}

// Takes every inventory device as a candidate, so it must be called while the inventory still
// holds its devices; with an empty list each dependency would be reported as missing. A dependency
// listed by two of the systems is checked, and reported, once for each.
std::vector<QBXMLValidation> QBSpecificValidation::systemDependencyFindings(
    const QBXMLData& inventory, const std::vector<QBPackageSystem>& systems) const
{
    const QBMessageFile messages = catalogueFor(inventory);
    std::vector<const QBXMLDevice*> candidates;
    candidates.reserve(inventory.getDevices().size());
    for (const QBXMLDevice& candidate : inventory.getDevices())
        candidates.push_back(&candidate);
    std::vector<QBXMLValidation> findings;
    for (const QBPackageSystem& system : systems) {
        for (const QBDependency& dependency : system.dependencies())
            checkDependency(candidates, dependency, findings, messages);
    }
    return findings;
}

void QBSpecificValidation::checkSystemDependencies(const QBXMLData& inventory,
                                                   const std::vector<QBPackageSystem>& systems,
                                                   QBXMLDevice& device) const
{
    for (const QBXMLValidation& validation : systemDependencyFindings(inventory, systems))
        device.addValidation(validation);
}

void QBSpecificValidation::checkOSDependencies(const QBXMLData&, const std::vector<QBPackageOS>&, QBXMLDevice&) const
{
}

void QBSpecificValidation::checkDependencies(const std::vector<QBXMLDevice>& candidates,
                                             const QBPackageDevice& packageDevice, QBXMLDevice& device,
                                             const QBMessageFile& messages) const
{
    for (const QBDependency& dependency : packageDevice.dependencies())
        checkDependency(candidates, dependency, device, messages);
}

void QBSpecificValidation::checkDeviceDependencies(const QBXMLData& inventory,
                                                   const std::vector<QBPackageDevice>& packageDevices,
                                                   QBXMLDevice& device) const
{
    // Only the first package device that matches is used. Later matches in the list add no
    // dependencies.
    for (const QBPackageDevice& packageDevice : packageDevices) {
        if (packageDevice.matches(device)) {
            checkDependencies(getCandidateDevices(inventory, device, 1), packageDevice, device,
                              catalogueFor(inventory));
            return;
        }
    }
}

void QBSpecificValidation::checkDeviceDependencies(const QBXMLData& inventory,
                                                   const std::vector<QBPackageDevice>& packageDevices,
                                                   const QBDeviceIndex& index, QBXMLDevice& device) const
{
    // The index must have been built from packageDevices in the same order, because the position
    // it gives is used as a subscript into that list.
    const int position = index.firstMatch(device);
    if (position < 0)
        return;
    checkDependencies(getCandidateDevices(inventory, device, 1), packageDevices[static_cast<std::size_t>(position)],
                      device, catalogueFor(inventory));
}

// The device is its own only candidate. Findings are collected for each
// dependency before they are added, and the candidate's applications are
// all a check reads, so the device itself stands in for the copy the other
// forms check.
void QBSpecificValidation::checkPairedDependencies(const QBXMLData& inventory, const QBPackageDevice& packageDevice,
                                                   QBXMLDevice& device) const
{
    const QBMessageFile messages = catalogueFor(inventory);
    const std::vector<const QBXMLDevice*> candidates(1, &device);
    for (const QBDependency& dependency : packageDevice.dependencies()) {
        std::vector<QBXMLValidation> findings;
        checkDependency(candidates, dependency, findings, messages);
        for (QBXMLValidation& validation : findings)
            device.addValidation(std::move(validation));
    }
}

// Gives one finding per application of the package's component type, until a prefix mismatch ends
// the walk. The verdict depends on the state computed over all devices as well as on this device's
// own versions.
void QBSpecificValidation::checkVersions(const QBXMLData& inventory, const QBPackageXML& package,
                                         QBXMLDevice& device) const
{
    const QBMessageFile messages = catalogueFor(inventory);
    const QBUString componentType = package.getComponentType();
    // The findings are collected first: adding to the device while walking
    // its applications would not be safe.
    std::vector<QBXMLValidation> findings;
    for (const QBXMLApplication& application : device.getApplications()) {
        if (!isMatchingApplication(application, componentType))
            continue;
        const QBVersionString installed = versionOf(application.getVersion());
        const QBVersionString offered = versionOf(package.getTargetVersion(application));
        const QBUString display = application.getDisplay();
        if (prefixesDiffer(installed, offered)) {
            findings.push_back(
                finding("soft", "false", messages, PrefixDiffers, {installed.toWide(), offered.toWide()}));
            // The findings of earlier applications are kept; the remaining applications are not
            // looked at.
            break;
        }
        const bool equal = offered == installed;
        const std::vector<QBUString> inserts{display, offered.toWide(), installed.toWide()};
        // An equal or older offer counts against the package only if no application anywhere would
        // gain a newer version. Offered 1.0 against installed 1.2 gives a soft PackageOlder under
        // AllNewer; under SomeOlder the same pair falls through to an info finding with "true".
        if (offered <= installed && m_targetCompareState != SomeOlder) {
            const int id = equal ? PackageEqual : PackageOlder;
            if (m_softVersionCheck) {
                findings.push_back(finding("soft", "false", messages, id, inserts));
            } else {
                // The strict form joins two catalogue texts directly, without a separator. The
                // second takes no inserts.
                const QBUString text = messages.getMessage(id, inserts) +
                                       messages.getMessage(equal ? PackageEqualStrict : PackageOlderStrict,
                                                           std::vector<QBUString>());
                findings.push_back(finding("qualification", "false", text));
            }
        } else if (equal) {
            // This branch and the next are reached only under SomeOlder, since any other state is
            // handled above.
            findings.push_back(finding("info", "true", messages, PackageEqual, inserts));
        } else if (offered < installed) {
            findings.push_back(finding("info", "true", messages, PackageOlder, inserts));
        } else if (installed.str() == "0") {
            // An installed version whose text is exactly 0 is reported as an install, so the
            // message takes no installed version. An offered 0 does not get here, being equal and
            // handled earlier.
            findings.push_back(finding("install", "true", messages, FreshInstall, {display, offered.toWide()}));
        } else {
            findings.push_back(finding("info", "true", messages, PackageNewer, inserts));
        }
    }
    for (QBXMLValidation& validation : findings)
        device.addValidation(std::move(validation));
}
