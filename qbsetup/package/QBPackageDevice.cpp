/*
 * Reads a package device from its XML text and decides whether an inventory device is one it
 * applies to. parse replaces the component id and all three lists, so an object can be parsed
 * again, and matches works on what the last parse left.
 */
#include "qbsetup/package/QBPackageDevice.h"

#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLObject.h"

QBPackageDevice::QBPackageDevice() : m_componentID(0) {}

QBPackageDevice::QBPackageDevice(const QBUString& deviceText) : QBPackageDevice() { parse(deviceText); }

QBPackageDevice::~QBPackageDevice() {}

void QBPackageDevice::parse(const QBUString& deviceText)
{
    m_text = deviceText;
    QBXMLObject element;
    element.setText(deviceText);
    m_componentID = element.getAttributeInt(QBUString(L"Device"), QBUString(L"componentID"));

    m_pciInfos.clear();
    for (const QBUString& entry : QBXMLObject::getElements(deviceText, QBUString(L"PCIInfo")))
        m_pciInfos.push_back(QBPCIInfo(entry));

    m_dependencies.clear();
    const QBUStringList dependencies = QBXMLObject::getElements(deviceText, QBUString(L"Dependency"));
    // Looked up once, as each dependency of the device is given the same display text.
    const QBUString display = qbpackage::displayText(deviceText);
    for (const QBUString& dependency : dependencies)
        m_dependencies.push_back(QBDependency(dependency, display));

    m_subComponents.clear();
    for (const QBUString& subComponent : QBXMLObject::getElements(deviceText, QBUString(L"SubComponent")))
        m_subComponents.push_back(QBSubComponent(subComponent));
}

bool QBPackageDevice::matches(const QBXMLDevice& inventoryDevice) const
{
    for (const QBPCIInfo& entry : m_pciInfos) {
        if (entry.matches(inventoryDevice))
            return true;
    }
    // Reached also when there are PCI entries but none matches, so a device with other PCI ids
    // still matches through an equal component id.
    return wideToInt(inventoryDevice.getComponentID().c_str()) == m_componentID;
}
