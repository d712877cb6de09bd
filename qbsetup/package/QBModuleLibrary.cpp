/*
 * Chooses the built-in entry and free functions for a module from its entry name. Derived modules
 * call bindEntries before they use the pointers, which start out null and stay null for a name
 * that is not built in.
 */
#include "qbsetup/package/QBModuleLibrary.h"

#include "qbsetup/package/QBExports.h"
#include "qbsetup/framework/QBUtility.h"

QBModuleLibrary::QBModuleLibrary(const QBString& moduleName, const QBString& entryName,
                                 const QBString& freeEntryName, const QBString& packagePath)
    : QBModule(moduleName),
      m_entryName(entryName),
      m_freeEntryName(freeEntryName),
      m_packagePath(packagePath),
      m_library(nullptr),
      m_inventoryEntry(nullptr),
      m_freeEntry(nullptr),
      m_validateEntry(nullptr),
      m_installEntry(nullptr)
{
}

QBModuleLibrary::~QBModuleLibrary()
{
    if (m_library != nullptr)
        closeLibrary(m_library);
}

void QBModuleLibrary::bindEntries()
{
    if (m_entryName.compare(QBString("QBGetInventory"), QBString::CaseSensitive) == 0) {
        m_inventoryEntry = QBGetInventory;
        m_freeEntry = QBFreeInventoryXML;
    }
    if (m_entryName.compare(QBString("QBValidate"), QBString::CaseSensitive) == 0) {
        m_validateEntry = QBValidate;
        // The free functions are not interchangeable: a validation text lives inside a string that
        // QBExports holds, while the other two entries return arrays of their own that are deleted
        // directly.
        m_freeEntry = QBFreeValidationXML;
    }
    if (m_entryName.compare(QBString("QBInstall"), QBString::CaseSensitive) == 0) {
        m_installEntry = QBInstall;
        m_freeEntry = QBFreeExecutionXML;
    }
}
