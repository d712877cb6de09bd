// Runs the built qbsetup in a package directory of its own and captures
// what it prints, and writes the files such a directory holds.
#ifndef QBSETUP_TESTS_PACKAGE_PROGRAMRUN_H
#define QBSETUP_TESTS_PACKAGE_PROGRAMRUN_H

#include "tests/qbsetup/framework/TempDir.h"
#include "qbsetup/framework/QBString.h"

#include <string>
#include <vector>

namespace program_testing {

struct Outcome {
    int exitCode;        // -1 when the program did not exit by itself
    std::string output;  // standard output, byte for byte
    long peakKiB = 0;    // the program's peak resident memory
};

// The program with the arguments, in the directory; standard error is
// left alone.
Outcome runIn(const std::string& directory, const std::string& program, const std::vector<std::string>& arguments);

// The text as UTF-16LE with the byte-order mark.
std::string utf16le(const std::string& text);

// A catalogue in the package's format whose texts show the id and the
// inserts: "[6047 %1]".
std::string catalogueText(const std::vector<int>& ids);

// The narrow form of a wide text, as the program prints it.
std::string narrow(const QBUString& text);

// A package directory: the help text "HELP" and a catalogue of every id
// the program can print.
class PackageDir : public testing_support::TempDir {
public:
    PackageDir();
};

}  // namespace program_testing

#endif
