/*
 * Copies the wanted members of a JSON text verbatim into a shorter text, working on offsets and
 * building no parse tree. ownPartOf walks the top level with eachMember and, on meeting
 * "libraries", starts a second walk over that object in the same string. eachMember relies on
 * skipString and skipValue to find where names and values end. Those two report failure as NONE,
 * eachMember turns it into false, and ownPartOf then discards its partial output and returns the
 * input.
 */
#include "sim/storelib/DescriptionText.h"

#include <cstring>

namespace sim {
namespace {

const size_t NONE = std::string::npos;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDelimiter(char c) { return isSpace(c) || c == ',' || c == '}' || c == ']'; }

size_t skipSpace(const std::string& t, size_t i)
{
    while (i < t.size() && isSpace(t[i]))
        ++i;
    return i;
}

// `i` at the opening quote; returns the position after the closing one.
size_t skipString(const std::string& t, size_t i)
{
    const char* const begin = t.data();
    const char* const end = begin + t.size();
    for (const char* p = begin + i + 1; p < end;) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', end - p));
        if (!q)
            return NONE;
        // A quote after an odd number of backslashes is part of the text.
        size_t slashes = 0;
        // An even run of backslashes is made of escaped pairs, so the quote closes the string; an
        // odd run escapes it. The count can stop at p, because the character before p is itself a
        // quote.
        for (const char* b = q; b > p && b[-1] == '\\'; --b)
            ++slashes;
        if (slashes % 2 == 0)
            return q - begin + 1;
        p = q + 1;
    }
    return NONE;
}

// The characters a nested value's walk has to look at.
struct Structural {
    bool table[256] = {};
    Structural()
    {
        for (unsigned char c : {'"', '{', '}', '[', ']'})
            table[c] = true;
    }
};

// Returns the position after the value, or NONE if it is empty or unclosed. Scalars are only
// measured, not validated.
size_t skipValue(const std::string& t, size_t i)
{
    if (i >= t.size())
        return NONE;
    if (t[i] == '"')
        return skipString(t, i);
    if (t[i] == '{' || t[i] == '[') {
        static const Structural structural;
        const char* const begin = t.data();
        const char* const end = begin + t.size();
        // The first character is an opener, so depth is at least 1 before a closer is met. For
        // {"a":[1]} it goes 1, 2, 1, 0 and the result is 9, the length of the text.
        size_t depth = 0;
        for (const char* p = begin + i; p < end; ++p) {
            // A plain char may be negative for bytes from 0x80 up, which would index outside the
            // table.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (!structural.table[c])
                continue;
            if (c == '"') {
                const size_t after = skipString(t, p - begin);
                if (after == NONE)
                    return NONE;
                // Strings are jumped whole so that brackets inside them don't count; the loop's
                // ++p then steps past the closing quote.
                p = begin + after - 1;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (--depth == 0) {
                return p - begin + 1;
            }
        }
        return NONE;
    }
    const size_t start = i;
    while (i < t.size() && !isDelimiter(t[i]))
        ++i;
    return i == start ? NONE : i;
}

struct Member {
    std::string key;     // the name as written, without quotes
    std::string quoted;  // the name as written, with quotes
    size_t value, end;   // the value's text: [value, end)
};

// Walks the members of the object whose '{' is at `i`; calls `take` for
// each. False when the text is not an object of plainly named members.
template <typename Take>
bool eachMember(const std::string& t, size_t i, size_t& after, Take take)
{
    if (i >= t.size() || t[i] != '{')
        return false;
    i = skipSpace(t, i + 1);
    if (i < t.size() && t[i] == '}') {
        after = i + 1;
        return true;
    }
    while (i < t.size()) {
        if (t[i] != '"')
            return false;
        const size_t keyEnd = skipString(t, i);
        if (keyEnd == NONE)
            return false;
        Member m{t.substr(i + 1, keyEnd - i - 2), t.substr(i, keyEnd - i), 0, 0};
        // Names are compared as written, so an escaped spelling of "libraries" or of the library's
        // name would be missed; such text is refused instead.
        if (m.key.find('\\') != NONE)
            return false;
        i = skipSpace(t, keyEnd);
        if (i >= t.size() || t[i] != ':')
            return false;
        m.value = skipSpace(t, i + 1);
        m.end = skipValue(t, m.value);
        if (m.end == NONE)
            return false;
        if (!take(m))
            return false;
        i = skipSpace(t, m.end);
        if (i < t.size() && t[i] == '}') {
            after = i + 1;
            return true;
        }
        if (i >= t.size() || t[i] != ',')
            return false;
        // The loop expects a quote next, so a comma before the closing brace fails the walk.
        i = skipSpace(t, i + 1);
    }
    return false;
}

void appendMember(std::string& out, const std::string& quoted, const std::string& t, size_t from, size_t to)
{
    // The text being built starts as a lone brace, so a size above 1 means a member is already
    // there.
    if (out.size() > 1)
        out += ',';
    out += quoted;
    out += ':';
    out.append(t, from, to - from);
}

}  // namespace

std::string ownPartOf(const std::string& text, const std::string& library)
{
    std::string out = "{";
    size_t after = 0;
    const bool plain = eachMember(text, skipSpace(text, 0), after, [&](const Member& top) {
        // A "libraries" value that is not an object is copied whole. skipValue refuses empty
        // values, so there is a character to look at here.
        if (top.key != "libraries" || text[top.value] != '{') {
            appendMember(out, top.quoted, text, top.value, top.end);
            return true;
        }
        std::string libraries = "{";
        size_t librariesEnd = 0;
        // With library "b", {"v":1,"libraries":{"a":{},"b":{}}} becomes
        // {"v":1,"libraries":{"b":{}}}. If the name is absent, "libraries" stays as an empty
        // object.
        const bool ok = eachMember(text, top.value, librariesEnd, [&](const Member& lib) {
            if (lib.key == library)
                appendMember(libraries, lib.quoted, text, lib.value, lib.end);
            return true;
        });
        libraries += '}';
        if (ok) {
            if (out.size() > 1)
                out += ',';
            out += top.quoted + ":" + libraries;
        }
        return ok;
    });
    // Anything but white space after the closing brace also sends the whole text back.
    if (!plain || skipSpace(text, after) != text.size())
        return text;
    out += '}';
    return out;
}

}  // namespace sim
