// The scanning rules of the XML engine over views of a text, so that a
// query hands out pieces of the text it searched instead of copies. Every
// view a function here returns points into the text it was given: it is
// valid as long as that text is alive and unchanged.
//
// Positions are character indexes into the viewed text; npos means not
// found. QBXMLObject's queries and the element classes' readers are made
// of these steps; their results are byte for byte those of the engine's
// documented scanning steps.
#ifndef QBSETUP_FRAMEWORK_QBXMLSCAN_H
#define QBSETUP_FRAMEWORK_QBXMLSCAN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qbxml {

typedef std::wstring_view TextView;
const std::size_t npos = TextView::npos;

// Searches as the string classes' own, in plain loops: those call out to
// the C library for every character sought, which costs more than the
// short distances between markup characters.
inline std::size_t findChar(TextView text, wchar_t c, std::size_t from)
{
    const wchar_t* const data = text.data();
    const std::size_t length = text.length();
    std::size_t i = from;
    for (; i + 4 <= length; i += 4) {
        if (data[i] == c)
            return i;
        if (data[i + 1] == c)
            return i + 1;
        if (data[i + 2] == c)
            return i + 2;
        if (data[i + 3] == c)
            return i + 3;
    }
    for (; i < length; ++i) {
        if (data[i] == c)
            return i;
    }
    return npos;
}

// Whether the text holds the pattern at "at".
inline bool holdsAt(TextView text, std::size_t at, TextView pattern)
{
    if (at > text.length() || pattern.length() > text.length() - at)
        return false;
    const wchar_t* const data = text.data() + at;
    for (std::size_t i = 0; i < pattern.length(); ++i) {
        if (data[i] != pattern[i])
            return false;
    }
    return true;
}

inline std::size_t findText(TextView text, TextView pattern, std::size_t from)
{
    if (pattern.empty())
        return from <= text.length() ? from : npos;
    for (std::size_t at = findChar(text, pattern[0], from); at != npos; at = findChar(text, pattern[0], at + 1)) {
        if (holdsAt(text, at, pattern))
            return at;
    }
    return npos;
}

// The tag at or after "from" ("<!" opens none): the position of its ">",
// or 0 when there is no further tag; "name" views the tag's name.
std::size_t scanTag(TextView text, std::size_t from, TextView& name, bool& isEndTag);
// The first element name of the text, declarations "<?...>" passed over;
// empty when the text has no "<".
TextView rootName(TextView text);
// The first start tag of the name at or after "from", "<" through ">";
// empty when there is none.
TextView findStartTag(TextView text, TextView name, std::size_t from);
// The first "</name>" at or after "from".
std::size_t findEndTag(TextView text, TextView name, std::size_t from);
// The element (whole) or its content at or after "from", by the literal
// steps; empty when there is none.
TextView elementText(TextView text, TextView name, std::size_t from, bool whole);
// Where the element found at "from" ends by the literal steps.
std::size_t elementEnd(TextView text, TextView name, std::size_t from);
// The ">" of the end tag that closes the first tag at or after "from";
// 0 when the tags run out.
std::size_t findElementClose(TextView text, std::size_t from);

// The attribute's clause within one element's text: from the first place
// the attribute's name stands to just past its closing quote (or where the
// tag ends); empty when the name is not in the text.
TextView attributeClause(TextView element, TextView attribute);
// The clause of an attribute whose name first stands at "at".
TextView clauseAt(TextView element, std::size_t at);
// The value of a clause: after the first quote behind its "=", up to its
// last character.
TextView clauseValue(TextView clause);

// The text up to its first NUL, without leading and trailing blanks, as
// the wide string's trim gives it (the whole view when it starts with NUL).
TextView trimmed(TextView text);

// The positions of every "<" of a text, found in one pass, so that any
// number of element lists over the text or over pieces of it look at those
// positions alone instead of at every character again. With each position
// the two characters after it are kept (NUL past the end), so that most
// marks are passed over without going back to the text.
class TagMarks {
public:
    struct Mark {
        std::size_t position;
        wchar_t next;
        wchar_t afterNext;
    };

    explicit TagMarks(TextView text);
    TagMarks(const TagMarks&) = delete;
    TagMarks& operator=(const TagMarks&) = delete;

private:
    friend class MarkedText;
    TextView m_text;
    std::vector<Mark> m_marks;
};

// A marked text or a piece of one: the text and the positions of its "<".
// A view of both: the marks and the text must outlive it.
class MarkedText {
public:
    MarkedText(const TagMarks& marks);
    // A piece of this text, such as an element of a list over it.
    MarkedText piece(TextView part) const;

    TextView text() const { return m_text; }
    std::size_t markCount() const { return static_cast<std::size_t>(m_last - m_first); }
    // The position of the i-th "<", counted from the start of this text.
    std::size_t mark(std::size_t i) const { return m_first[i].position - m_offset; }
    // The characters after it in the whole marked text, which may lie
    // beyond the end of this piece.
    wchar_t next(std::size_t i) const { return m_first[i].next; }
    wchar_t afterNext(std::size_t i) const { return m_first[i].afterNext; }

private:
    MarkedText(TextView text, const TagMarks::Mark* first, const TagMarks::Mark* last, std::size_t offset);

    TextView m_text;
    const TagMarks::Mark* m_first;
    const TagMarks::Mark* m_last;
    std::size_t m_offset;  // where the text starts in the marked text
};

// The elements of one name in a text, found once, in document order, as
// the element list step gives them; each a view into the text.
class ElementList {
public:
    ElementList(const MarkedText& text, TextView name);
    // For a text looked at once: marks it first.
    ElementList(TextView text, TextView name);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    TextView operator[](std::size_t i) const { return data()[i]; }
    TextView back() const { return data()[m_size - 1]; }
    const TextView* begin() const { return data(); }
    const TextView* end() const { return data() + m_size; }

    // The values the attribute lookup collects over these elements: at
    // most one per element, never an empty one.
    std::vector<TextView> values(TextView attribute) const;
    // The first of them; empty when there is none.
    TextView firstValue(TextView attribute) const;
    // firstValue of each attribute, each element searched once for all the
    // names still without a value (at most kMostAtOnce names a search).
    static const std::size_t kMostAtOnce = 16;
    void firstValues(const TextView* attributes, TextView* values, std::size_t count) const;

private:
    // The first few elements are held in the list itself: most lists are
    // of one element's children, that short, and each would otherwise
    // allocate. Past them all are held in m_more.
    static const std::size_t kHeldInPlace = 4;

    const TextView* data() const { return m_size <= kHeldInPlace ? m_inPlace : m_more.data(); }
    void add(TextView element);

    TextView m_inPlace[kHeldInPlace];
    std::vector<TextView> m_more;
    std::size_t m_size = 0;
};

}  // namespace qbxml

#endif
