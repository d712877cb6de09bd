// Arbitrary bytes as inv.xml for -i/-b: the action ends with 0 and the
// command-line values never reach the output unescaped.
#include "tests/fuzz/qbsetup/program/FuzzPackageDir.h"
#include "qbsetup/package/QBActions.h"
#include "qbsetup/package/QBOptions.h"

#include <cstdint>
#include <string>

namespace {
// Both values hold markup characters, so finding one verbatim in the output shows that it was
// written without escaping.
const char* const systemId = "S&<\"'>";
const char* const biosVersion = "B&<\"'>";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_program::enterPackageDir();
    sSystemId = systemId;
    sBiosVersion = biosVersion;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_program::InPackageDir inside;
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz_program::writeFile("inv.xml", input);
    if (updateInventory() != 0)
        std::abort();
    // Taking the output also empties the file, so the next input is not judged by this one's text.
    const std::string output = fuzz_program::takeOutput();
    // An inventory that already holds the raw value may carry it into the output itself, so such
    // inputs prove nothing here.
    if (input.find(systemId) == std::string::npos && output.find(systemId) != std::string::npos)
        std::abort();
    if (input.find(biosVersion) == std::string::npos && output.find(biosVersion) != std::string::npos)
        std::abort();
    return 0;
}
