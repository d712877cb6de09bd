/*
 * Checks the helper functions for files, lists, numbers, shared libraries and directory search
 * against fixed cases. The file tests write exact bytes through a TempDir, while the machine,
 * library and directory tests set up the fakes held by one process-wide object and then read back
 * what those fakes recorded. Several list cases start from a vector that already holds an item,
 * which shows whether a splitter replaces or keeps old content. Directory searches go through
 * findAll, which opens, walks and closes one listing and hands back the names as a set.
 */
#include "qbsetup/framework/QBUtility.h"

#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sys/reboot.h>
#include <sys/stat.h>

namespace {

using testing_support::TempDir;
using testing_support::utf16le;

// Turns the list into standard strings so that a whole result can be compared, and printed on
// failure, in one EXPECT_EQ.
std::vector<std::string> narrowList(const std::vector<QBString>& list)
{
    std::vector<std::string> out;
    for (const QBString& item : list)
        out.push_back(item.str());
    return out;
}

// The two bytes FF FE at the start decide the answer, and a file holding nothing else already
// counts. One byte is too short, the reversed order FE FF does not count, and a missing file or a
// directory gives false rather than an error.
TEST(UtilityFiles, UnicodeFileTest)
{
    TempDir dir;
    dir.write("marked", "\xFF\xFE");
    dir.write("marked-text", utf16le(L"ab"));
    dir.write("empty", "");
    dir.write("one", "\xFF");
    dir.write("big-endian", "\xFE\xFF\0a");
    EXPECT_TRUE(isUnicodeFile(QBString(dir.path("marked"))));
    EXPECT_TRUE(isUnicodeFile(QBString(dir.path("marked-text"))));
    EXPECT_FALSE(isUnicodeFile(QBString(dir.path("empty"))));
    EXPECT_FALSE(isUnicodeFile(QBString(dir.path("one"))));
    EXPECT_FALSE(isUnicodeFile(QBString(dir.path("big-endian"))));
    EXPECT_FALSE(isUnicodeFile(QBString(dir.path("missing"))));
    EXPECT_FALSE(isUnicodeFile(QBString(dir.path())));
}

TEST(UtilityFiles, UnicodeFileReader)
{
    TempDir dir;
    // Only the mark is left out of the result; the line break inside the text comes back as it
    // was, so the reader does not stop at the first line.
    dir.write("text", utf16le(L"ab\nc"));
    dir.write("mark-only", "\xFF\xFE");
    // An odd length and characters above U+00FF: every non-zero byte counts.
    dir.write("odd", std::string("\xFF\xFE" "A\0\x3A\x04" "B", 7));
    // The explicit lengths here and above are needed because the literals hold NULs, at which a
    // plain C string would end. The FF in the body must come back as U+00FF, neither sign-extended
    // nor taken for a second mark.
    dir.write("high", std::string("\xFF\xFE\xE9\0\xFF\0", 6));
    EXPECT_EQ(L"ab\nc", readUnicodeFile(QBString(dir.path("text"))).str());
    EXPECT_EQ(L"", readUnicodeFile(QBString(dir.path("mark-only"))).str());
    EXPECT_EQ(L"", readUnicodeFile(QBString(dir.path("missing"))).str());
    // After the mark the bytes are 41 00 3A 04 42. The zero is dropped and each other byte becomes
    // a character of its own, so the unit 043A arrives as the two characters 3A and 04.
    EXPECT_EQ((std::wstring{L'A', 0x3A, 0x04, L'B'}), readUnicodeFile(QBString(dir.path("odd"))).str());
    EXPECT_EQ((std::wstring{0xE9, 0xFF}), readUnicodeFile(QBString(dir.path("high"))).str());
    EXPECT_EQ(1, readUnicodeFile(QBString(dir.path("text"))).getCompareMode());
}

TEST(UtilitySystem, MachineCallsGoThroughTheSeam)
{
    qbtest::RecordingMachine& machine = qbtest::processFake().machine();
    machine.euid = 0;
    EXPECT_TRUE(isRootUser());
    machine.euid = 500;
    EXPECT_FALSE(isRootUser());

    // The failing result must reach the caller unchanged, and the disks must have been synced
    // exactly once even though the reboot itself did not succeed.
    machine.rebootResult = -1;
    EXPECT_EQ(-1, rebootSystem());
    EXPECT_EQ(1, machine.syncs);
    EXPECT_EQ(std::vector<int>{RB_AUTOBOOT}, machine.rebootCommands);

    EXPECT_EQ(80, getTerminalWidth());
    machine.terminalWidth = 132;
    EXPECT_EQ(132, getTerminalWidth());
    EXPECT_EQ("en", getDefaultLanguage().str());
}

TEST(UtilityLists, SplitTextTable)
{
    // Runs of separators and separators at either end give no empty pieces, so "1..2-3" yields
    // three pieces and "..." none. With no separators at all the text comes back whole.
    const struct {
        const char* text;
        const char* separators;
        std::vector<std::string> pieces;
    } cases[] = {
        {"1..2-3", ".-", {"1", "2", "3"}},
        {"", ".", {}},
        {"...", ".", {}},
        {".a.", ".", {"a"}},
        {"a b", "", {"a b"}},
        {"a,b;c", ",;", {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        std::vector<QBString> out{QBString("stale")};
        splitText(QBString(c.text), QBString(c.separators), out);
        EXPECT_EQ(c.pieces, narrowList(out)) << c.text;
        // The wide overload gets the same cases and has to cut at the same places.
        std::vector<QBUString> wide{QBUString(L"stale")};
        splitText(QBUString(c.text), QBUString(c.separators), wide);
        // Stops the test on a size mismatch, because the loop below indexes both lists by the size
        // of the wide one.
        ASSERT_EQ(c.pieces.size(), wide.size()) << c.text;
        for (std::size_t i = 0; i < wide.size(); ++i)
            EXPECT_EQ(QBUString(c.pieces[i]).str(), wide[i].str());
    }
    // The text ends at a NUL.
    std::vector<QBString> out;
    splitText(QBString(std::string("a.b\0.c", 6)), QBString("."), out);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), narrowList(out));
}

TEST(UtilityLists, SplitNulList)
{
    std::vector<QBString> items{QBString("stale")};
    // An empty item ends the list: the second of the two NULs after "two" stands for one, so
    // "three" is never reached although the length of 14 includes it.
    splitNulList(QBString(std::string("one\0two\0\0three", 14)), items);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), narrowList(items));
    // Without a closing NUL the length of the text ends the last item. The items of the call
    // before must be gone.
    splitNulList(QBString(std::string("a\0b", 3)), items);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), narrowList(items));
    std::vector<QBUString> wide;
    splitNulList(QBUString(std::wstring(L"x\0y\0", 4)), wide);
    ASSERT_EQ(2u, wide.size());
    EXPECT_EQ(L"y", wide[1].str());
}

