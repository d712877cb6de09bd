// The Validation elements the qualification adds: a type, a result and one
// message taken from the package's catalogue.
#ifndef QBSETUP_PACKAGE_QBFINDING_H
#define QBSETUP_PACKAGE_QBFINDING_H

#include "qbsetup/framework/QBMessageFile.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLResult.h"

#include <vector>

namespace qbpackage {

// The package's message catalogue.
extern const char* const catalogueFile;

QBXMLValidation finding(const char* type, const char* result, const QBUString& message);
QBXMLValidation finding(const char* type, const char* result, const QBMessageFile& messages, int id,
                        const std::vector<QBUString>& inserts = std::vector<QBUString>());

}  // namespace qbpackage

#endif
