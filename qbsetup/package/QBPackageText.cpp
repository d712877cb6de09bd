/*
 * Turns pieces of package XML into display texts, version strings and numbers. readHex narrows and
 * cuts the text, skips white space and prefix, then gathers digits up to the first other
 * character; it writes to value only when it succeeds.
 */
#include "qbsetup/package/QBPackageText.h"

#include "qbsetup/framework/QBXMLObject.h"

#include <cctype>
#include <cstdint>

namespace qbpackage {

QBUString displayText(const QBUString& elementText)
{
    return QBXMLObject::getElementData(elementText, QBUString(L"Display"));
}

QBVersionString versionOf(const QBUString& value) { return QBVersionString(QBString::fromWide(value.c_str())); }

namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool readHex(const QBUString& text, std::size_t limit, int& value)
{
    std::string narrow = QBString::fromWide(text.c_str()).str();
    // White space and prefix count towards the limit: with 10, "0x12345678" just fits, while one
    // blank before it costs the last digit.
    if (narrow.size() > limit)
        narrow.resize(limit);
    std::size_t i = 0;
    while (i < narrow.size() && std::isspace(static_cast<unsigned char>(narrow[i])))
        ++i;
    // The prefix is skipped only when a digit follows it. "0xg" therefore reads as 0, its number
    // ending at the x, instead of failing.
    if (i + 2 < narrow.size() && narrow[i] == '0' && (narrow[i + 1] == 'x' || narrow[i + 1] == 'X') &&
        digitValue(narrow[i + 2]) >= 0)
        i += 2;
    if (i >= narrow.size() || digitValue(narrow[i]) < 0)
        return false;
    std::uint64_t number = 0;
    for (; i < narrow.size() && digitValue(narrow[i]) >= 0; ++i) {
        number = number * 16 + static_cast<std::uint64_t>(digitValue(narrow[i]));
        // Held down in each round, since a long run of digits would otherwise wrap the 64-bit
        // number and could end up small again.
        if (number > 0xFFFFFFFFu)
            number = 0x100000000ull;  // stays beyond 32 bits whatever follows
    }
    if (number > 0xFFFFFFFFu)
        number = 0xFFFFFFFFu;
    value = static_cast<int>(static_cast<std::uint32_t>(number));
    return true;
}

}  // namespace qbpackage
