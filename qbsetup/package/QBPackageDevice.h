// One Device of a package description: a device the package updates, known
// by its PCI entries and by a component id, with its subcomponents and
// dependencies.
#ifndef QBSETUP_PACKAGE_QBPACKAGEDEVICE_H
#define QBSETUP_PACKAGE_QBPACKAGEDEVICE_H

#include "qbsetup/package/QBDependency.h"
#include "qbsetup/package/QBPCIInfo.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/package/QBSubComponent.h"
#include "qbsetup/framework/QBXMLDevice.h"

#include <vector>

class QBPackageDevice {
public:
    QBPackageDevice();
    explicit QBPackageDevice(const QBUString& deviceText);
    QBPackageDevice(const QBPackageDevice& other) = default;
    QBPackageDevice& operator=(const QBPackageDevice& other) = default;
    virtual ~QBPackageDevice();

    void parse(const QBUString& deviceText);

    // The first PCI entry that matches decides; without one the component
    // ids are compared as decimal numbers.
    bool matches(const QBXMLDevice& inventoryDevice) const;
    int getComponentID() const { return m_componentID; }

    std::vector<QBPCIInfo> getPCIInfos() const { return m_pciInfos; }
    std::vector<QBSubComponent> getSubComponents() const { return m_subComponents; }
    std::vector<QBDependency> getDependencies() const { return m_dependencies; }
    const std::vector<QBPCIInfo>& pciInfos() const { return m_pciInfos; }
    const std::vector<QBSubComponent>& subComponents() const { return m_subComponents; }
    const std::vector<QBDependency>& dependencies() const { return m_dependencies; }
    QBDependency getDependency(int index) const { return m_dependencies.at(static_cast<std::size_t>(index)); }
    QBUString getText() const { return m_text; }

private:
    QBUString m_text;
    int m_componentID;
    std::vector<QBPCIInfo> m_pciInfos;
    std::vector<QBSubComponent> m_subComponents;
    std::vector<QBDependency> m_dependencies;
};

#endif
