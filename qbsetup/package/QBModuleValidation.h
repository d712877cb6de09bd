// The validation module: hands the package and inventory texts to the
// validate entry and keeps the document it returns until clearResults.
#ifndef QBSETUP_PACKAGE_QBMODULEVALIDATION_H
#define QBSETUP_PACKAGE_QBMODULEVALIDATION_H

#include "qbsetup/package/QBModuleLibrary.h"

class QBModuleValidation : public QBModuleLibrary {
public:
    QBModuleValidation(const QBString& moduleName, const QBString& packagePath);
    ~QBModuleValidation() override;

    void setPackage(const QBXMLObject& package) { m_package.setText(package.text()); }
    void setInventory(const QBXMLObject& inventory) { m_inventory.setText(inventory.text()); }
    // The same, taking the texts over.
    void setPackage(QBXMLObject&& package) { m_package.setText(package.takeText()); }
    void setInventory(QBXMLObject&& inventory) { m_inventory.setText(inventory.takeText()); }
    void setStopAfterSystem(const bool& stop) { m_bStopAfterSystem = stop; }
    void setStopAfterOS(const bool& stop) { m_bStopAfterOS = stop; }
    void clearResults() { m_results.setText(QBUString()); }

    // Raises QBException 6015 without a package text and 6016 without an
    // inventory text; otherwise validates once and then answers from the
    // cached document. Only the second flag (accept no device) is read.
    QBXMLObject getResults(bool, bool acceptNoDevice, bool) override;
    // The same steps, handing out the cached document itself instead of a
    // copy: valid until clearResults, the next validation or the module's
    // end.
    const QBXMLObject& keptResults(bool acceptNoDevice);

private:
    QBXMLObject m_package;
    QBXMLObject m_inventory;
    bool m_bStopAfterSystem;
    bool m_bStopAfterOS;
};

#endif
