/*
 * Provides free helper functions that split text into lists, convert numbers, recognise and read
 * marked wide-character files, load libraries and walk a directory by pattern. The splitters share
 * two templates that work on narrow and wide text alike, and wrap each result as a framework
 * string. Restart, user id, terminal, library and directory requests go through
 * qbplatform::processPlatform(), while the two file readers call the system directly. A directory
 * search runs findFirst, then findNext with the same handle and FindData, then findClose.
 */
#include "qbsetup/framework/QBUtility.h"

#include "qbsetup/platform/ProcessPlatform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <fcntl.h>
#include <strings.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pieces between separators, never empty, as strtok finds them; kept
// free of strtok's shared state.
template <typename Text>
std::vector<Text> tokens(const Text& whole, const Text& separators)
{
    std::vector<Text> out;
    // strtok sees C strings, so the text and the separators are both cut at their first NUL. With
    // no separators left, the whole text comes back as one piece.
    typename Text::size_type nul = whole.find(typename Text::value_type(0));
    const Text text = nul == Text::npos ? whole : whole.substr(0, nul);
    typename Text::size_type sepNul = separators.find(typename Text::value_type(0));
    const Text seps = sepNul == Text::npos ? separators : separators.substr(0, sepNul);
    typename Text::size_type pos = 0;
    while (pos < text.length()) {
        // Skips a whole run of separators, so ",a,,b," split at "," gives "a" and "b" without
        // empty pieces.
        pos = text.find_first_not_of(seps, pos);
        if (pos == Text::npos)
            break;
        typename Text::size_type end = text.find_first_of(seps, pos);
        if (end == Text::npos)
            end = text.length();
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Reads items laid end to end with a NUL after each. An empty item ends the list, so "a", NUL,
// "b", NUL, NUL, "c" gives only "a" and "b"; the last item may lack its NUL.
template <typename Text>
std::vector<Text> nulItems(const Text& text)
{
    std::vector<Text> out;
    typename Text::size_type pos = 0;
    while (pos < text.length()) {
        typename Text::size_type end = text.find(typename Text::value_type(0), pos);
        if (end == Text::npos)
            end = text.length();
        if (end == pos)
            break;
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Compares without regard to case and allows one star. A pattern with two stars matches nothing,
// and one without a star must equal the whole name.
bool matchesPattern(const char* name, const char* pattern)
{
    const char* star = std::strchr(pattern, '*');
    if (star == nullptr)
        return strcasecmp(name, pattern) == 0;
    if (std::strchr(star + 1, '*') != nullptr)
        return false;
    const std::size_t prefix = static_cast<std::size_t>(star - pattern);
    const std::size_t suffix = std::strlen(star + 1);
    const std::size_t length = std::strlen(name);
    // Prefix and suffix may not share characters: without this test "ab*ba" would accept "aba",
    // and a very short name would put the suffix start before its first byte.
    if (length < prefix + suffix)
        return false;
    return strncasecmp(name, pattern, prefix) == 0 && strcasecmp(name + length - suffix, star + 1) == 0;
}

void storeTerminated(char (&field)[1024], const char* text)
{
    // The copy stops one byte short of the field, so the zeroed last byte ends the text even when
    // a long one is cut to 1023 bytes.
    std::memset(field, 0, sizeof field);
    std::strncpy(field, text, sizeof field - 1);
}

// The next entry of the directory that matches the stored pattern (the
// given one, when there is one, becomes the stored pattern first).
int findMatch(qbplatform::DirectoryListing& directory, FindData* data, const char* namePattern)
{
    if (namePattern != nullptr)
        storeTerminated(data->pattern, namePattern);
    // The pattern rests in the caller's structure between calls, so its end is set again before it
    // is read as a C string.
    data->pattern[sizeof data->pattern - 1] = '\0';
    std::string name;
    while (directory.next(name)) {
        if (name == "." || name == "..")
            continue;
        if (!matchesPattern(name.c_str(), data->pattern))
            continue;
        storeTerminated(data->name, name.c_str());
        // Examined where it lives, not relative to the working directory.
        qbplatform::EntryStatus status;
        if (directory.examine(name, status)) {
            data->size = static_cast<std::int32_t>(status.size);
            data->accessTime = static_cast<std::int32_t>(status.accessTime);
            data->modifyTime = static_cast<std::int32_t>(status.modifyTime);
            data->changeTime = static_cast<std::int32_t>(status.changeTime);
        } else {
            // An entry that cannot be examined still counts as a match, with zero for its size and
            // times.
            data->size = 0;
            data->accessTime = data->modifyTime = data->changeTime = 0;
        }
        return 0;
    }
    return -1;
}

}  // namespace

bool isUnicodeFile(const QBString& path)
{
    struct stat status;
    // Opening a directory for reading can succeed, so directories are ruled out by their mode
    // first.
    if (::stat(path.c_str(), &status) != 0 || (status.st_mode & 0040000) != 0)
        return false;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    unsigned char mark[2] = {0, 0};
    ssize_t got = ::read(fd, mark, 2);
    ::close(fd);
    // FF FE is the byte order mark of little-endian UTF-16. A file shorter than two bytes fails
    // the count test.
    return got == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
}

QBUString readUnicodeFile(const QBString& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return QBUString();
    std::wstring text;
    // The two mark bytes are dropped unchecked, so the caller is expected to have tested the file
    // with isUnicodeFile.
    std::fgetc(file);
    std::fgetc(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        // Each non-zero byte becomes one character, so 41 00 42 00 reads as "AB".
        if (c != 0)
            text.push_back(static_cast<wchar_t>(c));
    }
    std::fclose(file);
    return QBUString(text);
}

bool isRootUser() { return qbplatform::processPlatform().machine().effectiveUserId() == 0; }

int rebootSystem()
{
    qbplatform::Machine& machine = qbplatform::processPlatform().machine();
    // reboot(2) does not flush file data itself, so unwritten data would be lost if this came
    // after the restart.
    machine.syncFileSystems();
    return machine.reboot(RB_AUTOBOOT);
}

int getTerminalWidth()
{
    unsigned int columns = 0;
    if (!qbplatform::processPlatform().machine().terminalColumns(columns))
        return 80;
    return static_cast<int>(columns);
}

QBString getDefaultLanguage() { return QBString("en"); }

// The pieces are cleared before the text is read, so neither text nor separators may be an element
// of that vector.
void splitText(const QBString& text, const QBString& separators, std::vector<QBString>& pieces)
{
    pieces.clear();
    for (const std::string& piece : tokens(text.str(), separators.str()))
        pieces.push_back(QBString(piece));
}

void splitText(const QBUString& text, const QBUString& separators, std::vector<QBUString>& pieces)
{
    pieces.clear();
    for (const std::wstring& piece : tokens(text.str(), separators.str()))
        pieces.push_back(QBUString(piece));
}

void splitNulList(const QBString& text, std::vector<QBString>& items)
{
    items.clear();
    for (const std::string& item : nulItems(text.str()))
        items.push_back(QBString(item));
}

void splitNulList(const QBUString& text, std::vector<QBUString>& items)
{
    items.clear();
    for (const std::wstring& item : nulItems(text.str()))
        items.push_back(QBUString(item));
}

// Splits at blanks but keeps a double-quoted stretch together, quotes included: x "a b" y gives
// the words x, "a b" and y.
void splitCommandLine(const QBString& text, std::vector<QBString>& words)
{
    // An empty text leaves the caller's words as they were, while a text that starts with a NUL
    // clears them.
    if (text.empty())
        return;
    const std::string::size_type npos = std::string::npos;
    // Taking the copy before the clear lets the text itself be one of the old words.
    std::string copy = text.str();
    std::string::size_type nul = copy.find('\0');
    if (nul != npos)
        copy.resize(nul);
    words.clear();
    std::string::size_type quote = copy.find('"');
    if (quote == npos) {
        splitText(QBString(copy), QBString(" "), words);
        return;
    }
    std::string::size_type start = 0;
    for (;;) {
        std::string::size_type blank = copy.find(' ', start);
        if (blank == npos) {
            words.push_back(QBString(copy.substr(start)));
            return;
        }
        // Here quote is the next opening quote at or after start, so a blank before it ends a
        // plain word.
        if (blank < quote) {
            words.push_back(QBString(copy.substr(start, blank - start)));
            start = blank + 1;
        } else {
            std::string::size_type close = copy.find('"', quote + 1);
            if (close == npos) {
                // A missing closing quote is supplied: all that is left becomes one word with a
                // quote added at its end.
                words.push_back(QBString(copy.substr(start) + "\""));
                return;
            }
            // The quotes close before the next blank, as in k="v" z, so that blank ends the word.
            if (close < blank) {
                words.push_back(QBString(copy.substr(start, blank - start)));
                start = blank + 1;
            } else {
                // The blank lies inside the quotes, so the word runs to the first blank after the
                // closing quote; k="a b"c stays one word.
                std::string::size_type after = copy.find(' ', close + 1);
                if (after == npos) {
                    words.push_back(QBString(copy.substr(start)));
                    return;
                }
                words.push_back(QBString(copy.substr(start, after - start)));
                start = after + 1;
            }
        }
        if (start >= copy.length())
            return;
        std::string::size_type next = copy.find('"', start);
        if (next == npos) {
            // With no quotes left, the plain split handles the rest. It clears its output, hence
            // the separate vector, which is then added to the words already found.
            std::vector<QBString> rest;
            splitText(QBString(copy.substr(start)), QBString(" "), rest);
            words.insert(words.end(), rest.begin(), rest.end());
            return;
        }
        quote = next;
    }
}

// The last parameter is ignored and the output is decimal. A result that does not fit is cut but
// still terminated: 12345 with capacity 4 gives "123".
void intToText(int value, char* buffer, std::size_t capacity, int)
{
    if (buffer != nullptr && capacity > 0)
        std::snprintf(buffer, capacity, "%d", value);
}

// Keeps one digit after the point, so 3.14159 becomes "3.1"; the last parameter is ignored here
// too.
void floatToText(float value, char* buffer, std::size_t capacity, int)
{
    if (buffer != nullptr && capacity > 0)
        std::snprintf(buffer, capacity, "%0.1f", static_cast<double>(value));
}

// Reads leading hex digits and ignores what follows, so "1Fzz" gives 31. The result -1 stands for
// failure but is also what "FFFFFFFF" gives.
int hexToInt(const QBUString& text)
{
    if (text.empty())
        return -1;
    unsigned int value = 0;
    if (std::swscanf(text.c_str(), L"%X", &value) != 1)
        return -1;
    return static_cast<int>(value);
}

int wideToInt(const wchar_t* text)
{
    if (text == nullptr)
        return -1;
    const NarrowText narrow{std::wstring_view(text)};
    // The base is fixed at ten, so "010" gives 10. Reading stops at the first character that is
    // not a digit, and text without a leading number gives 0, unlike null.
    return static_cast<int>(std::strtol(narrow.c_str(), nullptr, 10));
}

void* openLibrary(const QBString& path) { return qbplatform::processPlatform().libraries().load(path.c_str()); }

int closeLibrary(void* library)
{
    if (library == nullptr)
        return -1;
    return qbplatform::processPlatform().libraries().unload(library);
}

void* findSymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return qbplatform::processPlatform().libraries().symbol(library, name);
}

FindHandle findFirst(const char* pathPattern, FindData* data)
{
    if (pathPattern == nullptr || data == nullptr)
        return nullptr;
    const std::string whole(pathPattern);
    std::string directory = ".";
    std::string namePattern = whole;
    std::string::size_type slash = whole.rfind('/');
    if (slash != std::string::npos) {
        directory = whole.substr(0, slash + 1);
        namePattern = whole.substr(slash + 1);
    }
    std::unique_ptr<qbplatform::DirectoryListing> listing = qbplatform::processPlatform().directories().list(directory);
    // The listing is still owned by the smart pointer here, so it is freed when nothing matches.
    if (!listing || findMatch(*listing, data, namePattern.c_str()) != 0)
        return nullptr;
    // Ownership passes to the caller, who must give the handle to findClose exactly once.
    return listing.release();
}

// Continues with the pattern findFirst stored in data, so the same structure must be passed back.
// Gives 0 for a match and -1 when no entries are left.
int findNext(FindHandle handle, FindData* data)
{
    if (handle == nullptr || data == nullptr)
        return -1;
    return findMatch(*handle, data, nullptr);
}

int findClose(FindHandle handle)
{
    // Deleting null does nothing, so the result of a failed findFirst may be passed as well.
    delete handle;
    return 0;
}
