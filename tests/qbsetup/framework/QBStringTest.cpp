/*
 * Checks the narrow and the wide string class, largely with the same cases for both. A string
 * carries a compare mode beside its text: 1 is the default and 2 ignores case. Many checks follow
 * which operations pass the mode on and which fall back to 1. The stored text may contain a NUL,
 * which str() returns, but comparing, trimming and streaming stop at the first one.
 */
#include "qbsetup/framework/QBString.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

TEST(QBStringCompare, LeftOperandModeDecides)
{
    QBString upper("Abc");
    QBString lower("abc");
    EXPECT_FALSE(upper == lower);
    // Only the mode of the left operand counts, so the same two strings are equal one way round
    // and unequal the other. A literal on the left has no mode and compares case-sensitively.
    upper.setCompareMode(2);
    EXPECT_TRUE(upper == lower);
    EXPECT_FALSE(lower == upper);
    // A mode passed to compare() overrides the stored one, which is still 1 here.
    EXPECT_EQ(0, lower.compare(upper, 2));

    QBString mixed("ABC");
    mixed.setCompareMode(2);
    EXPECT_FALSE("abc" == mixed);
    EXPECT_TRUE(mixed == "abc");

    // Any mode but 2 compares case-sensitively.
    mixed.setCompareMode(7);
    EXPECT_FALSE(mixed == "abc");
}

TEST(QBStringCompare, NulEndsTheComparedText)
{
    // The explicit length keeps the NUL and "cd" in the string; equality then sees only "ab".
    QBString withNul(std::string("ab\0cd", 5));
    EXPECT_TRUE(withNul == QBString("ab"));
    QBUString wide(std::wstring(L"ab\0cd", 5));
    EXPECT_TRUE(wide == QBUString(L"ab"));
    QBUString upper(L"ABC");
    upper.setCompareMode(2);
    EXPECT_TRUE(upper == QBUString(L"abc"));
    EXPECT_LT(QBUString(L"abc").compare(QBUString(L"abd")), 0);
}

TEST(QBStringModes, CopiesAssignmentsAndConcatenation)
{
    QBString two("x");
    two.setCompareMode(2);
    EXPECT_EQ(2, QBString(two).getCompareMode());
    // Assigning plain text keeps the mode of the target, whereas assigning another string object
    // takes over the mode of the source. Concatenation gives mode 1 even when both operands have
    // 2.
    two = "other";
    EXPECT_EQ(2, two.getCompareMode());
    QBString alsoTwo("y");
    alsoTwo.setCompareMode(2);
    EXPECT_EQ(1, (two + alsoTwo).getCompareMode());
    QBString one("z");
    one = two;
    EXPECT_EQ(2, one.getCompareMode());
    one = one;
    EXPECT_EQ("other", one.str());

    QBUString wide(L"w");
    wide.setCompareMode(2);
    wide = "narrow";
    EXPECT_EQ(2, wide.getCompareMode());
    EXPECT_EQ(L"narrow", wide.str());
    // The cast selects the narrow overload. A null pointer empties the string.
    wide = static_cast<const char*>(nullptr);
    EXPECT_TRUE(wide.empty());

    // Moving carries text and mode like a copy does.
    QBUString source(L"moved");
    source.setCompareMode(2);
    QBUString moved(std::move(source));
    EXPECT_EQ(L"moved", moved.str());
    EXPECT_EQ(2, moved.getCompareMode());
    QBString narrowSource("n");
    narrowSource.setCompareMode(2);
    QBString target;
    target = std::move(narrowSource);
    EXPECT_EQ("n", target.str());
    EXPECT_EQ(2, target.getCompareMode());
}

TEST(QBStringModes, ConcatenationStopsLeftAtNul)
{
    QBString left(std::string("ab\0zz", 5));
    // The left operand is cut at its NUL, but the right one is copied whole, so the second result
    // has five characters. In a chain, a NUL brought in from the right cuts the text at the next
    // step, when the result becomes the left operand.
    EXPECT_EQ(std::string("abcd"), (left + "cd").str());
    QBString right(std::string("c\0d", 3));
    EXPECT_EQ(std::string("abc\0d", 5), (QBString("ab") + right).str());
    QBUString wideLeft(std::wstring(L"x\0y", 3));
    EXPECT_EQ(L"xz", (wideLeft + L"z").str());
}

