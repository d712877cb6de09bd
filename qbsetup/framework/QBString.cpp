/*
 * Implements a narrow and a wide string class, with the conversions between them in the process
 * locale. Trimming, cutting, wrapping and number formatting are templates shared by both classes,
 * so a change there reaches both. Conversion copies ASCII runs directly, gives the rest to the C
 * library character by character, and substitutes what cannot be converted instead of failing. A
 * text may contain NULs: comparison, conversion and the left side of "+" stop at the first, while
 * append and substr use the full length.
 */
#include "qbsetup/framework/QBString.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <strings.h>
#include <utility>

namespace {

// Number texts are formatted narrow into a buffer large enough for any
// value ("%f" of the largest double has 309 digits before the point).
template <typename T>
std::string formatNumber(const char* format, T value)
{
    char buffer[64];
    int needed = std::snprintf(buffer, sizeof buffer, format, value);
    if (needed < 0)
        return std::string();
    // The count leaves out the NUL, so it must be strictly smaller than the buffer. 1e100 needs
    // 101 digits and ".000000", 108 characters, and takes the second path with 109 bytes.
    if (static_cast<std::size_t>(needed) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(needed));
    std::string big(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(&big[0], big.size(), format, value);
    // Removes the NUL that snprintf needed room for.
    big.resize(static_cast<std::size_t>(needed));
    return big;
}

template <typename Text>
Text upToNul(const Text& text)
{
    // Compares with a zero of the text's own character type, so it serves both widths.
    typename Text::size_type nul = text.find(typename Text::value_type(0));
    return nul == Text::npos ? text : text.substr(0, nul);
}

template <typename Text>
Text trimBlanks(const Text& whole)
{
    // Only spaces are trimmed; tabs and line feeds stay. In "  a b " the first non-blank is at 2
    // and the last at 4, so 3 characters are kept.
    const Text text = upToNul(whole);
    typename Text::size_type first = text.find_first_not_of(typename Text::value_type(' '));
    if (first == Text::npos)
        return Text();
    typename Text::size_type last = text.find_last_not_of(typename Text::value_type(' '));
    return text.substr(first, last - first + 1);
}

template <typename Text>
Text substring(const Text& text, unsigned int position, int length)
{
    // The largest unsigned value stands for "no position", such as a failed search narrowed to
    // unsigned int, and gives an empty text instead of the exception below.
    if (position == static_cast<unsigned int>(-1))
        return Text();
    if (position > text.length())
        throw std::out_of_range("substr position beyond the end of the text");
    // A negative length means the rest of the text. A position equal to the length is allowed and
    // gives an empty text.
    return text.substr(position, length < 0 ? Text::npos : static_cast<typename Text::size_type>(length));
}

// Blanks become line feeds so that lines fit the width where the blanks
// allow it. Positions are unsigned: "start" begins at -1, so start + width
// wraps to width - 1 on the first pass and a search from -1 finds nothing.
template <typename Text>
void wrapWords(Text& text, unsigned int width)
{
    typedef typename Text::value_type Char;
    typedef typename Text::size_type Pos;
    const Pos npos = Text::npos;
    const Pos n = text.length();
    // With no blank there is nothing to replace, and a text within the width needs no break.
    if (n <= width || text.find(Char(' ')) == npos)
        return;
    Pos start = npos;
    Pos lineFeed = npos;
    do {
        // A line feed within reach already ends the line, so the next line starts behind it and no
        // blank is used up. The "continue" goes to the loop's test, not straight to the next pass.
        if (lineFeed != npos && lineFeed < start + width) {
            start = lineFeed + 1;
            lineFeed = text.find(Char('\n'), start);
            continue;
        }
        lineFeed = text.find(Char('\n'), start);
        // For "aaa bbb ccc" and width 4 the first search starts at 3 and finds the blank there.
        // The next line starts at 4, and its search from 8 finds the blank at 7. From 8 only 3
        // characters remain, so the loop ends with three lines.
        Pos blank = text.rfind(Char(' '), start + width);
        if (blank == npos) {
            // No blank to use: the scan moves on and the long word stays unbroken.
            start += static_cast<Pos>(width) + 1;
        } else {
            text[blank] = Char('\n');
            start = blank + 1;
        }
    } while (start <= n && n - start > width);
}

// The longest run from "from" of characters below 0x80 other than NUL:
// every locale here keeps them as they are, one byte for one character.
std::size_t asciiRunEnd(const wchar_t* text, std::size_t from, std::size_t length)
{
    std::size_t i = from;
    // Four at a time: all are below 0x80 when their bits together are, and
    // none is NUL when their product is not zero.
    for (; i + 4 <= length; i += 4) {
        const std::uint32_t a = static_cast<std::uint32_t>(text[i]);
        const std::uint32_t b = static_cast<std::uint32_t>(text[i + 1]);
        const std::uint32_t c = static_cast<std::uint32_t>(text[i + 2]);
        const std::uint32_t d = static_cast<std::uint32_t>(text[i + 3]);
        // The product is formed only once all four are below 0x80; it then stays under 2 to the
        // power 28, so it cannot wrap round to a false zero.
        if ((a | b | c | d) >= 0x80u || a * b * c * d == 0)
            break;
    }
    // Finds the exact end within the group that failed, and handles the last few characters.
    // Subtracting 1 makes NUL the largest unsigned value, so one comparison accepts just 1 to
    // 0x7F.
    while (i < length && static_cast<std::uint32_t>(text[i]) - 1u < 0x7Fu)
        ++i;
    return i;
}

// Narrow text is looked at four bytes at a time: a word holds no NUL and no
// byte above 0x7F exactly when these tests find none.
std::size_t asciiRunEnd(const char* text, std::size_t from, std::size_t length)
{
    std::size_t i = from;
    for (; i + 4 <= length; i += 4) {
        std::uint32_t word;
        // Copied because the address may not be aligned for a 32-bit load.
        std::memcpy(&word, text + i, sizeof word);
        const bool high = (word & 0x80808080u) != 0;
        // Subtracting 1 from a zero byte borrows and sets its top bit, which the inverted word has
        // set too: 00 becomes FF, while 41 becomes 40 and passes. The borrow may also mark a
        // neighbouring byte, but only when there is a zero, and only yes or no is used, so byte
        // order does not matter.
        const bool nul = ((word - 0x01010101u) & ~word & 0x80808080u) != 0;
        if (high || nul)
            break;
    }
    while (i < length && static_cast<unsigned char>(text[i]) - 1u < 0x7Fu)
        ++i;
    return i;
}

// Characters below 0x80 as the other width. Into an empty string the run
// is copied as the string is made, without filling it first.
template <typename To, typename From>
void appendAscii(std::basic_string<To>& out, const From* first, const From* last)
{
    if (out.empty()) {
        out = std::basic_string<To>(first, last);
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(last - first));
    To* to = &out[at];
    // The callers pass runs already checked to be below 0x80, so the cast loses nothing and meets
    // no negative char.
    while (first != last)
        *to++ = static_cast<To>(*first++);
}

}  // namespace

void appendWide(std::wstring& out, const char* text, std::size_t length)
{
    std::mbstate_t state = std::mbstate_t();
    std::size_t i = 0;
    while (i < length && text[i] != '\0') {
        // Outside a multibyte sequence whole runs of ASCII are copied at once.
        if (std::mbsinit(&state)) {
            // The state must be initial: inside a shifted sequence a byte below 0x80 need not
            // stand for itself.
            const std::size_t run = asciiRunEnd(text, i, length);
            if (run > i) {
                appendAscii(out, text + i, text + run);
                i = run;
                continue;
            }
        }
        wchar_t wc = 0;
        std::size_t used = std::mbrtowc(&wc, text + i, length - i, &state);
        // The two error values, for an invalid and for an incomplete sequence, are huge as sizes
        // and must be caught before "used" is added to the index. In a UTF-8 locale C3 A9 gives
        // one character and moves on by 2; C3 followed by 41 keeps C3 as a character of its own,
        // and the 41 is then read as usual.
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
            // Not convertible here: keep the byte's value and start afresh.
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
            // After an error the state is undefined; a fresh one also lets the ASCII path run
            // again.
            state = std::mbstate_t();
            ++i;
            continue;
        }
        out.push_back(wc);
        i += used;
    }
}

