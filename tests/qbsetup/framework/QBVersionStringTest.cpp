/*
 * Checks how version texts are ordered, first on a table of cases and then against a slow
 * reference. Both sides are cut into tokens at dots and dashes, missing tokens count as "0", and a
 * leading A or X is dropped when both sides carry one. plainCompare spells these steps out with
 * splitText and compareTokens, and the last test runs it beside the real comparison on random
 * texts. The right side may be a version or a plain string, which differ in trimming and in
 * compare mode, so both kinds are tested.
 */
#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBVersionString.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One row of the table; expected is exactly -1, 0 or 1, not just a sign.
struct VersionCase {
    const char* left;
    const char* right;
    int expected;
};

class VersionCompare : public ::testing::TestWithParam<VersionCase> {};

// Each row also checks that the operators agree with compare, so a change to one alone shows up
// here.
TEST_P(VersionCompare, AgainstVersionString)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(c.expected, QBVersionString(c.left).compare(QBVersionString(c.right))) << c.left << " vs " << c.right;
    EXPECT_EQ(c.expected == 0, QBVersionString(c.left) == QBVersionString(c.right));
    EXPECT_EQ(c.expected < 0, QBVersionString(c.left) < QBVersionString(c.right));
    EXPECT_EQ(c.expected >= 0, QBVersionString(c.left) >= QBVersionString(c.right));
}

// The letter goes only if both sides have one: "A01" against "X02" compares 01 with 02, and "A"
// against "X" compares nothing with nothing, but "A10" against "9" keeps its letter and ranks
// higher. Empty tokens vanish, so "1..2" equals "1.2", and "1" is filled up to match "1.0.0".
INSTANTIATE_TEST_SUITE_P(Rules, VersionCompare, ::testing::Values(
    VersionCase{"1.10", "1.9", 1},
    VersionCase{"1.01", "1.1", 0},
    VersionCase{"1.0", "1", 0},
    VersionCase{"1.0.0", "1-0", 0},
    VersionCase{"1", "1.0.0", 0},
    VersionCase{"", "0", 0},
    VersionCase{"", "1", -1},
    VersionCase{"", "", 0},
    VersionCase{"2.1a", "2.1B", -1},
    VersionCase{"A01", "X02", -1},
    VersionCase{"x05", "a05", 0},
    VersionCase{"A10", "9", 1},
    VersionCase{"1..2", "1.2", 0},
    VersionCase{".1.", "1", 0},
    VersionCase{" 2.1 ", "2.1", 0},
    VersionCase{"10.0", "9.99", 1},
    VersionCase{"1.2.3", "1.2.3.1", -1},
    VersionCase{"A", "X", 0},
    VersionCase{"A", "1", 1}),
    // Versions hold dots, dashes and blanks; the row number names the case.
    [](const ::testing::TestParamInfo<VersionCase>& info) { return "Row" + std::to_string(info.index); });

TEST(VersionString, PlainRightOperandIsUsedUnchanged)
{
    QBVersionString version("1.0");
    // The blank stays in the right side's first token, so the two differ. Made into a version, the
    // same text would be trimmed and compare equal.
    EXPECT_EQ(1, version.compare(QBString(" 1.0")));
    // A plain string of mode 1 matches only an upper-case A or X.
    EXPECT_EQ(0, QBVersionString("A05").compare(QBString("A5")));
    EXPECT_EQ(1, QBVersionString("A05").compare(QBString("a5")));
    QBString insensitive("a5");
    insensitive.setCompareMode(2);
    // In mode 2 the small "a" counts as a prefix as well, both letters are dropped, and 05 equals
    // 5.
    EXPECT_EQ(0, QBVersionString("A05").compare(insensitive));
    EXPECT_TRUE(version == QBString("1"));
    EXPECT_TRUE(version > QBString("0.9"));
}

