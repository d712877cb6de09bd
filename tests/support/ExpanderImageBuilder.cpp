#include "tests/support/ExpanderImageBuilder.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace testing_support {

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
            // A word without '=' becomes a key with an empty value, which is how a bare xwb marker
            // is found; "mode=7" gives f["mode"] = "7".
            f[word.substr(0, eq)] = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        }
        if (!f.count("xwb"))
            continue;
        // A missing field reads as 0, since f[key] inserts an empty string. Base 0 accepts both 16
        // and 0x10.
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