void appendNarrow(std::string& out, const wchar_t* text, std::size_t length)
{
    std::mbstate_t state = std::mbstate_t();
    char buffer[MB_LEN_MAX];
    std::size_t i = 0;
    while (i < length && text[i] != L'\0') {
        if (text[i] > 0 && std::mbsinit(&state)) {
            const std::size_t run = asciiRunEnd(text, i, length);
            if (run > i) {
                appendAscii(out, text + i, text + run);
                i = run;
                continue;
            }
        }
        std::size_t made = std::wcrtomb(buffer, text[i], &state);
        // The locale has no form for this character. Up to 0xFF its value becomes the byte, which
        // gives back a byte that appendWide kept by value; anything larger becomes "?".
        if (made == static_cast<std::size_t>(-1)) {
            unsigned long value = static_cast<unsigned long>(text[i]);
            out.push_back(value <= 0xFF ? static_cast<char>(value) : '?');
            state = std::mbstate_t();
        } else {
            out.append(buffer, made);
        }
        ++i;
    }
}

NarrowText::NarrowText(std::wstring_view text)
    : m_inPlace(text.length() < sizeof m_short && asciiRunEnd(text.data(), 0, text.length()) == text.length())
{
    if (m_inPlace) {
        for (std::size_t i = 0; i < text.length(); ++i)
            m_short[i] = static_cast<char>(text[i]);
        m_short[text.length()] = '\0';
    } else {
        m_long = wideToNarrow(text.data(), text.length());
    }
}