TEST(UtilityLists, SplitCommandLineTable)
{
    // Quotes stay part of the word and keep the blanks between them from splitting it; a quote
    // left open is closed at the end of the line. Two blanks in a row give an empty word when a
    // quoted word follows, as in the sixth case, but not in stretches without a later quote, as in
    // the first and seventh.
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"run \"a b\" c", {"run", "\"a b\"", "c"}},
        {"a \"b c", {"a", "\"b c\""}},
        {"\"a b\"", {"\"a b\""}},
        {"x\"a\"y z", {"x\"a\"y", "z"}},
        {"a  \"b\"", {"a", "", "\"b\""}},
        {"\"a\" b  c", {"\"a\"", "b", "c"}},
        {"p \"q r\"s t \"u\"", {"p", "\"q r\"s", "t", "\"u\""}},
        {"a ", {"a"}},
    };
    for (const auto& c : cases) {
        std::vector<QBString> words{QBString("stale")};
        splitCommandLine(QBString(c.line), words);
        EXPECT_EQ(c.words, narrowList(words)) << c.line;
    }
    // An empty line leaves the list as it was, unlike the filled lines above, which replace its
    // content.
    std::vector<QBString> kept{QBString("kept")};
    splitCommandLine(QBString(""), kept);
    EXPECT_EQ(std::vector<std::string>{"kept"}, narrowList(kept));
}

