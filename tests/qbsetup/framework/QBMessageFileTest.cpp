/*
 * Writes UTF-16 message catalogues to a temporary directory and checks how they are parsed, cached
 * and searched, then how raw files are decoded and how a failed read is reported. A catalogue is a
 * run of blocks: an id line, language sections with their text lines, and a line starting with a
 * dot. getMessage() finds the block by id and fills the arguments into its text. Parsed catalogues
 * stay in a static map keyed by path and language. The module file tests meet the same map,
 * because their exceptions take their texts from "mc.txt" in the current directory.
 */
#include "qbsetup/framework/QBMessageFile.h"

#include "qbsetup/framework/QBException.h"
#include "qbsetup/framework/QBModuleFile.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using testing_support::TempDir;
using testing_support::utf16le;

// The line end is added after the last line too, so the text ends with one. Passing "\n" as the
// end builds a file without carriage returns.
std::wstring crlfLines(const std::vector<std::wstring>& lines, const std::wstring& end = L"\r\n")
{
    std::wstring out;
    for (const std::wstring& line : lines)
        out += line + end;
    return out;
}

// The text lines of a block are joined with nothing between them, and an empty line adds nothing;
// only "%n" produces a line feed. That is why 6002 reads "First linesecond line" and then breaks
// before "third".
const std::vector<std::wstring> kCatalogue = {
    L";comment", L"MessageId=6001", L"Language=en", L"File %1 is missing.", L".",
    L"MessageId=6002", L"Language=en", L"First line", L"", L"second line%nthird %2 and %1", L"."};

// Each test writes its catalogue under a fresh path: the cache lives for
// the whole process and is keyed by the path.
class MessageFileTest : public ::testing::Test {
protected:
    QBString write(const std::wstring& text, bool mark = true)
    {
        // The count runs on through all tests of the process, so file names do not repeat even if
        // two fixtures were given the same directory name.
        static int serial = 0;
        const std::string name = "mc" + std::to_string(++serial) + ".txt";
        return QBString(m_dir.write(name, utf16le(text, mark)));
    }

    TempDir m_dir;
};

TEST_F(MessageFileTest, LooksUpAndFillsIn)
{
    QBMessageFile catalogue(write(crlfLines(kCatalogue)), QBString(""));
    // The second argument is the number of texts that follow. With 0 the placeholders stay in the
    // result, and an unknown id gives an empty text.
    EXPECT_EQ(L"File a.xml is missing.", catalogue.getMessage(6001, 1, L"a.xml").str());
    EXPECT_EQ(L"First linesecond line\nthird y and x", catalogue.getMessage(6002, 2, L"x", L"y").str());
    EXPECT_EQ(L"First linesecond line\nthird %2 and %1", catalogue.getMessage(6002, 0).str());
    EXPECT_EQ(L"", catalogue.getMessage(6003, 0).str());
    // Arguments past the placeholders are left out; "%n" inside one stays.
    EXPECT_EQ(L"File %n is missing.", catalogue.getMessage(6001, 3, L"%n", L"b", L"c").str());
    // An argument holding the next placeholder is taken for it.
    EXPECT_EQ(L"First linesecond line\nthird z and %2", catalogue.getMessage(6002, 2, L"%2", L"z").str());
}

TEST_F(MessageFileTest, SubstitutionRules)
{
    // Arguments are applied in order, each to the first occurrence of its placeholder only. For
    // "%2 %1" with "%2" and "b", the first step gives "%2 %2" and the second "b %2". The search is
    // for plain text, so "%1" is also found inside "%10" and leaves "a0".
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> arguments;
        const wchar_t* expected;
    } cases[] = {
        {L"%1 %1", {L"a"}, L"a %1"},
        {L"%2 %1", {L"%2", L"b"}, L"b %2"},
        {L"%10 %1", {L"a"}, L"a0 %1"},
        {L"none", {L"a", L"b"}, L"none"},
        {L"%1", {}, L"%1"},
    };
    for (const auto& c : cases) {
        std::vector<QBUString> arguments;
        for (const std::wstring& a : c.arguments)
            arguments.push_back(QBUString(a));
        EXPECT_EQ(c.expected, QBMessageFile::substituteArguments(QBUString(c.text), arguments).str());
    }
}