// Nothing is reserved: a text that is ASCII from its start is made at once
// in its own size.
std::wstring narrowToWide(const char* text, std::size_t length)
{
    std::wstring out;
    appendWide(out, text, length);
    return out;
}

std::string wideToNarrow(const wchar_t* text, std::size_t length)
{
    std::string out;
    appendNarrow(out, text, length);
    return out;
}

// ---------------------------------------------------------------- QBString

QBString::QBString() : m_compareMode(CaseSensitive) {}
QBString::QBString(const QBString& other) : m_text(other.m_text), m_compareMode(other.m_compareMode) {}
QBString::QBString(QBString&& other) noexcept : m_text(std::move(other.m_text)), m_compareMode(other.m_compareMode) {}
QBString::QBString(const std::string& text) : m_text(text), m_compareMode(CaseSensitive) {}
// The pointer must not be null; fromWide is the one that accepts null.
QBString::QBString(const char* text) : m_text(text), m_compareMode(CaseSensitive) {}
// Integers are written in hexadecimal with at least four digits: 10 gives "000A" and 0x12345 gives
// "12345". The cast gives "%X" the unsigned argument it expects, so -1 becomes "FFFFFFFF".
QBString::QBString(int value) : m_text(formatNumber("%.4X", static_cast<unsigned int>(value))), m_compareMode(CaseSensitive) {}
QBString::QBString(unsigned int value) : m_text(formatNumber("%.4X", value)), m_compareMode(CaseSensitive) {}
QBString::QBString(float value) : m_text(formatNumber("%f", static_cast<double>(value))), m_compareMode(CaseSensitive) {}
QBString::QBString(double value) : m_text(formatNumber("%f", value)), m_compareMode(CaseSensitive) {}
QBString::~QBString() {}

QBString& QBString::operator=(const QBString& other)
{
    if (this != &other) {
        m_compareMode = other.m_compareMode;
        m_text = other.m_text;
    }
    return *this;
}

QBString& QBString::operator=(QBString&& other) noexcept
{
    if (this != &other) {
        m_compareMode = other.m_compareMode;
        m_text = std::move(other.m_text);
    }
    return *this;
}

