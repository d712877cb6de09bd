// The inventory module: the document of the inventory entry, completed with
// the system's own identity as the firmware reports it (system identifier
// and BIOS version through the SMBIOS library) and the running operating
// system. The first result is kept for good.
#ifndef QBSETUP_PACKAGE_QBMODULEINVENTORY_H
#define QBSETUP_PACKAGE_QBMODULEINVENTORY_H

#include "qbsetup/package/QBModuleLibrary.h"

class QBModuleInventory : public QBModuleLibrary {
public:
    QBModuleInventory(const QBString& moduleName, const QBString& packagePath);
    ~QBModuleInventory() override;

    // The arguments are not read.
    QBXMLObject getResults(bool, bool, bool) override;

    // Set once a device of the completed inventory (the added BIOS device
    // aside) carries impactsTPMmeasurements="TRUE" in any case.
    bool m_bImpactsTPM;
};

#endif
