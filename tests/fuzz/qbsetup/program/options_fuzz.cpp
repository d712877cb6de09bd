// Arbitrary command lines (one argument a line): parseOptions answers 0 or
// 4, and 0 leaves either nothing flagged (help) or a runnable selection
// whose files exist and whose -i/-b values are both given.
#include "tests/fuzz/qbsetup/program/FuzzPackageDir.h"
#include "qbsetup/package/QBOptions.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

// Turns the input into an argument vector, runs parseOptions on it and checks the option globals
// it leaves. The two documents are written once, so arguments naming them can refer to existing
// files while each input runs inside the package directory.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz_program::enterPackageDir();
    fuzz_program::writeFile("inv.xml", "<KRXInventory/>");
    fuzz_program::writeFile("r.xml", "<KRXValidation/>");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_program::InPackageDir inside;
    std::vector<std::string> words(1, "qbsetup");
    std::string word;
    // The program name counts towards the 24 words, leaving at most 23 arguments. Zero bytes are
    // dropped because they would end an argument early.
    for (size_t i = 0; i < size && words.size() < 24; ++i) {
        if (data[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else if (data[i] != '\0') {
            word += static_cast<char>(data[i]);
        }
    }
    if (!word.empty() && words.size() < 24)
        words.push_back(word);
    // The pointers refer to the strings' own buffers, so words must not change from here on.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    // The closing null is not counted in the argument count, which comes from words.
    argv.push_back(nullptr);

    const int result = parseOptions(static_cast<int>(words.size()), argv.data());
    fuzz_program::takeOutput();
    if (result != 0 && result != 4)
        std::abort();
    if (result != 0)
        return 0;
    const bool pair = isUpdateInventory && isUpdateBiosVersion;
    if (isUpdateInventory != isUpdateBiosVersion)
        std::abort();
    if (pair && (sSystemId.empty() || sBiosVersion.empty()))
        std::abort();
    if (!pair && isValidateInventory && isExtractMessage)
        std::abort();
    struct stat status;
    // A relative name resolves here because inside still keeps the package directory current.
    if (isExtractMessage && ::stat(sMessageXmlFile.c_str(), &status) != 0)
        std::abort();
    return 0;
}
