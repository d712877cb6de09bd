// The environment a package run checks before it starts (root rights, a
// kernel release the package configuration lists) and the runner of child
// programs. The runner never involves a shell: a command line is split at
// blanks into at most 11 words that become the program's argument vector,
// and the platform's process runner starts the program.
#ifndef QBSETUP_PACKAGE_QBENVIRONMENT_H
#define QBSETUP_PACKAGE_QBENVIRONMENT_H

#include "qbsetup/framework/QBOSInfo.h"
#include "qbsetup/framework/QBString.h"

#include <vector>

namespace qbplatform {
class Processes;
}

// The raw wait status of the last child the runner waited for; 0 at the
// start of every runner call.
extern "C" int iStatus;

bool isRoot();

// Against the OperatingSystem entries of qbconfig.xml; the configuration
// reader's QBException passes to the caller.
bool isSupportedOS();
bool isSupportedOS(const std::vector<QBString>& versions);
// A plain-text prefix test of the kernel release (case-insensitive), not a
// version comparison: "2.6" accepts "2.6.18-8.el5" and "2.60".
bool isSupportedOS(const QBOSInfo& os, const std::vector<QBString>& versions);

// Limits of the runner: a command line longer than this, or of more words,
// is refused with -1 and nothing is run; so is a line without a word.
const int runCommandMaxLength = 1023;
const int runCommandMaxWords = 11;

// Runs the command line's program (searched on PATH) in the directory and
// returns its exit status; -1 when nothing could be run (bad arguments, a
// directory that cannot be entered, a failed fork) and for a child killed
// by a signal. A program that cannot be started ends its child with 1.
// The caller's working directory is the same afterwards.
int runCommand(const char* directory, const char* commandLine);
// The same with the child's standard output and standard error captured in
// output: the first outputSize - 1 bytes, terminated; the rest is read and
// dropped. A null output is the form above.
int runCommand(const char* directory, const char* commandLine, char* output, int outputSize);
// The runner on the given process runner; the forms above use the
// process's platform.
int runCommand(qbplatform::Processes& processes, const char* directory, const char* commandLine, char* output,
               int outputSize);

#endif
