// The package orchestrator: owns one inventory, one validation and one
// execution module and the package description, and offers the steps of a
// package run: qualify the environment, take the inventory, validate the
// package against it, execute. The operations that use a module need it to
// exist; a Quillbox built with the inventory module alone offers the
// inventory, the TPM flag and the module replacements only.
#ifndef QBSETUP_PACKAGE_QUILLBOX_H
#define QBSETUP_PACKAGE_QUILLBOX_H

#include "qbsetup/package/QBModuleExecution.h"
#include "qbsetup/package/QBModuleInventory.h"
#include "qbsetup/package/QBModuleValidation.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLObject.h"

class Quillbox {
public:
    // Reads package.xml and qbconfig.xml of the working directory; the
    // modules are named by the configuration's Inventory, Validation and
    // Execution plug-ins. The loader's QBException passes to the caller.
    explicit Quillbox(const QBString& packagePath);
    // The inventory module alone; no file is read.
    Quillbox(const QBString& inventoryModule, const QBString& packagePath);
    // Reads package.xml; the modules are named by the caller.
    Quillbox(const QBString& inventoryModule, const QBString& validationModule, const QBString& executionModule,
             const QBString& packagePath);
    virtual ~Quillbox();
    Quillbox(const Quillbox&) = delete;
    Quillbox& operator=(const Quillbox&) = delete;

    // Whether the package may run here: root rights, a listed (or, in a
    // customised configuration, any) operating system, and the package's
    // operating-system qualification. A failure is logged and gives false.
    bool qualify();
    QBXMLObject getInventory();
    // The validation module keeps its first document: a second call
    // returns it again.
    QBXMLObject validate(bool acceptNoDevice);
    QBXMLObject qualifySystem(const QBXMLObject& inventory);
    void execute(const QBXMLObject& validation, bool a, bool b, bool c);
    QBXMLObject getExecutionResults() const { return m_executionResults; }

    void setInventoryModule(const QBString& name);
    void setValidationModule(const QBString& name);
    void setExecutionModule(const QBString& name);

    bool impactsTPM() const { return m_pInventory != nullptr && m_pInventory->m_bImpactsTPM; }

private:
    QBModuleInventory* m_pInventory;
    QBModuleValidation* m_pValidation;
    QBModuleExecution* m_pExecution;
    QBXMLObject m_executionResults;
    QBXMLObject m_package;
    QBString m_packagePath;
};

#endif
