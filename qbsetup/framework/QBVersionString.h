// A narrow string that compares as a version: tokens cut at "." and "-",
// the shorter token list filled with "0" tokens, each token pair compared
// after the shorter one is filled with leading zeros, without regard to
// case. An A or X in front is dropped when both sides begin with one.
#ifndef QBSETUP_FRAMEWORK_QBVERSIONSTRING_H
#define QBSETUP_FRAMEWORK_QBVERSIONSTRING_H

#include "qbsetup/framework/QBString.h"

class QBVersionString : public QBString {
public:
    QBVersionString(const QBString& text);
    QBVersionString(const char* text);
    QBVersionString(const QBVersionString& other) = default;
    QBVersionString& operator=(const QBVersionString& other) = default;
    ~QBVersionString() override;

    QBString getPrefix() const { return m_prefix; }
    bool hasAXPrefix() const;

    // 1, 0 or -1.
    int compare(const QBString& other) const;

    bool operator==(const QBString& other) const { return compare(other) == 0; }
    bool operator!=(const QBString& other) const { return compare(other) != 0; }
    bool operator>(const QBString& other) const { return compare(other) > 0; }
    bool operator>=(const QBString& other) const { return compare(other) >= 0; }
    bool operator<(const QBString& other) const { return compare(other) < 0; }
    bool operator<=(const QBString& other) const { return compare(other) <= 0; }
    bool operator==(const QBVersionString& other) const { return compare(other) == 0; }
    bool operator!=(const QBVersionString& other) const { return compare(other) != 0; }
    bool operator>(const QBVersionString& other) const { return compare(other) > 0; }
    bool operator>=(const QBVersionString& other) const { return compare(other) >= 0; }
    bool operator<(const QBVersionString& other) const { return compare(other) < 0; }
    bool operator<=(const QBVersionString& other) const { return compare(other) <= 0; }

    bool isNumeric() const;
    static bool isNumeric(const QBString& text);
    QBUString toWide() const;

    static int compareTokens(const QBString& a, const QBString& b);

private:
    void settle();

    QBString m_prefix;
};

#endif
