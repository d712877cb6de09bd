/*
 * Reads a whole package description into lists of devices, systems and operating systems, and
 * answers which version the package brings for an application. parse refills every field from the
 * text and, while going through the devices, builds the version map that getTargetVersion looks in
 * afterwards.
 */
#include "qbsetup/package/QBPackageXML.h"

#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBXMLObject.h"

QBPackageXML::QBPackageXML() : m_vendorVersion("") {}

QBPackageXML::QBPackageXML(const QBUString& text) : QBPackageXML() { parse(text); }

QBPackageXML::~QBPackageXML() {}

void QBPackageXML::parse(const QBUString& text)
{
    m_text = text;
    QBXMLObject document;
    document.setText(text);
    m_vendorVersion = qbpackage::versionOf(document.getAttribute(QBUString(L"SoftwareComponent"),
                                                                 QBUString(L"vendorVersion")));
    m_componentType = document.getAttribute(QBUString(L"ComponentType"), QBUString(L"value"));
    const QBUStringList names = document.getElements(QBUString(L"Name"));
    // Only the first Name element in the document counts; without one the display name is empty.
    m_display = names.empty() ? QBUString() : qbpackage::displayText(names.front());

    m_devices.clear();
    m_subComponentVersions.clear();
    for (const QBUString& device : document.getElements(QBUString(L"Device"))) {
        m_devices.push_back(QBPackageDevice(device));
        // insert does not overwrite: if two devices carry the same id with versions 1.0 and 2.0,
        // 1.0 stays. Assigning through the index operator would let the last one win.
        for (const QBSubComponent& subComponent : m_devices.back().subComponents())
            m_subComponentVersions.insert(std::make_pair(subComponent.getSubComponentID().str(),
                                                         subComponent.getVersion()));
    }

    m_systems.clear();
    for (const QBUString& model : document.getElements(QBUString(L"Model")))
        m_systems.push_back(QBPackageSystem(model));

    m_operatingSystems.clear();
    // Building an entry may throw; by then the devices and systems are already the new ones, and
    // this list holds only the entries before the failure.
    for (const QBUString& system : document.getElements(QBUString(L"OperatingSystem")))
        m_operatingSystems.push_back(QBPackageOS(system));
}

QBUString QBPackageXML::getTargetVersion(const QBXMLApplication& application) const
{
    const QBUString subComponentID = application.getSubComponentID();
    // An empty id goes straight to the vendor version, as a subcomponent without an id could sit
    // in the map under the empty key.
    if (!subComponentID.empty()) {
        const auto found = m_subComponentVersions.find(subComponentID.str());
        if (found != m_subComponentVersions.end())
            return found->second;
    }
    return getVendorVersion();
}