TEST_F(MessageFileTest, CatalogueFormatRules)
{
    // A section counts when its language is the requested one or en, and a later one replaces an
    // earlier one, so the order in the file decides. Between blocks it is the other way round: the
    // first block with an id is kept. A dot line ends a block only if an id line follows or the
    // file is at its end; otherwise the text goes on, as in "ab".
    const struct {
        const char* what;
        std::vector<std::wstring> lines;
        // The language asked for when the catalogue is built, which need not occur in the file.
        const char* language;
        int id;
        const wchar_t* expected;
    } cases[] = {
        {"last block without terminator is dropped",
         {L"MessageId=1", L"Language=en", L"one", L".", L"MessageId=2", L"Language=en", L"two"}, "en", 2, L""},
        {"a comment with a second ; is text",
         {L"MessageId=1", L"Language=en", L"; a; b", L"x", L".", L";end"}, "en", 1, L"; a; bx"},
        {"a text line starting with . ends the text",
         {L"MessageId=1", L"Language=en", L"see", L".ini files are read", L"MessageId=2", L"Language=en", L"b",
          L".", L";end"},
         "en", 1, L"see"},
        {"fr then en, built for fr, yields en",
         {L"MessageId=1", L"Language=fr", L"bonjour", L"Language=en", L"hello", L".", L";end"}, "fr", 1, L"hello"},
        {"en then fr, built for fr, yields fr",
         {L"MessageId=1", L"Language=en", L"hello", L"Language=fr", L"bonjour", L".", L";end"}, "fr", 1, L"bonjour"},
        {"no section in the language or en",
         {L"MessageId=1", L"Language=de", L"hallo", L".", L";end"}, "fr", 1, L""},
        {"the first block with an id wins",
         {L"MessageId=1", L"Language=en", L"first", L".", L"MessageId=1", L"Language=en", L"second", L".", L";e"},
         "en", 1, L"first"},
        {"a terminator not followed by an id keeps the block going",
         {L"MessageId=1", L"Language=en", L"a", L".", L"b", L".", L";end"}, "en", 1, L"ab"},
        {"the next significant line being the last ends the walk",
         {L"MessageId=1", L"Language=en", L"a", L".", L"MessageId=2"}, "en", 1, L"a"},
        {"a stray last line after the final terminator is not used",
         {L"MessageId=1", L"Language=en", L"a", L".", L"stray"}, "en", 1, L"a"},
        {"an id that is not a number reads as 0",
         {L"MessageId=x", L"Language=en", L"zero", L".", L";end"}, "en", 0, L"zero"},
    };
    for (const auto& c : cases) {
        // Each row goes to a file of its own. With a shared path, rows built for the same language
        // would be answered from the cache with the first row's texts.
        QBMessageFile catalogue(write(crlfLines(c.lines)), QBString(c.language));
        EXPECT_EQ(c.expected, catalogue.getMessage(c.id, 0).str()) << c.what;
    }
}

TEST_F(MessageFileTest, BadFilesGiveEmptyCatalogues)
{
    // Line feeds alone: every "." line is one character and is skipped.
    QBMessageFile lf(write(crlfLines(kCatalogue, L"\n")), QBString("en"));
    EXPECT_EQ(L"", lf.getMessage(6001, 0).str());
    // A file that does not exist is no error for the constructor; lookups just find nothing.
    QBMessageFile missing(QBString(m_dir.path("absent.txt")), QBString("en"));
    EXPECT_EQ(L"", missing.getMessage(6001, 0).str());
    // Without the mark the first character is lost, nothing worse.
    QBMessageFile unmarked(write(crlfLines(kCatalogue), false), QBString("en"));
    // The lost character is the ";" of the leading comment line, so no message is touched.
    EXPECT_EQ(L"File a is missing.", unmarked.getMessage(6001, 1, L"a").str());
    // An odd length leaves a dangling byte that becomes a character.
    const QBString odd(m_dir.write("odd.txt", utf16le(crlfLines(kCatalogue)) + "Z"));
    // The extra byte comes after the last terminator, where it cannot change an earlier block.
    QBMessageFile oddFile(odd, QBString("en"));
    EXPECT_EQ(L"File a is missing.", oddFile.getMessage(6001, 1, L"a").str());
}

TEST_F(MessageFileTest, CacheIsKeyedByFileAndLanguage)
{
    const std::string path = m_dir.write("keyed.txt", utf16le(crlfLines(kCatalogue)));
    QBMessageFile first(QBString(path), QBString(""));
    // An empty language stands for en, so this object and the next one have the same key.
    EXPECT_EQ(path + "_en", first.getKey().str());
    // The file is not read again: a change is not seen, an equal key shares
    // the entry.
    m_dir.write("keyed.txt", utf16le(crlfLines({L"MessageId=6001", L"Language=en", L"changed", L".", L";e"})));
    QBMessageFile second(QBString(path), QBString("en"));
    EXPECT_EQ(L"File a is missing.", second.getMessage(6001, 1, L"a").str());
    // The added "/." names the same file with a different path text. The key therefore differs,
    // the file is read again and the changed text appears.
    QBMessageFile other(QBString(m_dir.path(".") + "/keyed.txt"), QBString("en"));
    EXPECT_EQ(L"changed", other.getMessage(6001, 0).str());
}

