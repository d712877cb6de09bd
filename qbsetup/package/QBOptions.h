// The qbsetup command line: which actions run and with which arguments,
// read into process-wide option globals, and the help text. Every file the
// program reads is named relative to the working directory, the unpacked
// package.
#ifndef QBSETUP_PACKAGE_QBOPTIONS_H
#define QBSETUP_PACKAGE_QBOPTIONS_H

#include "qbsetup/framework/QBString.h"

// The directory main changes into before anything else.
extern char ModulePath[2];
extern bool isValidateInventory;
extern bool isExtractMessage;
extern QBString sMessageXmlFile;
extern bool isUpdateInventory;
extern QBString sSystemId;
extern bool isUpdateBiosVersion;
extern QBString sBiosVersion;

// 0 lets main run the flagged actions; any other value is the exit code.
// -h and -? print the help and leave no action flagged.
int parseOptions(int argc, char** argv);
// 0 when the file exists, else 4 after a line naming the error.
int checkXmlFile(const char* path);
void printHelp();
// The whole content of a text file (UTF-16LE with a byte-order mark, or
// narrow text in the current locale); empty when it cannot be read.
QBUString readTextFile(const QBString& path);

#endif
