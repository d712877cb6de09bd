// The checks applied once a package has qualified: how the package's
// version stands against the installed applications of its component type
// (the TargetCompareState), the dependencies of the matching systems and of
// the matching package device, and the version verdict for each installed
// application. Every finding is a Validation added to the inventory device.
#ifndef QBSETUP_PACKAGE_QBSPECIFICVALIDATION_H
#define QBSETUP_PACKAGE_QBSPECIFICVALIDATION_H

#include "qbsetup/package/QBDependency.h"
#include "qbsetup/package/QBDeviceIndex.h"
#include "qbsetup/framework/QBMessageFile.h"
#include "qbsetup/package/QBPackageDevice.h"
#include "qbsetup/package/QBPackageOS.h"
#include "qbsetup/package/QBPackageSystem.h"
#include "qbsetup/package/QBPackageXML.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLResult.h"

#include <vector>

class QBSpecificValidation {
public:
    // TargetCompareState values.
    enum { SomeOlder = 1, AllEqual = 2, AllNewer = 3, EqualAndNewer = 4, NoApplication = -1 };

    QBSpecificValidation();
    explicit QBSpecificValidation(bool softVersionCheck);
    virtual ~QBSpecificValidation();

    int computeTargetCompareState(const QBXMLData& inventory, const QBPackageXML& package,
                                  const std::vector<QBXMLDevice>& devices);
    int getTargetCompareState() const { return m_targetCompareState; }

    // Scope 0: every inventory device; 1: the device alone; else none.
    std::vector<QBXMLDevice> getCandidateDevices(const QBXMLData& inventory, const QBXMLDevice& device,
                                                 const int& scope) const;

    void checkDependency(const std::vector<QBXMLDevice>& candidates, const QBDependency& dependency,
                         QBXMLDevice& target, const QBMessageFile& messages) const;
    void checkSystemDependencies(const QBXMLData& inventory, const std::vector<QBPackageSystem>& systems,
                                 QBXMLDevice& device) const;
    void checkOSDependencies(const QBXMLData& inventory, const std::vector<QBPackageOS>& operatingSystems,
                             QBXMLDevice& device) const;
    void checkDeviceDependencies(const QBXMLData& inventory, const std::vector<QBPackageDevice>& packageDevices,
                                 QBXMLDevice& device) const;
    void checkVersions(const QBXMLData& inventory, const QBPackageXML& package, QBXMLDevice& device) const;

    // The system dependencies' findings do not depend on the device they
    // are reported on: a run works them out once and adds them to every
    // matched device.
    std::vector<QBXMLValidation> systemDependencyFindings(const QBXMLData& inventory,
                                                          const std::vector<QBPackageSystem>& systems) const;
    // checkDeviceDependencies with the list's index built once for a run.
    void checkDeviceDependencies(const QBXMLData& inventory, const std::vector<QBPackageDevice>& packageDevices,
                                 const QBDeviceIndex& index, QBXMLDevice& device) const;
    // What those give once the package device the device is paired with is
    // known: its dependencies checked against the device's own
    // applications.
    void checkPairedDependencies(const QBXMLData& inventory, const QBPackageDevice& packageDevice,
                                 QBXMLDevice& device) const;

private:
    void checkDependency(const std::vector<const QBXMLDevice*>& candidates, const QBDependency& dependency,
                         std::vector<QBXMLValidation>& findings, const QBMessageFile& messages) const;
    void checkDependencies(const std::vector<QBXMLDevice>& candidates, const QBPackageDevice& packageDevice,
                           QBXMLDevice& device, const QBMessageFile& messages) const;

    int m_targetCompareState;
    bool m_softVersionCheck;
};

#endif