TEST(UtilityNumbers, TextForms)
{
    char buffer[64];
    intToText(5, buffer, 10);
    EXPECT_STREQ("5", buffer);
    // The smallest int is written as a difference because 2147483648 does not fit an int. Its sign
    // must survive, and negating the value to get its digits would overflow.
    intToText(-2147483647 - 1, buffer, 10);
    EXPECT_STREQ("-2147483648", buffer);
    // One decimal is kept, rounded from the stored binary value. 2.55f lies just below 2.55 and
    // gives 2.5, 2.65f lies just above 2.65 and gives 2.7, and -0.25f is an exact tie that goes to
    // the even digit, -0.2.
    const struct {
        float value;
        const char* text;
    } floats[] = {{3.0f, "3.0"}, {2.55f, "2.5"}, {2.65f, "2.7"}, {-0.25f, "-0.2"}};
    for (const auto& c : floats) {
        floatToText(c.value, buffer, 10);
        EXPECT_STREQ(c.text, buffer) << c.value;
    }
    // A value whose text is longer than the buffer is cut, never overrun.
    char small[8];
    // Filled with a non-zero letter so that the terminator found in the last place must have been
    // written by the call. Eight bytes leave room for seven digits of the 31 before the point.
    std::memset(small, 'x', sizeof small);
    floatToText(1e30f, small, 10);
    EXPECT_EQ('\0', small[7]);
    EXPECT_STREQ("1000000", small);
    // A null buffer of size zero must be left alone; the check is simply that both calls return.
    intToText(1, nullptr, 0, 10);
    floatToText(1.0f, nullptr, 0, 10);
}

TEST(UtilityNumbers, ReadingNumbers)
{
    // Reading skips leading blanks, accepts a 0x prefix and stops at the first character that is
    // no hex digit, so "7g" gives 7. Text without a digit gives -1, and as FFFFFFFF gives -1 too,
    // the result alone cannot tell the two apart.
    const struct {
        const wchar_t* text;
        int hex;
    } hexes[] = {{L"000A", 10}, {L"", -1}, {L"FFFFFFFF", -1}, {L"0x1f", 31}, {L" 10", 16}, {L"zz", -1}, {L"7g", 7}};
    for (const auto& c : hexes)
        EXPECT_EQ(c.hex, hexToInt(QBUString(c.text))) << QBString::fromWide(c.text);

    // Here text without digits reads as 0, not as -1 as in hexToInt; -1 is the answer for a null
    // pointer.
    const struct {
        const wchar_t* text;
        int value;
    } decimals[] = {{L"42abc", 42}, {L"-7", -7}, {L"abc", 0}, {L"  +3", 3}, {L"", 0}};
    for (const auto& c : decimals)
        EXPECT_EQ(c.value, wideToInt(c.text)) << QBString::fromWide(c.text);
    EXPECT_EQ(-1, wideToInt(nullptr));
}

TEST(UtilityPort, LibraryCallsRejectNull)
{
    qbtest::FakeLibraries& loader = qbtest::processFake().libraries();
    // The fake library offers strlen and nothing else, which is why strcpy is not found further
    // down.
    loader.installed["libc.so.6"] = {"strlen"};
    EXPECT_EQ(-1, closeLibrary(nullptr));
    EXPECT_EQ(nullptr, findSymbol(nullptr, "x"));
    EXPECT_EQ(nullptr, openLibrary(QBString("/nonexistent/libnothing.so")));
    void* self = openLibrary(QBString("libc.so.6"));
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(nullptr, findSymbol(self, nullptr));
    EXPECT_NE(nullptr, findSymbol(self, "strlen"));
    EXPECT_EQ(nullptr, findSymbol(self, "strcpy"));
    EXPECT_EQ(0, closeLibrary(self));
    // Failed loads are recorded along with the one that worked, while closing a null handle leaves
    // no trace among the unloads.
    EXPECT_EQ((std::vector<std::string>{"/nonexistent/libnothing.so", "libc.so.6"}), loader.loads);
    EXPECT_EQ(std::vector<std::string>{"libc.so.6"}, loader.unloads);
}

