// Arbitrary bytes as the result document of -m: the verdict is one of the
// action's exit codes, and unless a framework error ended it (4, without
// the lines) the lines hold the TargetCompareState line.
#include "tests/fuzz/qbsetup/program/FuzzPackageDir.h"
#include "qbsetup/package/QBActions.h"
#include "qbsetup/package/QBOptions.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_program::enterPackageDir();
    sMessageXmlFile = "result.xml";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_program::InPackageDir inside;
    fuzz_program::writeFile("result.xml", std::string(reinterpret_cast<const char*>(data), size));
    const int verdict = extractMessage();
    const std::string output = fuzz_program::takeOutput();
    if (verdict != 0 && verdict != 3 && verdict != 4 && verdict != 5 && verdict != -1004)
        std::abort();
    if (verdict != 4 && output.find("TargetCompareState=") == std::string::npos)
        std::abort();
    if (output.empty() || output.back() != '\n')
        std::abort();
    return 0;
}
