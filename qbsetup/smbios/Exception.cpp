/*
 * Expands message placeholders in place, working from left to right on one copy of the message.
 * Each pass drops an escape, steps over a "%" that starts no placeholder, or swaps a placeholder
 * for its value. Malformed text stays in the result and raises no error.
 */
#include "qbsetup/smbios/Exception.h"

namespace smbios {

namespace {
// A placeholder is "%(" name ")" and a type letter; longer ones stay as written.
constexpr size_t kMaxPlaceholderLength = 32;
}

std::string expandMessage(const std::string& message,
                          const std::map<std::string, std::string>& strings,
                          const std::map<std::string, uint32_t>& numbers) {
    std::string out = message;
    size_t pos = 0;
    unsigned replacements = 0;
    while (pos < out.size()) {
        size_t percent = out.find('%', pos);
        if (percent == std::string::npos || percent + 1 >= out.size())
            break;
        char next = out[percent + 1];
        // The scan resumes after the "%" that is kept, so "%%(err)s" comes out as the literal
        // "%(err)s" and is not expanded.
        if (next == '%') {
            out.erase(percent, 1);
            pos = percent + 1;
            continue;
        }
        if (next != '(') {
            pos = percent + 1;
            continue;
        }
        size_t close = out.find(')', percent);
        if (close == std::string::npos) {
            pos = percent + 1;
            continue;
        }
        if (close + 1 >= out.size())
            break;
        // Counts from the "%" through the type letter. For "%(err)s" at 0, close is 5, length is 7
        // and the name is the 3 characters from index 2.
        size_t length = close + 2 - percent;
        char kind = out[close + 1];
        if (length > kMaxPlaceholderLength || (kind != 'i' && kind != 's')) {
            pos = percent + 1;
            continue;
        }
        if (replacements >= kMaxMessageReplacements)
            break;
        std::string name = out.substr(percent + 2, close - percent - 2);
        std::string value;
        if (kind == 'i') {
            auto it = numbers.find(name);
            value = std::to_string(it == numbers.end() ? 0u : it->second);
        } else {
            auto it = strings.find(name);
            if (it != strings.end())
                value = it->second;
        }
        out.replace(percent, length, value);
        ++replacements;
        // The scan stays at the "%" so the inserted text is scanned too.
        pos = percent;
    }
    return out;
}

}  // namespace smbios
