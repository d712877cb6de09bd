// The qbsetup program once its main has given the process its platform:
// validates the package in the working directory against its inventory
// (-v), turns a result document into lines and an exit code (-m),
// completes the inventory (-i with -b). The actions run in that order
// whatever the order of the options; the last one's result is the exit
// code. No failure ends the program without its message and exit code 4.
#ifndef QBSETUP_PACKAGE_QBPROGRAM_H
#define QBSETUP_PACKAGE_QBPROGRAM_H

int runQbsetup(int argc, char** argv);

#endif
