/*
 * Reads and writes files whole and in binary, so bytes pass unchanged; the text functions only
 * convert and go through the byte ones.
 */
#include "sim/qbhost/SimFiles.h"

#include <fstream>
#include <iterator>

namespace qbsim {

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncating first means a shorter content leaves no old tail behind, and an empty one leaves
    // an empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readFileText(const std::string& path)
{
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFileText(const std::string& path, const std::string& text)
{
    writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace qbsim
