/*
 * Turns a catalogue file into a map from message number to text and answers lookups from it. The
 * constructor makes a key of file name and language; only when the shared map lacks that key does
 * it read the file, cut it into one block per message and pick a language section from each.
 * getMessage then works from the key alone, drops the file's line ends, expands "%n" and fills in
 * the arguments last.
 */
#include "qbsetup/framework/QBMessageFile.h"

#include "qbsetup/framework/QBModuleFile.h"
#include "qbsetup/framework/QBUtility.h"

#include <cstdarg>

QBMessageFile::Cache QBMessageFile::m_mapMsgFile;

namespace {

typedef std::wstring Text;
const std::size_t npos = Text::npos;

// Lines are split at the line feed and keep their carriage return, so a blank line has length 1. A
// "." counts as a terminator only with something after it, as in ".\r".
bool isShort(const Text& line) { return line.length() <= 1; }
// The last semicolon must also be the first character: ";a" is a comment, ";a;b" is text.
bool isComment(const Text& line) { return !line.empty() && line.rfind(L';') == 0; }
bool isSignificant(const Text& line) { return !isShort(line) && !isComment(line); }
bool isTerminator(const Text& line) { return isSignificant(line) && line[0] == L'.'; }

}  // namespace

QBMessageFile::QBMessageFile(const QBString& fileName, const QBString& language)
{
    const QBString chosen = language.empty() ? QBString("en") : language;
    m_key = QBString(fileName.str() + "_" + chosen.str());
    if (m_mapMsgFile.find(m_key) != m_mapMsgFile.end())
        return;
    const QBUString text = QBModuleFile::readUnicodeText(fileName);
    // The result is stored even when the file could not be read; the entry is then empty, and
    // later objects with this key do not try the file again.
    m_mapMsgFile[m_key] = parseCatalogue(splitMessageBlocks(text), chosen);
}

QBMessageFile::~QBMessageFile() {}

std::vector<QBUString> QBMessageFile::splitMessageBlocks(const QBUString& text)
{
    std::vector<QBUString> pieces;
    splitText(text, QBUString(L"\n"), pieces);
    std::vector<QBUString> blocks;
    Text block;
    std::size_t i = 0;
    while (i < pieces.size()) {
        const Text& line = pieces[i].str();
        if (!isSignificant(line)) {
            ++i;
            continue;
        }
        if (!isTerminator(line)) {
            block += line;
            ++i;
            continue;
        }
        // A "." ends a language section, and the block only if the next significant line carries
        // "MessageId=". After "Hi", "." and "Language=de" the block goes on, so all languages of
        // one message stay together.
        std::size_t next = i + 1;
        while (next < pieces.size() && !isSignificant(pieces[next].str()))
            ++next;
        // A significant line that is the very last piece starts nothing new: the block is closed
        // and the parse ends, as when no such line follows.
        if (next < pieces.size() && next + 1 < pieces.size()) {
            if (pieces[next].str().find(L"MessageId=") != npos) {
                blocks.push_back(QBUString(block));
                block.clear();
            }
            i = next;
            continue;
        }
        blocks.push_back(QBUString(block));
        return blocks;
    }
    return blocks;
}

QBMessageFile::Catalogue QBMessageFile::parseCatalogue(const std::vector<QBUString>& blocks,
                                                       const QBString& language)
{
    static const Text kId = L"MessageId=";
    static const Text kLanguage = L"Language=";
    Catalogue catalogue;
    for (const QBUString& whole : blocks) {
        const Text& block = whole.str();
        // Searched for anywhere in the block, since heading lines before the first message are
        // gathered into that message's block.
        std::size_t id = block.find(kId);
        if (id == npos)
            continue;
        id += kId.length();
        std::size_t idEnd = block.find(L'\r', id);
        const Text idText = block.substr(id, idEnd == npos ? npos : idEnd - id);
        const int messageId = wideToInt(idText.c_str());

        // Tells a section that was found but is empty from no matching section; only the latter
        // leaves the id out of the catalogue.
        bool counted = false;
        Text chosen;
        std::size_t marker = block.find(kLanguage);
        while (marker != npos) {
            const std::size_t nameStart = marker + kLanguage.length();
            const std::size_t cr = block.find(L'\r', nameStart);
            if (cr == npos)
                break;
            const QBString name = QBString::fromWide(block.substr(nameStart, cr - nameStart).c_str());
            const std::size_t next = block.find(kLanguage, cr + 1);
            // Each match overwrites the one before. For "de", a block with "en" and then "de"
            // first takes the English text and then the German one; without a "de" section the
            // English text remains. The order of sections in the file therefore matters.
            if (name.compare(language, QBString::CaseSensitive) == 0 || name.compare(QBString("en"), QBString::CaseSensitive) == 0) {
                counted = true;
                chosen = block.substr(cr + 1, next == npos ? npos : next - cr - 1);
            }
            marker = next;
        }
        // The first block with a given id wins; later duplicates are ignored.
        if (counted && catalogue.find(messageId) == catalogue.end())
            catalogue[messageId] = QBUString(chosen);
    }
    return catalogue;
}

QBUString QBMessageFile::substituteArguments(const QBUString& text, const std::vector<QBUString>& arguments)
{
    Text out = text.str();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Text placeholder = L"%" + std::to_wstring(i + 1);
        // One occurrence is replaced per argument: "%1 %2 %1" with "a" and "b" becomes "a b %1".
        std::size_t at = out.find(placeholder);
        if (at != npos)
            out.replace(at, placeholder.length(), arguments[i].str());
    }
    return QBUString(out);
}

QBUString QBMessageFile::getMessage(int id, int count, ...) const
{
    std::vector<QBUString> arguments;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i) {
        // Exactly "count" pointers are fetched, so the caller must pass that many wide texts. A
        // null one becomes an empty text and keeps its place, which leaves the numbering of the
        // others intact.
        const wchar_t* argument = va_arg(list, const wchar_t*);
        arguments.push_back(QBUString(argument ? argument : L""));
    }
    va_end(list);
    return getMessage(id, arguments);
}

QBUString QBMessageFile::getMessage(int id, const std::vector<QBUString>& arguments) const
{
    Cache::const_iterator entry = m_mapMsgFile.find(m_key);
    if (entry == m_mapMsgFile.end())
        return QBUString();
    Catalogue::const_iterator message = entry->second.find(id);
    if (message == entry->second.end())
        return QBUString();
    Text text;
    text.reserve(message->second.length());
    // Source lines are joined here without a separator; a line break in the result comes from
    // "%n".
    for (wchar_t c : message->second.str()) {
        if (c != L'\r')
            text += c;
    }
    // No replacement can form a new "%n", so one pass is the repeated search.
    Text lines;
    lines.reserve(text.length());
    for (std::size_t i = 0; i < text.length(); ++i) {
        if (text[i] == L'%' && i + 1 < text.length() && text[i + 1] == L'n') {
            lines += L'\n';
            ++i;
        } else {
            lines += text[i];
        }
    }
    // Arguments go in after "%n" is expanded, so a path that contains "%n" is shown as it is.
    return substituteArguments(QBUString(lines), arguments);
}
