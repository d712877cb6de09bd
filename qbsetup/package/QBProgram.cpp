/*
 * Parses the options, then runs the selected actions; a nonzero parse result ends the run before
 * any action flag is read. Exceptions are turned into a printed line here.
 */
#include "qbsetup/package/QBProgram.h"

#include "qbsetup/package/QBActions.h"
#include "qbsetup/package/QBOptions.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

int run(int argc, char** argv)
{
    if (chdir(ModulePath) != 0) {
        // The working directory stays what it was.
    }
    int result = parseOptions(argc, argv);
    if (result != 0)
        return result;
    if (isValidateInventory)
        result = validateInventory();
    if (isExtractMessage)
        result = extractMessage();
    if (isUpdateInventory)
        result = updateInventory();
    return result;
}

}  // namespace

int runQbsetup(int argc, char** argv)
{
    try {
        return reportingFailures([&] { return run(argc, argv); });
    } catch (const std::exception& failure) {
        std::printf("%s\n", failure.what());
    } catch (...) {
        std::printf("Unexpected internal error.\n");
    }
    // Reached only through one of the handlers above, since the try block returns.
    return 4;
}
