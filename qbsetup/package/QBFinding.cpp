/*
 * Builds a Validation element from a type, a result and a message; the catalogue form looks its
 * text up by id and hands it to the plain-text form.
 */
#include "qbsetup/package/QBFinding.h"

namespace qbpackage {

const char* const catalogueFile = "mc.txt";

QBXMLValidation finding(const char* type, const char* result, const QBUString& message)
{
    QBXMLValidation validation;
    validation.setType(QBString(type));
    validation.setResult(QBUString(result));
    validation.addMessage(message);
    return validation;
}

QBXMLValidation finding(const char* type, const char* result, const QBMessageFile& messages, int id,
                        const std::vector<QBUString>& inserts)
{
    return finding(type, result, messages.getMessage(id, inserts));
}

}  // namespace qbpackage
