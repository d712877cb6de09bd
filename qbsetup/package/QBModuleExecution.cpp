/*
 * Hands the stored package and validation texts to the install entry and keeps the text it returns
 * as the module's result. Both texts must be set before getResults is called.
 */
#include "qbsetup/package/QBModuleExecution.h"

#include "qbsetup/package/QBFinding.h"
#include "qbsetup/framework/QBMessageFile.h"

namespace {

QBException missingInput(int id)
{
    // The catalogue is opened only once an input is found missing; the method's name goes into the
    // message as its insert.
    const QBMessageFile messages(QBString(qbpackage::catalogueFile), QBString("en"));
    return QBException(id, messages.getMessage(id, 1, L"QBModuleExecution::getResults()"));
}

}  // namespace

QBModuleExecution::QBModuleExecution(const QBString& moduleName, const QBString& packagePath)
    : QBModuleLibrary(moduleName, QBString("QBInstall"), QBString("QBFreeExecutionXML"), packagePath)
{
}

QBModuleExecution::~QBModuleExecution() {}

QBXMLObject QBModuleExecution::getResults(bool a, bool b, bool c)
{
    bindEntries();
    // The package is checked first, so with both texts missing the caller sees 6017.
    if (m_package.getText().empty())
        throw missingInput(6017);
    if (m_validation.getText().empty())
        throw missingInput(6018);
    if (m_installEntry != nullptr) {
        const QBUString package = m_package.getText();
        const QBUString validation = m_validation.getText();
        wchar_t* returned = callEntry([&] { return m_installEntry(package.c_str(), validation.c_str(), a, b, c); });
        m_results.setText(QBUString(returned != nullptr ? returned : L""));
        // The returned text is already in m_results here, so its array can be released.
        if (m_freeEntry != nullptr)
            m_freeEntry(returned);
    }
    return m_results;
}
