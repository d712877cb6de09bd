#include "ExpanderImageBuilder.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace testing_support {
namespace {

const char* const FIRMWARE_NAMES[] = {"sasxfwz.fw", "w546_", "u346_", "u746_"};
const char* const MANUFACTURING_NAMES[] = {"mfgpages.bin", "w546_", "u346_", "u746_"};

std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8) + seed);
    return bytes;
}

}  // namespace

ExpanderImageBuilder::ExpanderImageBuilder(int kind, const std::string& tag)
    : m_kind(kind < 0 || kind > 3 ? 3 : kind), m_tag(tag), m_firmware(pattern(1000, 0x11)),
      m_manufacturing(pattern(300, 0x5C))
{
}

ExpanderImageBuilder& ExpanderImageBuilder::firmwareSize(size_t size)
{
    m_firmware = pattern(size, 0x11);
    return *this;
}

ExpanderImageBuilder& ExpanderImageBuilder::manufacturingSize(size_t size)
{
    m_manufacturing = pattern(size, 0x5C);
    return *this;
}

std::string ExpanderImageBuilder::firmwareName() const
{
    return m_kind == 0 ? FIRMWARE_NAMES[0] : FIRMWARE_NAMES[m_kind] + m_tag + ".fw";
}

std::string ExpanderImageBuilder::manufacturingName() const
{
    return m_kind == 0 ? MANUFACTURING_NAMES[0] : MANUFACTURING_NAMES[m_kind] + m_tag + ".bin";
}

std::vector<ExpanderTransfer> readExpanderJournal(const std::string& dir)
{
    std::vector<ExpanderTransfer> transfers;
    std::ifstream in(dir + "/storelib-sim.expanders");
    std::string text;
    while (std::getline(in, text)) {
        std::map<std::string, std::string> f;
        std::istringstream words(text);
        std::string word;
        while (words >> word) {
            size_t eq = word.find('=');
            f[word.substr(0, eq)] = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        }
        if (!f.count("xwb"))
            continue;
        auto num = [&f](const char* key, int base) { return std::strtoull(f[key].c_str(), nullptr, base); };
        ExpanderTransfer t;
        t.ctrl = static_cast<unsigned>(num("ctrl", 0));
        t.dev = static_cast<unsigned>(num("dev", 0));
        t.mode = static_cast<unsigned>(num("mode", 10));
        t.buffer = static_cast<unsigned>(num("buffer", 10));
        t.scsi = static_cast<unsigned>(num("scsi", 10));
        t.offset = static_cast<unsigned long>(num("offset", 10));
        t.length = static_cast<unsigned long>(num("length", 10));
        t.digest = num("digest", 16);
        t.image = num("image", 16);
        transfers.push_back(t);
    }
    return transfers;
}

}  // namespace testing_support