TEST(ModuleFile, ReadsNarrowAndUnicodeFiles)
{
    TempDir dir;
    // Rows with zero bytes give an explicit length, as the literal would otherwise end at the
    // first one. Some literals are split because a hex escape would take a following A or B as
    // another digit. In a unicode file, zero bytes vanish and other bytes become one character
    // each, so 3A 04 yields two characters. The byte after a line feed is skipped whatever it is:
    // 0A 41 42 00 gives a line feed and B.
    const struct {
        const char* what;
        std::string bytes;
        std::wstring text;
        bool unicode;
    } cases[] = {
        {"empty narrow", "", L"", false},
        {"narrow up to a zero byte", std::string("ab\0cd", 5), L"ab", false},
        {"mark only", "\xFF\xFE", L"", true},
        {"CR LF units", std::string("\xFF\xFE" "A\0\r\0\n\0B\0", 10), L"A\r\nB", true},
        {"a unit above U+00FF", std::string("\xFF\xFE\x3A\x04", 4), std::wstring{0x3A, 0x04}, true},
        {"line feed swallows the next byte", std::string("\xFF\xFE\n\x41" "B\0", 6), L"\nB", true},
        {"big-endian mark is narrow", std::string("\xFE\xFF" "a", 3), std::wstring{0xFE, 0xFF, L'a'}, false},
        {"bytes above 0x7F keep their value", "x\xE9", std::wstring{L'x', 0xE9}, false},
    };
    for (const auto& c : cases) {
        // The same name is rewritten for each row, which works because module files, unlike
        // catalogues, are read anew for each object.
        const std::string path = dir.write("f", c.bytes);
        QBModuleFile file{QBString(path)};
        EXPECT_EQ(c.text, file.getText().str()) << c.what;
        EXPECT_EQ(c.unicode, file.isUnicode()) << c.what;
        EXPECT_EQ(path, file.getName().str());
    }
}

// A file that yields fewer bytes than its examined size: sysfs attributes
// report a whole page and hold a few bytes.
TEST(ModuleFile, AShortNarrowReadGivesNoText)
{
    for (const char* path : {"/sys/devices/system/cpu/online", "/sys/kernel/uevent_seqnum"}) {
        struct stat status;
        std::ifstream in(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A candidate is usable only if it is a regular file holding something, but less than its
        // reported size. Otherwise it could not show a short read. The first usable one decides
        // the test, and with none the test is skipped.
        if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode) || content.empty() ||
            static_cast<off_t>(content.size()) >= status.st_size)
            continue;
        const QBModuleFile file{QBString(path)};
        EXPECT_TRUE(file.getText().empty()) << path;
        EXPECT_FALSE(file.isUnicode()) << path;
        return;
    }
    GTEST_SKIP() << "no file here reads shorter than its size";
}

TEST(ModuleFile, FailuresCarryCatalogueTexts)
{
    TempDir dir;
    // The name matters: the exception texts are looked up in "mc.txt" relative to the current
    // directory, which is why the test changes into this one.
    const std::string catalogue = dir.write("mc.txt", utf16le(crlfLines(
        {L"MessageId=6046", L"Language=en", L"Cannot open %1.", L".", L"MessageId=6047", L"Language=en",
         L"Cannot find %1.", L".", L";end"})));
    dir.write("locked", "x");
    ::chmod(dir.path("locked").c_str(), 0);
    // A socket can be examined but not opened, even by root.
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.path("socket").c_str());
    // Binding creates the socket's file, and that is all the test needs; nothing listens or
    // connects.
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address));
    char previous[4096];
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof previous));
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    // Another test of this process may have cached a missing "mc.txt".
    QBMessageFile::m_mapMsgFile.erase(QBString("mc.txt_en"));
    // What cannot be examined as a regular file gives 6047, and what exists but cannot be opened
    // gives 6046. The directory "." counts as not found; its message ends in two dots, the name
    // and the catalogue's full stop.
    struct Cases {
        const char* path;
        int code;
        const wchar_t* message;
    } cases[] = {{"absent", 6047, L"Cannot find absent."}, {".", 6047, L"Cannot find .."},
                 {"locked", 6046, L"Cannot open locked."}, {"socket", 6046, L"Cannot open socket."}};
    for (const Cases& c : cases) {
        if (std::string(c.path) == "locked" && ::geteuid() == 0)
            continue;  // root opens anything
        try {
            QBModuleFile file{QBString(c.path)};
            // A non-fatal failure, so the remaining rows still run and the test reaches the change
            // back to the previous directory.
            ADD_FAILURE() << c.path << " read";
        } catch (const QBException& e) {
            EXPECT_EQ(c.code, e.getCode()) << c.path;
            EXPECT_EQ(c.message, e.getMessage().str()) << c.path;
        }
    }
    ASSERT_EQ(0, ::chdir(previous));
    ::close(listener);
}

}  // namespace