struct NumberCase {
    const char* what;
    std::string narrow;
    std::wstring wide;
};

TEST(QBStringNumbers, FixedFormats)
{
    // Integers are written in upper-case hexadecimal with at least four digits: 10 gives 000A, and
    // -1 fills all eight digits of its 32 bits. Floating-point values get six decimals and no
    // exponent, so 1e30 takes 38 characters, a length the formatting has to make room for.
    const NumberCase cases[] = {
        {"int 10", QBString(10).str(), QBUString(10).str()},
        {"int -1", QBString(-1).str(), QBUString(-1).str()},
        {"second int 255", QBString(255u).str(), QBUString(255L).str()},
        {"float 2.5", QBString(2.5f).str(), QBUString(2.5f).str()},
        {"double 1e30 has all its digits", QBString(1e30).str(), QBUString(1e30).str()},
    };
    const NumberCase expected[] = {
        {"", "000A", L"000A"},
        {"", "FFFFFFFF", L"FFFFFFFF"},
        {"", "00FF", L"00FF"},
        {"", "2.500000", L"2.500000"},
        {"", "1000000000000000019884624838656.000000", L"1000000000000000019884624838656.000000"},
    };
    // The two arrays are matched by position, so a new row has to be added to both at the same
    // place.
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(expected[i].narrow, cases[i].narrow) << cases[i].what;
        EXPECT_EQ(expected[i].wide, cases[i].wide) << cases[i].what;
    }
    EXPECT_EQ(L"0007", QBUString(7, true).str());
    // With the flag the sign is written in front of four digits. Without it, -7 would come out as
    // FFFFFFF9.
    EXPECT_EQ(L"-0007", QBUString(-7, true).str());
    EXPECT_EQ(1, QBUString(7, true).getCompareMode());

    QBString assigned("keep");
    assigned.setCompareMode(2);
    // Assigning a number formats it as the constructor does, 26 giving 001A, and keeps the mode of
    // the target.
    assigned = 26;
    EXPECT_EQ("001A", assigned.str());
    EXPECT_EQ(2, assigned.getCompareMode());
    QBUString wide;
    wide = 0.5;
    EXPECT_EQ(L"0.500000", wide.str());
    wide = 4096L;
    EXPECT_EQ(L"1000", wide.str());
}

TEST(QBStringTrim, BlanksOnly)
{
    // Only spaces are removed. A tab or line feed stays, and it also shields spaces behind it: in
    // "\ta " just the trailing space goes.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b  ", "a b"}, {"\ta ", "\ta"}, {"   ", ""}, {"a\n", "a\n"}, {"x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, QBString(c.in).trim().str()) << '"' << c.in << '"';
        EXPECT_EQ(QBUString(c.out).str(), QBUString(c.in).trim().str()) << '"' << c.in << '"';
    }
    QBString empty;
    empty.setCompareMode(2);
    // An empty string comes back with its own mode, while trimming a string with text gives a
    // result of mode 1.
    EXPECT_EQ(2, empty.trim().getCompareMode());
    QBString blanks(" a ");
    blanks.setCompareMode(2);
    EXPECT_EQ(1, blanks.trim().getCompareMode());
    QBUString emptyWide;
    emptyWide.setCompareMode(2);
    EXPECT_EQ(2, emptyWide.trim().getCompareMode());
    QBUString blanksWide(L" a ");
    blanksWide.setCompareMode(2);
    EXPECT_EQ(1, blanksWide.trim().getCompareMode());
    // Only the text before a NUL takes part.
    EXPECT_EQ("ab", QBString(std::string(" ab \0 cd ", 9)).trim().str());
}

TEST(QBStringSubstr, PositionsAndModes)
{
    QBString text("abcdef");
    text.setCompareMode(2);
    EXPECT_EQ("cd", text.substr(2, 2).str());
    // A count of -1 means up to the end, and a count that is too large is cut to what is left.
    EXPECT_EQ("cdef", text.substr(2, -1).str());
    EXPECT_EQ("ef", text.substr(4, 100).str());
    // A position equal to the length is still valid and gives an empty text; one further throws.
    EXPECT_EQ("", text.substr(6, 1).str());
    // The largest unsigned position is an exception to the range check: it gives an empty string,
    // with the mode kept, instead of throwing.
    QBString none = text.substr(static_cast<unsigned int>(-1), 3);
    EXPECT_EQ("", none.str());
    EXPECT_EQ(2, none.getCompareMode());
    EXPECT_EQ(2, text.substr(1, 1).getCompareMode());
    EXPECT_THROW(text.substr(7, 1), std::out_of_range);
    EXPECT_THROW(QBUString(L"ab").substr(3, 1), std::out_of_range);
    EXPECT_EQ(L"b", QBUString(L"ab").substr(1, -1).str());
}

