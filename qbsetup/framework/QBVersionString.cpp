#include "qbsetup/framework/QBVersionString.h"

#include "qbsetup/framework/QBUtility.h"

#include <cctype>
#include <vector>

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

int QBVersionString::compare(const QBString& other) const
{
    QBString leftText(m_text);
    QBString rightText(other.str());
    if (hasAXPrefix()) {
        QBString first = other.substr(0, 1);
        if (first == "A" || first == "X") {
            leftText = QBString::substr(1, -1).str();
            rightText = other.substr(1, -1).str();
        }
    }
    std::vector<QBString> left;
    std::vector<QBString> right;
    splitText(leftText, QBString(".-"), left);
    splitText(rightText, QBString(".-"), right);
    while (left.size() < right.size())
        left.push_back(QBString("0"));
    while (right.size() < left.size())
        right.push_back(QBString("0"));
    for (std::size_t i = 0; i < left.size(); ++i) {
        int order = compareTokens(left[i], right[i]);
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