// Assigning a plain text or number replaces the text but keeps the compare mode, unlike assigning
// another QBString, which brings its mode along.
QBString& QBString::operator=(const std::string& text) { m_text = text; return *this; }
QBString& QBString::operator=(const char* text) { m_text = text; return *this; }
QBString& QBString::operator=(int value) { m_text = formatNumber("%.4X", static_cast<unsigned int>(value)); return *this; }
QBString& QBString::operator=(unsigned int value) { m_text = formatNumber("%.4X", value); return *this; }
QBString& QBString::operator=(float value) { m_text = formatNumber("%f", static_cast<double>(value)); return *this; }
QBString& QBString::operator=(double value) { m_text = formatNumber("%f", value); return *this; }

// The mode of the object on the left decides; the other's is not looked at.
int QBString::compare(const QBString& other) const { return compare(other, m_compareMode); }

int QBString::compare(const QBString& other, int mode) const
{
    if (mode == CaseInsensitive)
        return strcasecmp(m_text.c_str(), other.m_text.c_str());
    // Any mode other than CaseInsensitive compares exactly.
    return std::strcmp(m_text.c_str(), other.m_text.c_str());
}

bool QBString::operator==(const char* text) const { return compare(QBString(text)) == 0; }

// The new object on the left is case-sensitive, and so is this comparison, whatever mode "right"
// has.
bool operator==(const char* left, const QBString& right) { return QBString(left).compare(right) == 0; }

QBString& QBString::append(const QBString& other)
{
    m_text += other.m_text;
    return *this;
}

QBString QBString::trim() const
{
    // A text that is empty before its first NUL comes back unchanged, mode included; a trimmed
    // result starts with the default mode.
    if (upToNul(m_text).empty())
        return *this;
    return QBString(trimBlanks(m_text));
}

QBString QBString::substr(unsigned int position, int length) const
{
    QBString result(substring(m_text, position, length));
    // The constructor set the default mode, so the source's is carried over here.
    result.m_compareMode = m_compareMode;
    return result;
}

QBString QBString::wordWrap(unsigned int width) const
{
    QBString copy(*this);
    wrapWords(copy.m_text, width);
    return copy;
}

QBString QBString::fromWide(const wchar_t* text)
{
    if (text == nullptr)
        return QBString();
    return QBString(wideToNarrow(text, std::wcslen(text)));
}

wchar_t* QBString::toWideBuffer(wchar_t* destination, std::size_t capacity) const
{
    // Measured in bytes before converting, with one place kept for the NUL: "abc" needs a capacity
    // of 4. A multibyte text may be refused although its wide form would fit. On refusal the
    // destination is untouched.
    if (destination == nullptr || m_text.length() >= capacity)
        return nullptr;
    // Never longer than the narrow text, so it fits.
    const std::wstring wide = narrowToWide(m_text.data(), m_text.length());
    std::wmemcpy(destination, wide.data(), wide.length());
    destination[wide.length()] = L'\0';
    return destination;
}

QBString operator+(const QBString& left, const QBString& right)
{
    // The left text is cut at its first NUL; otherwise the right one would lie behind it, out of
    // reach of anything reading the result as a C string.
    return QBString(upToNul(left.str()) + right.str());
}

QBString operator+(const QBString& left, const char* right) { return left + QBString(right); }

std::ostream& operator<<(std::ostream& out, const QBString& text)
{
    out << text.c_str();
    // Each text is flushed at once, so it is passed on even if the process ends abruptly
    // afterwards.
    out.flush();
    return out;
}

// --------------------------------------------------------------- QBUString

