#ifndef SIM_HOST_SYSTEM_ID_H
#define SIM_HOST_SYSTEM_ID_H

#include <string>

namespace simhost {

// Emulates a getSystemId script given by its real path: 0 and its echo
// lines as output, 127 (a program that is not there) when the file is
// missing.
int printSystemId(const std::string& program, std::string& output);

} // namespace simhost

#endif
