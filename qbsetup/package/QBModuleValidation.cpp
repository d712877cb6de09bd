/*
 * Runs the module's validate entry over a package text and an inventory text and keeps the
 * document it returns. Both texts must be set before results are asked for; the two stop flags and
 * acceptNoDevice are only handed on to the entry. Once a non-empty document is held, later calls
 * answer from it, even if texts or flags have been set since, until clearResults empties it.
 */
#include "qbsetup/package/QBModuleValidation.h"

#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBExports.h"
#include "qbsetup/package/QBFinding.h"
#include "qbsetup/framework/QBMessageFile.h"

namespace {

const wchar_t* const caller = L"QBModuleValidation::getResults()";

QBException missingInput(int id)
{
    const QBMessageFile messages(QBString(qbpackage::catalogueFile), QBString("en"));
    return QBException(id, messages.getMessage(id, 1, caller));
}

}  // namespace

QBModuleValidation::QBModuleValidation(const QBString& moduleName, const QBString& packagePath)
    : QBModuleLibrary(moduleName, QBString("QBValidate"), QBString("QBFreeValidationXML"), packagePath),
      m_bStopAfterSystem(false),
      m_bStopAfterOS(false)
{
}

QBModuleValidation::~QBModuleValidation() {}

QBXMLObject QBModuleValidation::getResults(bool, bool acceptNoDevice, bool) { return keptResults(acceptNoDevice); }

const QBXMLObject& QBModuleValidation::keptResults(bool acceptNoDevice)
{
    // Binding comes first, so anything it raises is seen ahead of 6015 and 6016.
    bindEntries();
    if (m_package.text().empty())
        throw missingInput(6015);
    if (m_inventory.text().empty())
        throw missingInput(6016);
    // An empty document counts as no result, so an entry that returned nothing is called again
    // next time. Without a validate entry the empty document is handed out.
    if (m_results.text().empty() && m_validateEntry != nullptr) {
        const QBUString& package = m_package.text();
        const QBUString& inventory = m_inventory.text();
        wchar_t* document = callEntry([&] {
            return m_validateEntry(package.c_str(), inventory.c_str(), m_bStopAfterSystem, m_bStopAfterOS,
                                   acceptNoDevice);
        });
        // The built-in entry's document is taken over rather than copied
        // and freed, so that it is never held twice.
        if (m_freeEntry == QBFreeValidationXML) {
            m_results.setText(QBTakeValidationXML(document));
        } else {
            // A null document is kept as an empty text.
            m_results.setText(QBUString(document != nullptr ? document : L""));
            if (m_freeEntry != nullptr)
                m_freeEntry(document);
        }
    }
    return m_results;
}
