#ifndef SIM_IPMI_DIGEST_H
#define SIM_IPMI_DIGEST_H

#include <string>

namespace simipmi {

// 32 lower-case hexadecimal characters.
std::string md5Hex(const std::string& data);
bool readWhole(const std::string& path, std::string& data);

} // namespace simipmi

#endif
