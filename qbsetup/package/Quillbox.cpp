/*
 * Drives a package run by handing documents from module to module: the inventory module's result
 * goes to the validation module, and a validation document goes to the execution module, each
 * together with the package description loaded at construction. The validation module is shared by
 * qualifying, system qualification and full validation, so its stop flags and its kept document
 * are state that one operation can pass to the next. Qualifying reports its failures through the
 * logger and a false result, while the other operations let exceptions out.
 */
#include "qbsetup/package/Quillbox.h"

#include "qbsetup/framework/QBConfigReader.h"
#include "qbsetup/package/QBEnvironment.h"
#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBFinding.h"
#include "qbsetup/framework/QBLogger.h"
#include "qbsetup/framework/QBMessageFile.h"
#include "qbsetup/framework/QBXMLData.h"

#include <memory>

namespace {

const char* const packageFile = "package.xml";
const char* const configFile = "qbconfig.xml";

// Deletes the old module before building the new one, so the two never exist together. The pointer
// is nulled in between because the constructor may throw, and the destructor would otherwise
// delete the old module a second time.
template <typename Module>
void replace(Module*& module, const QBString& name, const QBString& packagePath)
{
    delete module;
    module = nullptr;
    module = new Module(name, packagePath);
}

}  // namespace

Quillbox::Quillbox(const QBString& packagePath)
    : m_pInventory(nullptr), m_pValidation(nullptr), m_pExecution(nullptr), m_packagePath(packagePath)
{
    m_package.load(QBString(packageFile));
    QBConfigReader config{QBString(configFile)};
    // The modules stay in local owners until all three exist. If a later constructor throws,
    // ~Quillbox does not run, and raw members would leak the modules already built; the release
    // calls at the end cannot throw.
    std::unique_ptr<QBModuleInventory> inventory(new QBModuleInventory(config.getPlugin(QBString("Inventory")), packagePath));
    std::unique_ptr<QBModuleValidation> validation(
        new QBModuleValidation(config.getPlugin(QBString("Validation")), packagePath));
    std::unique_ptr<QBModuleExecution> execution(new QBModuleExecution(config.getPlugin(QBString("Execution")), packagePath));
    m_pInventory = inventory.release();
    m_pValidation = validation.release();
    m_pExecution = execution.release();
}

Quillbox::Quillbox(const QBString& inventoryModule, const QBString& packagePath)
    : m_pInventory(new QBModuleInventory(inventoryModule, packagePath)),
      m_pValidation(nullptr),
      m_pExecution(nullptr),
      m_packagePath(packagePath)
{
}

Quillbox::Quillbox(const QBString& inventoryModule, const QBString& validationModule,
                   const QBString& executionModule, const QBString& packagePath)
    : m_pInventory(nullptr), m_pValidation(nullptr), m_pExecution(nullptr), m_packagePath(packagePath)
{
    // The package is read first, so a failed load throws before any module is built.
    m_package.load(QBString(packageFile));
    std::unique_ptr<QBModuleInventory> inventory(new QBModuleInventory(inventoryModule, packagePath));
    std::unique_ptr<QBModuleValidation> validation(new QBModuleValidation(validationModule, packagePath));
    std::unique_ptr<QBModuleExecution> execution(new QBModuleExecution(executionModule, packagePath));
    m_pInventory = inventory.release();
    m_pValidation = validation.release();
    m_pExecution = execution.release();
}

Quillbox::~Quillbox()
{
    delete m_pInventory;
    delete m_pValidation;
    delete m_pExecution;
}

bool Quillbox::qualify()
{
    try {
        // Built inside the try, so a QBException from opening the catalogue is logged and gives
        // false like a failed check.
        const QBMessageFile messages(QBString(qbpackage::catalogueFile), QBString("en"));
        // Asked for before anything else: from here on the logger has an
        // instance, so an initialisation that comes only after qualifying
        // is refused.
        QBLogger::getInstance();
        if (!isRoot())
            throw QBException(6009, messages.getMessage(6009, 0));
        bool unlisted = false;
        if (!isSupportedOS()) {
            QBConfigReader config{QBString(configFile)};
            if (!config.isCustomized())
                throw QBException(6133, messages.getMessage(6133, 0));
            unlisted = true;
        }
        // The inventory is a document built here for the running system; the inventory module is
        // not run for qualifying.
        const QBXMLData running(QBString("KRXInventory"), QBString("en"), -1);
        QBXMLObject inventory;
        inventory.setText(running.toXML());
        m_pValidation->setStopAfterOS(true);
        // The module keeps its first document, so an earlier result is dropped here to make the
        // run use the inventory and package set next.
        m_pValidation->clearResults();
        m_pValidation->setInventory(inventory);
        m_pValidation->setPackage(m_package);
        const QBXMLObject result = m_pValidation->getResults(false, false, false);
        m_pValidation->setStopAfterOS(false);
        // Dropped again so that a later validate() does not get this shortened run's document.
        m_pValidation->clearResults();
        // One Validation element is enough to mean a failed stage; its Message becomes the logged
        // text.
        if (!result.getElements(QBUString(L"Validation")).empty())
            throw QBException(6002, result.getElementValue(QBUString(L"Message")));
        if (unlisted)
            throw QBException(6133, messages.getMessage(6133, 0));
        return true;
    } catch (const QBException& failure) {
        QBLogger::getInstance()->logPackage(failure.getMessage());
    } catch (QBException* failure) {
        // An exception thrown as a pointer belongs to its catcher, and this owner frees it even if
        // logging throws. A null pointer is logged as nothing but still gives false.
        const std::unique_ptr<QBException> owned(failure);
        if (owned)
            QBLogger::getInstance()->logPackage(owned->getMessage());
    }
    return false;
}

QBXMLObject Quillbox::getInventory() { return m_pInventory->getResults(false, false, false); }

// Takes the inventory through getInventory() on each call, even when the validation module then
// returns the document it kept.
QBXMLObject Quillbox::validate(bool acceptNoDevice)
{
    m_pValidation->setPackage(m_package);
    m_pValidation->setInventory(getInventory());
    return m_pValidation->getResults(false, acceptNoDevice, false);
}

QBXMLObject Quillbox::qualifySystem(const QBXMLObject& inventory)
{
    m_pValidation->setPackage(m_package);
    m_pValidation->setStopAfterSystem(true);
    m_pValidation->setInventory(inventory);
    const QBXMLObject result = m_pValidation->getResults(false, false, false);
    // The document of the system stage alone is dropped and the flag lowered, so a following
    // validate() runs through the later stages; the caller's copy is already in result.
    m_pValidation->clearResults();
    m_pValidation->setStopAfterSystem(false);
    return result;
}

// Replaces the results of an earlier execution, which getExecutionResults() then returns; the
// three flags pass through unchanged.
void Quillbox::execute(const QBXMLObject& validation, bool a, bool b, bool c)
{
    m_pExecution->setPackage(m_package);
    m_pExecution->setValidation(validation);
    m_executionResults = m_pExecution->getResults(a, b, c);
}

void Quillbox::setInventoryModule(const QBString& name) { replace(m_pInventory, name, m_packagePath); }
void Quillbox::setValidationModule(const QBString& name) { replace(m_pValidation, name, m_packagePath); }
void Quillbox::setExecutionModule(const QBString& name) { replace(m_pExecution, name, m_packagePath); }
