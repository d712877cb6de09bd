#ifndef SIM_IPMI_DIGEST_H
#define SIM_IPMI_DIGEST_H

#include <ostream>
#include <string>

namespace simipmi {

// 32 lower-case hexadecimal characters.
std::string md5Hex(const std::string& data);
bool readWhole(const std::string& path, std::string& data);
// The digest of a file read a piece at a time.
bool md5HexOfFile(const std::string& path, std::string& digest);
// Appends a file to a stream a piece at a time.
bool copyInPieces(const std::string& from, std::ostream& out);

} // namespace simipmi

#endif
