// Two arbitrary texts (split at the first zero byte) as version strings.
// Beside "no crash": comparison is reflexive and antisymmetric, agrees with
// its operators, the text is trimmed, and wrapping only turns blanks into
// line feeds.
#include "qbsetup/framework/QBVersionString.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string::size_type cut = bytes.find('\0');
    const std::string left = bytes.substr(0, cut);
    const std::string right = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);

    const QBVersionString a(left.c_str());
    const QBVersionString b(right.c_str());
    const int ab = a.compare(b);
    check(ab >= -1 && ab <= 1);
    check(ab == -b.compare(a));
    check(a.compare(a) == 0);
    check((a == b) == (ab == 0) && (a < b) == (ab < 0) && (a >= b) == (ab >= 0));
    check(a.compare(QBString(right)) >= -1 && a.compare(QBString(right)) <= 1);
    check(a.str().empty() || (a.str().front() != ' ' && a.str().back() != ' '));
    a.isNumeric();

    const unsigned int width = size > 0 ? data[0] % 16 : 0;
    const QBString wrapped = QBString(left).wordWrap(width);
    check(wrapped.length() == left.length());
    for (std::string::size_type i = 0; i < left.length(); ++i)
        check(wrapped.str()[i] == left[i] || (left[i] == ' ' && wrapped.str()[i] == '\n'));
    const QBUString wide = QBUString(left).wordWrap(width);
    check(wide.length() <= left.length());
    return 0;
}
