// Debug-log texts for exact comparison: every time prefix of the form
// "<12/15/26, 01:05:09 PM>" becomes "<T>"; anything else stays as it is.
#ifndef KESTRUN_TESTS_LOG_TEXT_H
#define KESTRUN_TESTS_LOG_TEXT_H

#include <cctype>
#include <string>

namespace testing_support {

// '9' stands for a digit, 'A' for "A" or "P".
inline bool isTimePrefixAt(const std::string& text, std::string::size_type at)
{
    static const std::string shape = "<99/99/99, 99:99:99 AM>";
    if (text.size() - at < shape.size())
        return false;
    for (std::string::size_type i = 0; i < shape.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        const bool ok = shape[i] == '9' ? std::isdigit(c) != 0 : shape[i] == 'A' ? (c == 'A' || c == 'P') : c == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

inline std::string maskTimePrefixes(const std::string& text)
{
    std::string out;
    for (std::string::size_type i = 0; i < text.size();) {
        if (isTimePrefixAt(text, i)) {
            out += "<T>";
            i += 23;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace testing_support

#endif