// Collects the names that match the pattern, and their records if a map is given. A set is used,
// so the order of the listing does not matter to the callers.
std::set<std::string> findAll(const std::string& pattern, std::map<std::string, FindData>* records = nullptr)
{
    std::set<std::string> names;
    FindData data;
    std::memset(&data, 0, sizeof data);
    FindHandle handle = findFirst(pattern.c_str(), &data);
    // No match means no handle, so there is nothing to walk or close.
    if (handle == nullptr)
        return names;
    // findFirst has already filled the record with the first match, so it has to be stored before
    // findNext overwrites it.
    do {
        names.insert(data.name);
        if (records)
            (*records)[data.name] = data;
    } while (findNext(handle, &data) == 0);
    EXPECT_EQ(0, findClose(handle));
    // Closing must release the listing; one left open would show here for every pattern that
    // matched something.
    EXPECT_EQ(0, qbtest::processFake().directories().openListings);
    return names;
}

TEST(UtilityPort, DirectorySearch)
{
    qbtest::FakeDirectories& directories = qbtest::processFake().directories();
    const std::string base = "/data/";
    // The numbers are the size, the access time and the modify time, all read back from the record
    // below.
    directories.add(base, "a.xml", 5, 1000000, 2000000);
    directories.add(base, "B.XML");
    directories.add(base, "aXc");
    directories.add(base, "abZc");
    EXPECT_EQ((std::set<std::string>{"a.xml", "B.XML"}), findAll(base + "*.XML"));
    EXPECT_EQ((std::set<std::string>{"abZc"}), findAll(base + "ab*c"));
    // Only one star works as a wildcard: "a**c" finds neither aXc nor abZc, though "a*c" would fit
    // both.
    EXPECT_EQ(std::set<std::string>{}, findAll(base + "a**c"));
    EXPECT_EQ((std::set<std::string>{"a.xml", "B.XML", "aXc", "abZc"}), findAll(base + "*"));
    // A pattern without a star must match the whole name, still without regard to case.
    EXPECT_EQ((std::set<std::string>{"aXc"}), findAll(base + "AXC"));
    EXPECT_EQ(std::set<std::string>{}, findAll(base + "nothing*"));
    EXPECT_EQ(std::set<std::string>{}, findAll("/data/missing/*"));
    // The text before and after the star may not share the name's letters.
    directories.add("/short/", "ab");
    // "ab" in front and "b" behind need a name of at least three letters, and this one has two.
    EXPECT_EQ(std::set<std::string>{}, findAll("/short/ab*b"));
    EXPECT_EQ(std::set<std::string>{"ab"}, findAll("/short/a*b"));
    // Without a "/" the search is in the working directory.
    directories.add(".", "here.xml");
    EXPECT_EQ(std::set<std::string>{"here.xml"}, findAll("*.xml"));

    // The record holds what examining the entry told; an entry that cannot
    // be examined reads as zero.
    directories.directories[base].push_back({"gone.xml", false, {}});
    std::map<std::string, FindData> records;
    findAll(base + "*.xml", &records);
    // Checked before the record is read, because operator[] would quietly insert an entry for a
    // name that was never found.
    ASSERT_EQ(1u, records.count("a.xml"));
    EXPECT_EQ(5, records["a.xml"].size);
    EXPECT_EQ(1000000, records["a.xml"].accessTime);
    EXPECT_EQ(2000000, records["a.xml"].modifyTime);
    ASSERT_EQ(1u, records.count("gone.xml"));
    EXPECT_EQ(0, records["gone.xml"].size);
    EXPECT_EQ(0, records["gone.xml"].modifyTime);
}

TEST(UtilityPort, DirectorySearchEdges)
{
    FindData data;
    EXPECT_EQ(nullptr, findFirst(nullptr, &data));
    EXPECT_EQ(nullptr, findFirst("*", nullptr));
    EXPECT_EQ(-1, findNext(nullptr, &data));
    EXPECT_EQ(0, findClose(nullptr));

    // A pattern longer than the record holds is kept terminated.
    qbtest::processFake().directories().add("/data/", "x");
    // The pattern is 6 + 1500 + 1 = 1507 characters long, of which the record keeps 1023 and a
    // terminator. The record is filled with letters first, so that the terminator can only come
    // from findFirst, which writes the pattern even when nothing matches.
    const std::string longPattern = "/data/" + std::string(1500, 'x') + "*";
    std::memset(&data, 'z', sizeof data);
    EXPECT_EQ(nullptr, findFirst(longPattern.c_str(), &data));
    EXPECT_EQ('\0', data.pattern[1023]);
    EXPECT_EQ(1023u, std::strlen(data.pattern));
}

}  // namespace
