// Narrow and wide text values of the package framework. Every string carries
// a compare mode: 1 (or any value but 2) compares case-sensitively, 2 without
// regard to case. Narrow text is bytes; wide text is 32-bit characters, and
// conversions between the two follow the process locale (qbsetup never sets
// one, so only the characters 0 to 127 convert there).
#ifndef QBSETUP_FRAMEWORK_QBSTRING_H
#define QBSETUP_FRAMEWORK_QBSTRING_H

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class QBUString;

class QBString {
public:
    static const int CaseSensitive = 1;
    static const int CaseInsensitive = 2;

    QBString();
    QBString(const QBString& other);
    QBString(QBString&& other) noexcept;
    QBString(const std::string& text);
    QBString(const char* text);
    QBString(int value);           // "%.4X"
    QBString(unsigned int value);  // "%.4X", the second integer form
    QBString(float value);         // "%f"
    QBString(double value);        // "%f"
    virtual ~QBString();

    QBString& operator=(const QBString& other);
    QBString& operator=(QBString&& other) noexcept;
    QBString& operator=(const std::string& text);
    QBString& operator=(const char* text);
    QBString& operator=(int value);
    QBString& operator=(unsigned int value);
    QBString& operator=(float value);
    QBString& operator=(double value);

    int getCompareMode() const { return m_compareMode; }
    void setCompareMode(int mode) { m_compareMode = mode; }

    int compare(const QBString& other) const;
    int compare(const QBString& other, int mode) const;

    bool operator==(const QBString& other) const { return compare(other) == 0; }
    bool operator!=(const QBString& other) const { return compare(other) != 0; }
    bool operator>(const QBString& other) const { return compare(other) > 0; }
    bool operator>=(const QBString& other) const { return compare(other) >= 0; }
    bool operator<(const QBString& other) const { return compare(other) < 0; }
    bool operator<=(const QBString& other) const { return compare(other) <= 0; }
    bool operator==(const char* text) const;

    QBString& append(const QBString& other);
    QBString trim() const;
    // Raises std::out_of_range for a position past the end; position -1
    // gives the empty text.
    QBString substr(unsigned int position, int length) const;
    QBString wordWrap(unsigned int width) const;

    // The narrow form of a wide text; null gives the empty text. A character
    // the locale cannot narrow becomes its low byte when it is below 256,
    // else '?'.
    static QBString fromWide(const wchar_t* text);
    // Converts into the caller's buffer; null when the buffer is null or the
    // text's length is not below the capacity.
    wchar_t* toWideBuffer(wchar_t* destination, std::size_t capacity) const;

    const char* c_str() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    std::size_t length() const { return m_text.length(); }
    bool empty() const { return m_text.empty(); }

protected:
    std::string m_text;
    int m_compareMode;
};

// Always case-sensitive: the plain text stands as a string of mode 1.
bool operator==(const char* left, const QBString& right);
QBString operator+(const QBString& left, const QBString& right);
QBString operator+(const QBString& left, const char* right);
std::ostream& operator<<(std::ostream& out, const QBString& text);

class QBUString {
public:
    QBUString();
    QBUString(const QBUString& other);
    QBUString(QBUString&& other) noexcept;
    QBUString(const std::string& text);
    QBUString(const std::wstring& text);
    QBUString(std::wstring&& text) noexcept;
    QBUString(const char* text);
    QBUString(const wchar_t* text);
    QBUString(int value);             // "%.4X"
    QBUString(int value, bool asDecimal);  // "%.4d"; the flag only picks this form
    QBUString(long value);            // "%.4lX"
    QBUString(float value);           // "%f"
    QBUString(double value);          // "%f"
    virtual ~QBUString();

    QBUString& operator=(const QBUString& other);
    QBUString& operator=(QBUString&& other) noexcept;
    QBUString& operator=(const std::wstring& text);
    QBUString& operator=(const char* text);  // null gives the empty text
    QBUString& operator=(const std::string& text);
    QBUString& operator=(const wchar_t* text);
    QBUString& operator=(int value);
    QBUString& operator=(long value);
    QBUString& operator=(float value);
    QBUString& operator=(double value);

    int getCompareMode() const { return m_compareMode; }
    void setCompareMode(int mode) { m_compareMode = mode; }

    int compare(const QBUString& other) const;
    int compare(const QBUString& other, int mode) const;

    bool operator==(const QBUString& other) const { return compare(other) == 0; }
    bool operator!=(const QBUString& other) const { return compare(other) != 0; }
    bool operator>(const QBUString& other) const { return compare(other) > 0; }
    bool operator>=(const QBUString& other) const { return compare(other) >= 0; }
    bool operator<(const QBUString& other) const { return compare(other) < 0; }
    bool operator<=(const QBUString& other) const { return compare(other) <= 0; }

    QBUString& append(const QBUString& other);
    QBUString trim() const;
    QBUString substr(unsigned int position, int length) const;
    QBUString wordWrap(unsigned int width) const;

    const wchar_t* c_str() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
    std::wstring& text() { return m_text; }
    std::size_t length() const { return m_text.length(); }
    bool empty() const { return m_text.empty(); }

protected:
    std::wstring m_text;
    int m_compareMode;
};

QBUString operator+(const QBUString& left, const QBUString& right);
QBUString operator+(const QBUString& left, const wchar_t* right);
std::ostream& operator<<(std::ostream& out, const QBUString& text);

// Narrow to wide in the current locale, up to the first NUL. A byte that
// does not convert becomes the character of the same value.
std::wstring narrowToWide(const char* text, std::size_t length);
// Wide to narrow, up to the first NUL; see QBString::fromWide.
std::string wideToNarrow(const wchar_t* text, std::size_t length);
// The same conversions written at the end of "out".
void appendWide(std::wstring& out, const char* text, std::size_t length);
void appendNarrow(std::string& out, const wchar_t* text, std::size_t length);

// The narrow form QBString::fromWide gives of a wide text (up to its first
// NUL), for reading it at once: a short text of ASCII characters is
// narrowed into the object itself, any other one by the locale's
// conversion.
class NarrowText {
public:
    explicit NarrowText(std::wstring_view text);
    NarrowText(const NarrowText&) = delete;
    NarrowText& operator=(const NarrowText&) = delete;
    const char* c_str() const { return m_inPlace ? m_short : m_long.c_str(); }

private:
    char m_short[64];
    std::string m_long;
    bool m_inPlace;
};

#endif
