// The three actions of the qbsetup command line. Each reports on standard
// output and returns the program's exit code; a framework error ends an
// action with its message and 4.
#ifndef QBSETUP_PACKAGE_QBACTIONS_H
#define QBSETUP_PACKAGE_QBACTIONS_H

#include "qbsetup/framework/QBException.h"
#include "qbsetup/package/QBOutput.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLApplication.h"

#include <memory>

// -v: prints the validation document of the package against inv.xml; 0, or
// 4 when no document could be made.
int validateInventory();

// -m: prints the lines of the result document sMessageXmlFile and returns
// its verdict: 0, 3 (soft), 4 (hard or failed status), 5 (qualification)
// or -1004 (info only).
int extractMessage();
// The package version an application's appargs line ends with: its own
// Package version, that of the package's SubComponent of the same id, or
// the package's vendor version. Reads package.xml anew whenever the file
// is no longer the one read before.
QBUString lookupPackageVersion(const QBXMLApplication& application);

// -i with -b: prints inv.xml completed with a System element, the running
// operating system and a BIOS device where it lacks them; 0.
int updateInventory();

// Runs an action; a framework exception (by value or, as the operating
// system query raises it, by pointer) is printed and gives 4.
template <typename Action>
int reportingFailures(Action action)
{
    try {
        return action();
    } catch (const QBException& failure) {
        printLine(failure.getMessage());
    } catch (QBException* failure) {
        const std::unique_ptr<QBException> owned(failure);
        printLine(owned ? owned->getMessage() : QBUString());
    }
    return 4;
}

#endif