QBUString::QBUString() : m_compareMode(QBString::CaseSensitive) {}
QBUString::QBUString(const QBUString& other) : m_text(other.m_text), m_compareMode(other.m_compareMode) {}
QBUString::QBUString(QBUString&& other) noexcept : m_text(std::move(other.m_text)), m_compareMode(other.m_compareMode) {}
// Takes over the caller's buffer instead of copying it.
QBUString::QBUString(std::wstring&& text) noexcept : m_text(std::move(text)), m_compareMode(QBString::CaseSensitive) {}
QBUString::QBUString(const std::string& text) : m_text(narrowToWide(text.data(), text.length())), m_compareMode(QBString::CaseSensitive) {}
QBUString::QBUString(const std::wstring& text) : m_text(text), m_compareMode(QBString::CaseSensitive) {}
// Needs a real pointer, whereas assignment from a narrow pointer accepts null.
QBUString::QBUString(const char* text) : m_text(narrowToWide(text, std::strlen(text))), m_compareMode(QBString::CaseSensitive) {}
QBUString::QBUString(const wchar_t* text) : m_text(text), m_compareMode(QBString::CaseSensitive) {}
QBUString::QBUString(int value) : QBUString(formatNumber("%.4X", static_cast<unsigned int>(value))) {}
// The bool only selects this overload and its value is ignored. It writes decimal with at least
// four digits, so 26 gives "0026" here and "001A" above.
QBUString::QBUString(int value, bool) : QBUString(formatNumber("%.4d", value)) {}
QBUString::QBUString(long value) : QBUString(formatNumber("%.4lX", static_cast<unsigned long>(value))) {}
QBUString::QBUString(float value) : QBUString(formatNumber("%f", static_cast<double>(value))) {}
QBUString::QBUString(double value) : QBUString(formatNumber("%f", value)) {}
QBUString::~QBUString() {}

QBUString& QBUString::operator=(const QBUString& other)
{
    if (this != &other) {
        m_compareMode = other.m_compareMode;
        m_text = other.m_text;
    }
    return *this;
}

QBUString& QBUString::operator=(QBUString&& other) noexcept
{
    if (this != &other) {
        m_compareMode = other.m_compareMode;
        m_text = std::move(other.m_text);
    }
    return *this;
}

QBUString& QBUString::operator=(const std::wstring& text) { m_text = text; return *this; }

QBUString& QBUString::operator=(const char* text)
{
    // Null empties the text.
    m_text = text == nullptr ? std::wstring() : narrowToWide(text, std::strlen(text));
    return *this;
}

QBUString& QBUString::operator=(const std::string& text) { m_text = narrowToWide(text.data(), text.length()); return *this; }
QBUString& QBUString::operator=(const wchar_t* text) { m_text = text; return *this; }
// The formatted number goes through the std::string assignment, which widens it and leaves the
// compare mode as it was.
QBUString& QBUString::operator=(int value) { return *this = formatNumber("%.4X", static_cast<unsigned int>(value)); }
QBUString& QBUString::operator=(long value) { return *this = formatNumber("%.4lX", static_cast<unsigned long>(value)); }
QBUString& QBUString::operator=(float value) { return *this = formatNumber("%f", static_cast<double>(value)); }
QBUString& QBUString::operator=(double value) { return *this = formatNumber("%f", value); }

int QBUString::compare(const QBUString& other) const { return compare(other, m_compareMode); }

int QBUString::compare(const QBUString& other, int mode) const
{
    // As in QBString, both functions read up to the first NUL.
    if (mode == QBString::CaseInsensitive)
        return wcscasecmp(m_text.c_str(), other.m_text.c_str());
    return std::wcscmp(m_text.c_str(), other.m_text.c_str());
}

QBUString& QBUString::append(const QBUString& other)
{
    m_text += other.m_text;
    return *this;
}

QBUString QBUString::trim() const
{
    // The same rule as QBString::trim, including which results keep the mode.
    if (upToNul(m_text).empty())
        return *this;
    return QBUString(trimBlanks(m_text));
}

QBUString QBUString::substr(unsigned int position, int length) const
{
    QBUString result(substring(m_text, position, length));
    result.m_compareMode = m_compareMode;
    return result;
}

QBUString QBUString::wordWrap(unsigned int width) const
{
    QBUString copy(*this);
    wrapWords(copy.m_text, width);
    return copy;
}

QBUString operator+(const QBUString& left, const QBUString& right)
{
    // Cut at the left text's first NUL for the same reason as the narrow operator.
    return QBUString(upToNul(left.str()) + right.str());
}

QBUString operator+(const QBUString& left, const wchar_t* right) { return left + QBUString(right); }

std::ostream& operator<<(std::ostream& out, const QBUString& text)
{
    // Converted in the locale so that wide texts can share a narrow stream with narrow ones; a
    // character above 0xFF that the locale lacks is written as "?".
    out << QBString::fromWide(text.c_str()).c_str();
    out.flush();
    return out;
}
