// How the program's actions write to standard output: wide texts leave in
// the narrow form the framework gives them (a character the locale cannot
// narrow becomes its low byte, or '?').
#ifndef QBSETUP_PACKAGE_QBOUTPUT_H
#define QBSETUP_PACKAGE_QBOUTPUT_H

#include "qbsetup/framework/QBString.h"

// The text and a line feed.
void printLine(const QBUString& text);

#endif
