// qbsetup: validates the package in the working directory against its
// inventory (-v), turns a result document into lines and an exit code
// (-m), completes the inventory (-i with -b). The actions run in that order
// whatever the order of the options; the last one's result is the exit
// code.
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

int main(int argc, char** argv)
{
    // No failure ends the program without its message and exit code 4.
    try {
        return reportingFailures([&] { return run(argc, argv); });
    } catch (const std::exception& failure) {
        std::printf("%s\n", failure.what());
    } catch (...) {
        std::printf("Unexpected internal error.\n");
    }
    return 4;
}
