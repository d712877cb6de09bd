// The package description (package.xml) as qbsetup reads it: the package's
// version, component type and display name, and what it applies to: its
// devices, operating systems and system models, each in document order.
// Every element is found by name wherever it stands.
#ifndef QBSETUP_PACKAGE_QBPACKAGEXML_H
#define QBSETUP_PACKAGE_QBPACKAGEXML_H

#include "qbsetup/package/QBPackageDevice.h"
#include "qbsetup/package/QBPackageOS.h"
#include "qbsetup/package/QBPackageSystem.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBVersionString.h"
#include "qbsetup/framework/QBXMLApplication.h"

#include <map>
#include <string>
#include <vector>

class QBPackageXML {
public:
    QBPackageXML();
    // May throw as the running system's operating-system information does,
    // since every OperatingSystem entry starts from it.
    explicit QBPackageXML(const QBUString& text);
    QBPackageXML(const QBPackageXML& other) = default;
    QBPackageXML& operator=(const QBPackageXML& other) = default;
    virtual ~QBPackageXML();

    // Replaces everything read before.
    void parse(const QBUString& text);

    std::vector<QBPackageDevice> getDevices() const { return m_devices; }
    std::vector<QBPackageOS> getOperatingSystems() const { return m_operatingSystems; }
    std::vector<QBPackageSystem> getSystems() const { return m_systems; }
    // The same lists without a copy.
    const std::vector<QBPackageDevice>& devices() const { return m_devices; }
    const std::vector<QBPackageOS>& operatingSystems() const { return m_operatingSystems; }
    const std::vector<QBPackageSystem>& systems() const { return m_systems; }
    QBPackageDevice getDevice(int index) const { return m_devices.at(static_cast<std::size_t>(index)); }
    QBPackageOS getOperatingSystem(int index) const { return m_operatingSystems.at(static_cast<std::size_t>(index)); }
    QBPackageSystem getSystem(int index) const { return m_systems.at(static_cast<std::size_t>(index)); }

    QBUString getComponentType() const { return m_componentType; }
    QBUString getDisplay() const { return m_display; }
    QBUString getVendorVersion() const { return m_vendorVersion.toWide(); }
    QBUString getText() const { return m_text; }

    // The version this package brings for an installed application: that of
    // the first subcomponent of any device with the application's
    // subcomponent id, else the package's vendor version.
    QBUString getTargetVersion(const QBXMLApplication& application) const;

private:
    QBUString m_text;
    QBVersionString m_vendorVersion;
    QBUString m_componentType;
    QBUString m_display;
    std::vector<QBPackageDevice> m_devices;
    std::vector<QBPackageOS> m_operatingSystems;
    std::vector<QBPackageSystem> m_systems;
    // Subcomponent id -> version of its first subcomponent in device order,
    // so that a look-up does not walk every device.
    std::map<std::wstring, QBUString> m_subComponentVersions;
};

#endif
