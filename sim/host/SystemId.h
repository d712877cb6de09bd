#ifndef SIM_HOST_SYSTEM_ID_H
#define SIM_HOST_SYSTEM_ID_H

#include <string>

namespace simhost {

// Emulates a getSystemId script given by its real path: 0 and its echo
// lines as output, -1 when the file is not there.
int printSystemId(const std::string& program, std::string& output);

} // namespace simhost

#endif
