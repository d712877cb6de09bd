// Runs a built program as a child process in a directory and collects its
// standard output and exit code.
#ifndef KESTRUN_TESTS_RUN_PROGRAM_H
#define KESTRUN_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

namespace testing_support {

struct ProgramOutcome {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
};

// args excludes the program itself; pathDir, when not empty, becomes the
// child's whole PATH.
ProgramOutcome runProgram(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                          const std::string& pathDir = "");

}  // namespace testing_support

#endif