TEST(QBStringWordWrap, Table)
{
    // Breaks replace a blank, and words are not split, so a word longer than the width stays
    // whole. A line may fill the width exactly: "hello world" has 11 characters and stays on one
    // line at 11 but breaks at 10. With two blanks in a row only the second is replaced, which
    // leaves "x " before the break. Width 0 breaks at each blank.
    const struct {
        const char* in;
        unsigned int width;
        const char* out;
    } cases[] = {
        {"the quick brown fox jumps over the lazy dog", 10, "the quick\nbrown fox\njumps over\nthe lazy\ndog"},
        {"ab\ncd ef gh ij", 4, "ab\ncd ef\ngh\nij"},
        {"hello world", 11, "hello world"},
        {"hello world", 10, "hello\nworld"},
        {"hello world", 6, "hello\nworld"},
        {"hello world", 5, "hello\nworld"},
        {"a b c d", 0, "a\nb\nc\nd"},
        {"abcdefghijklmnop", 3, "abcdefghijklmnop"},
        {"a verylongwordhere b", 4, "a\nverylongwordhere b"},
        {"x  y", 1, "x \ny"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.out, QBString(c.in).wordWrap(c.width).str()) << c.in << " @" << c.width;
        EXPECT_EQ(QBUString(c.out).str(), QBUString(c.in).wordWrap(c.width).str()) << c.in << " @" << c.width;
    }
    QBString two("a b c");
    two.setCompareMode(2);
    EXPECT_EQ(2, two.wordWrap(1).getCompareMode());
}

TEST(QBStringConversion, BytesAboveAsciiKeepTheirValue)
{
    // The C locale converts only 0..127; the rest must neither vanish nor
    // overrun anything.
    const std::string bytes("a\xE9\x80\xFFz");
    // Each byte becomes the character of the same number, so the length stays 5 and the way back
    // restores the same bytes.
    QBUString wide(bytes);
    ASSERT_EQ(5u, wide.length());
    EXPECT_EQ(L'a', wide.str()[0]);
    EXPECT_EQ(wchar_t(0xE9), wide.str()[1]);
    EXPECT_EQ(wchar_t(0x80), wide.str()[2]);
    EXPECT_EQ(wchar_t(0xFF), wide.str()[3]);
    EXPECT_EQ(bytes, QBString::fromWide(wide.c_str()).str());

    // Characters above 0xFF have no single-byte value and turn into one "?" each.
    const wchar_t beyond[] = {L'a', wchar_t(0x43A), wchar_t(0x1F600), L'b', 0};
    EXPECT_EQ("a??b", QBString::fromWide(beyond).str());
    EXPECT_EQ("", QBString::fromWide(nullptr).str());
    EXPECT_EQ("", QBString::fromWide(L"").str());
    // A narrow NUL ends the wide result.
    EXPECT_EQ(L"ab", QBUString(std::string("ab\0cd", 5)).str());
}

TEST(QBStringConversion, ToWideBufferRespectsCapacity)
{
    QBString text("abc");
    wchar_t buffer[8];
    EXPECT_EQ(nullptr, text.toWideBuffer(nullptr, 8));
    // The capacity counts the terminator, so "abc" needs 4. A buffer that is too small is refused
    // with null rather than given shortened text.
    EXPECT_EQ(nullptr, text.toWideBuffer(buffer, 3));
    ASSERT_EQ(buffer, text.toWideBuffer(buffer, 4));
    EXPECT_STREQ(L"abc", buffer);
}

TEST(QBStringStream, WritesUpToNul)
{
    std::ostringstream out;
    // Wide text goes to the narrow stream one byte per character, so 0xE9 arrives as that single
    // byte.
    out << QBString(std::string("ab\0c", 4)) << '|' << QBUString(L"w\xE9");
    EXPECT_EQ("ab|w\xE9", out.str());
}

}  // namespace
