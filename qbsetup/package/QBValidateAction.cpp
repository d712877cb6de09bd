/*
 * Loads the package and inventory, hands them to the module configured under the validation plugin
 * and prints its result. The file names are relative, so they depend on the working directory set
 * before the action runs.
 */
#include "qbsetup/package/QBActions.h"

#include "qbsetup/framework/QBConfigReader.h"
#include "qbsetup/package/QBModuleValidation.h"
#include "qbsetup/package/QBOptions.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <utility>

int validateInventory()
{
    return reportingFailures([] {
        QBXMLObject inventory;
        inventory.load(QBString("inv.xml"));
        QBXMLObject package;
        package.load(QBString("package.xml"));
        QBConfigReader config(QBString("qbconfig.xml"));
        QBModuleValidation module(config.getPlugin(QBString("validation")), QBString(ModulePath));
        // Both documents are moved into the module; the local objects must not be read afterwards.
        module.setPackage(std::move(package));
        module.setInventory(std::move(inventory));
        // Printed from the module's own document: a copy would hold it twice.
        printLine(module.keptResults(false).text());
        return 0;
    });
}
