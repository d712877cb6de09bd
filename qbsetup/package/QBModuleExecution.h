// The execution module: hands the package text and a validation document
// to the install entry. Every call runs the entry again.
#ifndef QBSETUP_PACKAGE_QBMODULEEXECUTION_H
#define QBSETUP_PACKAGE_QBMODULEEXECUTION_H

#include "qbsetup/package/QBModuleLibrary.h"

class QBModuleExecution : public QBModuleLibrary {
public:
    QBModuleExecution(const QBString& moduleName, const QBString& packagePath);
    ~QBModuleExecution() override;

    void setPackage(const QBXMLObject& package) { m_package.setText(package.getText()); }
    void setValidation(const QBXMLObject& validation) { m_validation.setText(validation.getText()); }

    // Raises QBException 6017 without a package text and 6018 without a
    // validation text; the three flags go to the install entry.
    QBXMLObject getResults(bool a, bool b, bool c) override;

private:
    QBXMLObject m_package;
    QBXMLObject m_validation;
};

#endif