TEST(VersionString, Construction)
{
    QBVersionString trimmed(" 2.1 ");
    EXPECT_EQ("2.1", trimmed.str());
    EXPECT_EQ("2", trimmed.getPrefix().str());
    EXPECT_EQ(2, trimmed.getCompareMode());
    EXPECT_EQ(2, trimmed.getPrefix().getCompareMode());
    EXPECT_FALSE(trimmed.hasAXPrefix());

    // The prefix is given in upper case while the text keeps the letter as written, which the wide
    // copy below shows.
    QBVersionString lettered(QBString("a05"));
    EXPECT_EQ("A", lettered.getPrefix().str());
    EXPECT_TRUE(lettered.hasAXPrefix());
    EXPECT_TRUE(QBVersionString("x1").hasAXPrefix());
    EXPECT_EQ("", QBVersionString("").getPrefix().str());
    EXPECT_EQ(L"a05", lettered.toWide().str());
    // The wide copy does not take over the version's mode 2.
    EXPECT_EQ(1, lettered.toWide().getCompareMode());

    QBVersionString copy(lettered);
    EXPECT_EQ("A", copy.getPrefix().str());
    // The inherited plain comparison is case-insensitive too.
    EXPECT_TRUE(static_cast<const QBString&>(lettered) == QBString("A05"));
}

TEST(VersionString, TokensAndNumericTexts)
{
    EXPECT_EQ(0, QBVersionString::compareTokens(QBString("01"), QBString("1")));
    // Only the sign of the result is relied on. As plain text "9" would come after "10", so tokens
    // of digits must compare by value.
    EXPECT_LT(QBVersionString::compareTokens(QBString("9"), QBString("10")), 0);
    EXPECT_EQ(0, QBVersionString::compareTokens(QBString("a"), QBString("A")));
    // At most one dot is allowed and no letters; neither the empty text nor a lone dot is refused.
    const struct {
        const char* text;
        bool numeric;
    } cases[] = {{"10.5", true}, {"", true}, {"1.2.3", false}, {"1a", false}, {".", true}, {"12", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.numeric, QBVersionString::isNumeric(QBString(c.text))) << c.text;
        EXPECT_EQ(c.numeric, QBVersionString(c.text).isNumeric()) << c.text;
    }
}

// The comparison as its rule reads: the prefix test, both sides cut into
// token lists, the shorter list filled with "0" tokens, then token against
// token. The comparison walks the tokens in place and must agree on any
// text, NUL characters and bytes above 0x7F included.
int plainCompare(const QBVersionString& left, const QBString& right)
{
    // Copies the bare text, so the compare mode of either side plays no part in the token
    // comparison below.
    QBString leftText(left.str());
    QBString rightText(right.str());
    if (left.hasAXPrefix()) {
        // Taken from the right operand itself, whose compare mode decides whether a small "a" or
        // "x" counts as the prefix.
        const QBString first = right.substr(0, 1);
        if (first == "A" || first == "X") {
            leftText = left.QBString::substr(1, -1).str();
            rightText = right.substr(1, -1).str();
        }
    }
    std::vector<QBString> a;
    std::vector<QBString> b;
    splitText(leftText, QBString(".-"), a);
    splitText(rightText, QBString(".-"), b);
    // At most one of the two loops runs. "1" against "1.0.0" becomes 1, 0, 0 on the left and so
    // compares equal.
    while (a.size() < b.size())
        a.push_back(QBString("0"));
    while (b.size() < a.size())
        b.push_back(QBString("0"));
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The first pair that differs decides, and its result is cut down to 1 or -1 because
        // compareTokens promises no more than a sign.
        const int order = QBVersionString::compareTokens(a[i], b[i]);
        if (order != 0)
            return order > 0 ? 1 : -1;
    }
    return 0;
}

TEST(VersionString, CompareAsTheRuleOnRandomTexts)
{
    const std::vector<std::string> pieces = {"1", "01", "0", "10", "9", "a", "A", "x", "X", "b", ".", "-", " ",
                                             std::string(1, '\0'), "\xE9", "\xC9", "z", "Z", "00"};
    // A fixed seed repeats the same texts on each run, so a failing round can be reproduced.
    std::mt19937 random(808u);
    const auto text = [&] {
        std::string out;
        // Joins zero to six pieces, so empty texts and texts made only of separators turn up as
        // well.
        for (std::size_t i = random() % 7; i > 0; --i)
            out += pieces[random() % pieces.size()];
        return out;
    };
    for (int round = 0; round < 20000; ++round) {
        const QBVersionString left{QBString(text())};
        QBString right(text());
        right.setCompareMode(static_cast<int>(random() % 3));
        ASSERT_EQ(plainCompare(left, right), left.compare(right)) << left.str() << " vs " << right.str();
        // The same right side again as a version, now trimmed and in its own compare mode, must
        // agree with the reference too.
        const QBVersionString version(right);
        ASSERT_EQ(plainCompare(left, version), left.compare(version)) << left.str() << " vs " << version.str();
    }
}

}  // namespace
