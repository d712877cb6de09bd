#include "qbsetup/framework/QBVersionString.h"

#include <algorithm>
#include <cctype>
#include <string_view>

QBVersionString::QBVersionString(const QBString& text) : QBString(text) { settle(); }

QBVersionString::QBVersionString(const char* text) : QBString(text) { settle(); }

QBVersionString::~QBVersionString() {}

void QBVersionString::settle()
{
    m_text = QBString::trim().str();
    m_compareMode = CaseInsensitive;
    m_prefix = QBString::substr(0, 1);
    std::string upper = m_prefix.str();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    m_prefix = upper;
}

bool QBVersionString::hasAXPrefix() const { return m_prefix == "A" || m_prefix == "X"; }

namespace {

typedef std::string_view Piece;

const Piece kSeparators = ".-";

// The text up to its first NUL, as the token split reads it.
Piece upToNul(const std::string& text)
{
    const std::size_t nul = text.find('\0');
    return nul == std::string::npos ? Piece(text) : Piece(text).substr(0, nul);
}

// The tokens of a text one after the other: runs between "." and "-",
// empty runs left out.
class Tokens {
public:
    explicit Tokens(Piece text) : m_text(text), m_at(text.find_first_not_of(kSeparators)) {}
    bool more() const { return m_at != Piece::npos; }
    Piece next()
    {
        const std::size_t end = std::min(m_text.find_first_of(kSeparators, m_at), m_text.length());
        const Piece token = m_text.substr(m_at, end - m_at);
        m_at = m_text.find_first_not_of(kSeparators, end);
        return token;
    }

private:
    Piece m_text;
    std::size_t m_at;
};

int lowered(unsigned char c) { return std::tolower(c); }

// compareTokens for tokens, which hold no NUL: the shorter one filled with
// leading zeros, then compared without regard to case as strcasecmp
// compares.
int compareTokenPieces(Piece a, Piece b)
{
    const std::size_t length = std::max(a.length(), b.length());
    const std::size_t padA = length - a.length();
    const std::size_t padB = length - b.length();
    for (std::size_t i = 0; i < length; ++i) {
        const int left = lowered(i < padA ? '0' : static_cast<unsigned char>(a[i - padA]));
        const int right = lowered(i < padB ? '0' : static_cast<unsigned char>(b[i - padB]));
        if (left != right)
            return left - right;
    }
    return 0;
}

}  // namespace

int QBVersionString::compareTokens(const QBString& a, const QBString& b)
{
    std::string left = a.str();
    std::string right = b.str();
    if (left.length() > right.length())
        right.insert(0, left.length() - right.length(), '0');
    else
        left.insert(0, right.length() - left.length(), '0');
    return QBString(left).compare(QBString(right), CaseInsensitive);
}

// The tokens are walked in place; a side out of tokens goes on with "0"
// tokens, as the shorter list is filled.
int QBVersionString::compare(const QBString& other) const
{
    Piece left = upToNul(m_text);
    Piece right = upToNul(other.str());
    if (hasAXPrefix()) {
        const QBString first = other.substr(0, 1);
        if (first == "A" || first == "X") {
            // Both texts start with that letter, so neither view is empty.
            left.remove_prefix(1);
            right.remove_prefix(1);
        }
    }
    Tokens a(left);
    Tokens b(right);
    while (a.more() || b.more()) {
        const Piece leftToken = a.more() ? a.next() : Piece("0");
        const Piece rightToken = b.more() ? b.next() : Piece("0");
        const int order = compareTokenPieces(leftToken, rightToken);
        if (order > 0)
            return 1;
        if (order < 0)
            return -1;
    }
    return 0;
}

bool QBVersionString::isNumeric() const { return isNumeric(*this); }

bool QBVersionString::isNumeric(const QBString& text)
{
    int dots = 0;
    for (char c : text.str()) {
        if (c == '.') {
            if (++dots > 1)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

QBUString QBVersionString::toWide() const { return QBUString(m_text); }
