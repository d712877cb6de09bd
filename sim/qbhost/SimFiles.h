// Whole-file reads and writes for the simulated host's files; a file that
// cannot be read reads as empty.
#ifndef SIM_QBHOST_SIMFILES_H
#define SIM_QBHOST_SIMFILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace qbsim {

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readFileText(const std::string& path);
void writeFileText(const std::string& path, const std::string& text);

}  // namespace qbsim

#endif
