#include "qbsetup/framework/QBXMLScan.h"

#include <algorithm>
#include <cstdint>

namespace qbxml {

namespace {

bool isNameEnd(wchar_t c) { return c == L' ' || c == L'>' || c == L'/'; }

// First blank, ">" or "/" at or after "from"; the end of the text when
// there is none.
std::size_t nameEnd(TextView text, std::size_t from)
{
    for (std::size_t i = from; i < text.length(); ++i) {
        if (isNameEnd(text[i]))
            return i;
    }
    return text.length();
}

bool isEmptyElementTag(TextView tag) { return tag.length() >= 2 && tag[tag.length() - 2] == L'/'; }

std::size_t endTagLength(TextView name) { return name.length() + 3; }

// Whether "<name" stands at "at", and whether "</name>" does.
bool isNeedle(TextView text, std::size_t at, TextView name) { return holdsAt(text, at + 1, name); }

bool isEndTag(TextView text, std::size_t at, TextView name)
{
    const std::size_t close = at + 2 + name.length();
    return at + 1 < text.length() && text[at + 1] == L'/' && close < text.length() && text[close] == L'>' &&
           holdsAt(text, at + 2, name);
}

// The characters that end a start tag's name: a blank, ">", "/" or NUL.
bool endsStartTagName(wchar_t c) { return c == L' ' || c == L'>' || c == L'/' || c == L'\0'; }

// Whether the "<name" at "at" opens a start tag of the name.
bool opensStartTag(TextView text, std::size_t at, TextView name)
{
    const std::size_t after = at + 1 + name.length();
    return after < text.length() && endsStartTagName(text[after]);
}

// The first "<name" at or after "from".
std::size_t findNeedle(TextView text, TextView name, std::size_t from)
{
    for (std::size_t at = findChar(text, L'<', from); at != npos; at = findChar(text, L'<', at + 1)) {
        if (isNeedle(text, at, name))
            return at;
    }
    return npos;
}

// The tables an index is made of. One set per thread is lent out and kept
// with its capacity, so that the many short lists of reading an element
// allocate nothing; an index made while the set is lent gets its own.
struct IndexTables {
    std::vector<std::size_t> needles;
    std::vector<std::size_t> closes;
    std::vector<std::size_t> chain;
    std::vector<std::size_t> endTags;
};

class LentTables {
public:
    LentTables() : m_tables(s_free != nullptr ? s_free : &m_own)
    {
        if (m_tables == s_free)
            s_free = nullptr;
        m_tables->needles.clear();
        m_tables->closes.clear();
        m_tables->chain.clear();
        m_tables->endTags.clear();
    }
    ~LentTables()
    {
        if (m_tables != &m_own)
            s_free = m_tables;
    }
    LentTables(const LentTables&) = delete;
    LentTables& operator=(const LentTables&) = delete;
    IndexTables& operator*() const { return *m_tables; }

private:
    static thread_local IndexTables s_kept;
    static thread_local IndexTables* s_free;
    IndexTables m_own;
    IndexTables* m_tables;
};

thread_local IndexTables LentTables::s_kept;
thread_local IndexTables* LentTables::s_free = &LentTables::s_kept;

// The element list exactly as the scanning steps give it, without their
// rescans: the start tags of the name, the first ">" after each and the end
// tags are indexed once, and the search for a start tag from a position
// follows each needle's chain only once. The steps themselves search from
// the position every time, which costs the distance to the next element for
// every stray end tag before it.
//
// Only for names that end at the first blank, ">", "/" or NUL after them and
// do not start with "?": then a needle "<name" starts a start tag of the
// name exactly when the character after it is one of those.
class ElementIndex {
public:
    static bool handles(TextView name)
    {
        if (name.empty() || name[0] == L'?')
            return false;
        return std::none_of(name.begin(), name.end(), endsStartTagName);
    }

    // The name has no "/", so no "<" starts both a needle and an end tag.
    ElementIndex(const MarkedText& marked, TextView name)
        : m_text(marked.text()),
          m_name(name),
          m_needles((*m_tables).needles),
          m_closes((*m_tables).closes),
          m_chain((*m_tables).chain),
          m_endTags((*m_tables).endTags)
    {
        const TextView text = m_text;
        for (std::size_t i = 0; i < marked.markCount(); ++i) {
            const std::size_t at = marked.mark(i);
            if (marked.next(i) == name[0]) {
                if (isNeedle(text, at, name))
                    m_needles.push_back(at);
            } else if (marked.next(i) == L'/' && marked.afterNext(i) == name[0] && isEndTag(text, at, name)) {
                m_endTags.push_back(at);
            }
        }
        std::size_t gt = npos;
        m_closes.reserve(m_needles.size());
        for (std::size_t at : m_needles) {
            if (gt == npos ? m_closes.empty() : gt < at + 1)
                gt = findChar(text, L'>', at + 1);
            m_closes.push_back(gt);
        }
        m_chain.assign(m_needles.size(), kUnknown);
    }

    // The whole element text at "from"; false when there is none.
    bool elementAt(std::size_t from, TextView& element)
    {
        const std::size_t tag = startTag(from);
        if (tag == kNone)
            return false;
        const std::size_t tagLength = m_closes[tag] - m_needles[tag] + 1;
        if (isEmptyElement(tag)) {
            element = m_text.substr(m_needles[tag], tagLength);
            return true;
        }
        const std::size_t start = firstOccurrence(tag, from);
        const std::size_t end = firstEndTag(start);
        if (end == npos)
            return false;
        element = m_text.substr(start, end + endTagLength(m_name) - start);
        return true;
    }

    // Where the element found at "from" ends, as the steps count it.
    std::size_t elementEnd(std::size_t from)
    {
        const std::size_t tag = startTag(from);
        if (tag == kNone)
            return npos;
        if (isEmptyElement(tag))
            return firstOccurrence(tag, from) + (m_closes[tag] - m_needles[tag] + 1);
        const std::size_t end = firstEndTag(from);
        return end == npos ? npos : end + endTagLength(m_name);
    }

private:
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-2);
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::size_t firstNeedle(std::size_t from) const
    {
        return static_cast<std::size_t>(std::lower_bound(m_needles.begin(), m_needles.end(), from) -
                                        m_needles.begin());
    }

    std::size_t firstEndTag(std::size_t from) const
    {
        auto it = std::lower_bound(m_endTags.begin(), m_endTags.end(), from);
        return it == m_endTags.end() ? npos : *it;
    }

    bool matches(std::size_t i) const { return opensStartTag(m_text, m_needles[i], m_name); }

    bool isEmptyElement(std::size_t i) const { return m_text[m_closes[i] - 1] == L'/'; }

    // The needle whose start tag the search from "from" finds, or kNone.
    // Every needle the search passes over leads to the same answer, which
    // is noted for it on a second walk.
    std::size_t startTag(std::size_t from)
    {
        const std::size_t first = firstNeedle(from);
        std::size_t result = kNone;
        std::size_t end = m_needles.size();
        for (std::size_t i = first; i < m_needles.size(); i = firstNeedle(m_closes[i] + 1)) {
            if (m_chain[i] != kUnknown) {
                result = m_chain[i];
                end = i;
                break;
            }
            if (m_closes[i] == npos) {
                end = i + 1;
                break;  // a tag that never closes: no further tag
            }
            if (matches(i)) {
                result = i;
                end = i + 1;
                break;
            }
        }
        for (std::size_t i = first; i < end && i < m_needles.size(); i = firstNeedle(m_closes[i] + 1)) {
            m_chain[i] = result;
            if (m_closes[i] == npos)
                break;
        }
        return result;
    }

    // The first place at or after "from" where the start tag's text occurs;
    // at the latest the tag itself. Positions only grow within one list, so
    // the last answer for the same tag is reused while it still lies ahead.
    std::size_t firstOccurrence(std::size_t tag, std::size_t from)
    {
        if (tag == m_lastTag && from >= m_lastFrom && m_lastOccurrence >= from)
            return m_lastOccurrence;
        const std::size_t length = m_closes[tag] - m_needles[tag] + 1;
        const TextView tagText = m_text.substr(m_needles[tag], length);
        std::size_t found = m_needles[tag];
        for (std::size_t i = firstNeedle(from); i < tag; ++i) {
            if (m_text.compare(m_needles[i], length, tagText) == 0) {
                found = m_needles[i];
                break;
            }
        }
        m_lastTag = tag;
        m_lastFrom = from;
        m_lastOccurrence = found;
        return found;
    }

    const LentTables m_tables;
    const TextView m_text;
    const TextView m_name;
    std::vector<std::size_t>& m_needles;
    std::vector<std::size_t>& m_closes;
    std::vector<std::size_t>& m_chain;
    std::vector<std::size_t>& m_endTags;
    std::size_t m_lastTag = kNone;
    std::size_t m_lastFrom = 0;
    std::size_t m_lastOccurrence = 0;
};

}  // namespace

TextView trimmed(TextView text)
{
    const std::size_t nul = text.find(L'\0');
    const TextView head = nul == npos ? text : text.substr(0, nul);
    if (head.empty())
        return text;
    const std::size_t first = head.find_first_not_of(L' ');
    if (first == npos)
        return TextView();
    const std::size_t last = head.find_last_not_of(L' ');
    return head.substr(first, last - first + 1);
}

std::size_t scanTag(TextView text, std::size_t from, TextView& name, bool& isEndTag)
{
    name = TextView();
    isEndTag = false;
    std::size_t open = findChar(text, L'<', from);
    while (open != npos && open + 1 < text.length() && text[open + 1] == L'!')
        open = findChar(text, L'<', open + 1);
    if (open == npos)
        return 0;
    std::size_t start = open + 1;
    if (start < text.length() && text[start] == L'/') {
        isEndTag = true;
        ++start;
    }
    const std::size_t end = nameEnd(text, start);
    if (end >= text.length())
        return 0;  // the text ends inside the name: no further tag
    const std::size_t close = findChar(text, L'>', end);
    if (close == npos)
        return 0;  // a tag that never closes: no further tag
    name = text.substr(start, end - start);
    return close;
}

TextView rootName(TextView text)
{
    std::size_t open = findChar(text, L'<', 0);
    while (open != npos) {
        const std::size_t end = nameEnd(text, open + 1);
        const TextView name = trimmed(text.substr(open + 1, end - open - 1));
        if (name.empty() || name[0] != L'?')
            return name;
        open = end < text.length() ? findChar(text, L'<', end) : npos;
    }
    return TextView();
}

TextView findStartTag(TextView text, TextView name, std::size_t from)
{
    std::size_t open = findNeedle(text, name, from);
    while (open != npos) {
        const std::size_t close = findChar(text, L'>', open + 1);
        if (close == npos)
            return TextView();  // a tag that never closes: no further tag
        const TextView candidate = text.substr(open, close - open + 1);
        if (rootName(candidate) == name)
            return candidate;
        open = findNeedle(text, name, close + 1);
    }
    return TextView();
}

std::size_t findEndTag(TextView text, TextView name, std::size_t from)
{
    for (std::size_t at = findChar(text, L'<', from); at != npos; at = findChar(text, L'<', at + 1)) {
        if (isEndTag(text, at, name))
            return at;
    }
    return npos;
}

TextView elementText(TextView text, TextView name, std::size_t from, bool whole)
{
    const TextView tag = findStartTag(text, name, from);
    if (tag.empty())
        return TextView();
    if (isEmptyElementTag(tag))
        return whole ? tag : TextView();
    const std::size_t start = findText(text, tag, from);
    const std::size_t end = findEndTag(text, name, start);
    if (end == npos)
        return TextView();
    if (whole)
        return text.substr(start, end + endTagLength(name) - start);
    const std::size_t content = start + tag.length();
    // An end tag inside the start tag itself leaves no content.
    return end > content ? text.substr(content, end - content) : TextView();
}

std::size_t elementEnd(TextView text, TextView name, std::size_t from)
{
    const TextView tag = findStartTag(text, name, from);
    if (tag.empty())
        return npos;
    if (isEmptyElementTag(tag)) {
        const std::size_t at = findText(text, tag, from);
        return at == npos ? npos : at + tag.length();
    }
    const std::size_t at = findEndTag(text, name, from);
    return at == npos ? npos : at + endTagLength(name);
}

std::size_t findElementClose(TextView text, std::size_t from)
{
    TextView openName;
    TextView name;
    bool isEnd = false;
    std::size_t position = scanTag(text, from, openName, isEnd);
    int depth = 0;
    while (position > 0) {
        position = scanTag(text, position, name, isEnd);
        if (position == 0)
            break;
        if (isEnd && depth == 0 && name == openName)
            return position;
        if (isEnd)
            --depth;
        else
            ++depth;
    }
    return position;
}

TextView attributeClause(TextView element, TextView attribute)
{
    const std::size_t at = findText(element, attribute, 0);
    return at == npos ? TextView() : clauseAt(element, at);
}

TextView clauseAt(TextView element, std::size_t at)
{
    const std::size_t opening = findChar(element, L'"', at);
    const std::size_t closing = opening == npos ? npos : findChar(element, L'"', opening + 1);
    if (closing == npos)
        return element.substr(at);
    std::size_t end = closing + 1;
    // Only a ">" before the end of the value changes the clause, and the
    // first ">" from the name on is one exactly when one stands there.
    const std::size_t gt = findChar(element.substr(0, end), L'>', at);
    if (gt != npos && end > gt) {
        const std::size_t slash = findChar(element, L'/', at);
        end = (slash == npos || slash > gt) ? gt : slash;
    }
    return element.substr(at, end - at);
}

TextView clauseValue(TextView clause)
{
    if (clause.empty())
        return TextView();
    const std::size_t equals = findChar(clause, L'=', 0);
    const std::size_t quote = findChar(clause, L'"', equals == npos ? 0 : equals + 1);
    const std::size_t value = quote == npos ? 0 : quote + 1;
    const std::size_t last = clause.length() - 1;
    return value < last ? clause.substr(value, last - value) : TextView();
}

// Room for a tag every eight characters is reserved at once: the pages
// of room a text does not use are never touched, and growing would copy
// the marks again and again.
TagMarks::TagMarks(TextView text) : m_text(text)
{
    m_marks.reserve(text.length() / 8 + 1);
    for (std::size_t at = findChar(text, L'<', 0); at != npos; at = findChar(text, L'<', at + 1)) {
        const wchar_t next = at + 1 < text.length() ? text[at + 1] : L'\0';
        const wchar_t afterNext = at + 2 < text.length() ? text[at + 2] : L'\0';
        m_marks.push_back(Mark{at, next, afterNext});
    }
}

MarkedText::MarkedText(const TagMarks& marks)
    : MarkedText(marks.m_text, marks.m_marks.data(), marks.m_marks.data() + marks.m_marks.size(), 0)
{
}

MarkedText::MarkedText(TextView text, const TagMarks::Mark* first, const TagMarks::Mark* last, std::size_t offset)
    : m_text(text), m_first(first), m_last(last), m_offset(offset)
{
}

MarkedText MarkedText::piece(TextView part) const
{
    const std::size_t begin = m_offset + static_cast<std::size_t>(part.data() - m_text.data());
    const auto before = [](const TagMarks::Mark& mark, std::size_t position) { return mark.position < position; };
    const TagMarks::Mark* first = std::lower_bound(m_first, m_last, begin, before);
    const TagMarks::Mark* last = std::lower_bound(first, m_last, begin + part.length(), before);
    return MarkedText(part, first, last, begin);
}

namespace {

// Whether the text is one element of the name and nothing else, as the
// pieces an element list hands out mostly are: a start tag at its start
// and the first end tag of the name at its end, or one empty-element tag.
// The steps then find the whole text and, since the element ends where
// the text ends, nothing after it.
bool isOneElement(const MarkedText& marked, TextView name)
{
    const TextView text = marked.text();
    if (marked.markCount() == 0 || marked.mark(0) != 0 || !isNeedle(text, 0, name))
        return false;
    if (!opensStartTag(text, 0, name))
        return false;
    const std::size_t close = findChar(text, L'>', 1);
    if (close == npos)
        return false;
    if (text[close - 1] == L'/')
        return close == text.length() - 1;
    const std::size_t endTag = text.length() - (name.length() + 3);
    if (text.length() < name.length() + 3 || !isEndTag(text, endTag, name))
        return false;
    for (std::size_t i = 1; i < marked.markCount() && marked.mark(i) < endTag; ++i) {
        if (marked.next(i) == L'/' && marked.afterNext(i) == name[0] && isEndTag(text, marked.mark(i), name))
            return false;
    }
    return true;
}

}  // namespace

ElementList::ElementList(TextView text, TextView name) : ElementList(MarkedText(TagMarks(text)), name) {}

ElementList::ElementList(const MarkedText& marked, TextView name)
{
    const TextView text = marked.text();
    std::size_t position = 0;
    if (!ElementIndex::handles(name)) {
        TextView element = elementText(text, name, position, true);
        while (!element.empty()) {
            add(element);
            position = qbxml::elementEnd(text, name, position);
            if (position == npos)
                break;
            element = elementText(text, name, position, true);
        }
        return;
    }
    if (isOneElement(marked, name)) {
        add(text);
        return;
    }
    ElementIndex index(marked, name);
    TextView element;
    bool found = index.elementAt(position, element);
    while (found) {
        add(element);
        position = index.elementEnd(position);
        if (position == npos)
            break;
        found = index.elementAt(position, element);
    }
}

void ElementList::add(TextView element)
{
    if (m_size < kHeldInPlace) {
        m_inPlace[m_size] = element;
    } else {
        if (m_size == kHeldInPlace)
            m_more.assign(m_inPlace, m_inPlace + kHeldInPlace);
        m_more.push_back(element);
    }
    ++m_size;
}

std::vector<TextView> ElementList::values(TextView attribute) const
{
    std::vector<TextView> out;
    for (TextView element : *this) {
        const TextView value = clauseValue(attributeClause(element, attribute));
        if (!value.empty())
            out.push_back(value);
    }
    return out;
}

namespace {

// Where each of the names first stands in the text, with one pass: tables
// by first and by second character tell which names may start at a
// character, so that a name is compared only where both of its first two
// characters stand. Names that are empty or start beyond ASCII are looked
// for one by one.
class FirstPlaces {
public:
    FirstPlaces(const TextView* names, std::size_t count) : m_names(names), m_count(count) {}

    // Fills places[k] for every k in "wanted" (a bit set of name indexes).
    void find(TextView text, unsigned wanted, std::size_t* places) const
    {
        std::uint16_t byFirst[128] = {};
        std::uint16_t bySecond[128] = {};
        unsigned anySecond = 0;  // names of one character, or of a second one beyond ASCII
        unsigned pending = 0;
        for (std::size_t k = 0; k < m_count; ++k) {
            if ((wanted & (1u << k)) == 0)
                continue;
            places[k] = npos;
            const TextView name = m_names[k];
            if (name.empty() || static_cast<unsigned long>(name[0]) >= 128) {
                places[k] = findText(text, name, 0);
                continue;
            }
            const std::uint16_t bit = static_cast<std::uint16_t>(1u << k);
            byFirst[name[0]] = static_cast<std::uint16_t>(byFirst[name[0]] | bit);
            if (name.length() == 1 || static_cast<unsigned long>(name[1]) >= 128)
                anySecond |= bit;
            else
                bySecond[name[1]] = static_cast<std::uint16_t>(bySecond[name[1]] | bit);
            pending |= bit;
        }
        // A name found leaves the table, so that the table alone says
        // whether a character may start a name still sought (a character
        // beyond ASCII looks up its low bits and is passed over below).
        const wchar_t* const begin = text.data();
        const wchar_t* const end = pending != 0 ? begin + text.length() : begin;
        for (const wchar_t* at = begin; at != end; ++at) {
            const std::uint32_t c = static_cast<std::uint32_t>(*at);
            unsigned candidates = byFirst[c & 127u];
            if (candidates == 0 || c >= 128)
                continue;
            const std::uint32_t next = at + 1 != end ? static_cast<std::uint32_t>(at[1]) : 0;
            candidates &= anySecond | (next < 128 ? bySecond[next] : 0u);
            if (candidates == 0)
                continue;
            const unsigned found = matchesAt(text, static_cast<std::size_t>(at - begin), candidates, places);
            if (found == 0)
                continue;
            pending &= ~found;
            if (pending == 0)
                break;
            byFirst[c] = static_cast<std::uint16_t>(byFirst[c] & ~found);
        }
    }

private:
    // The candidates whose names stand at "i"; their places are noted.
    unsigned matchesAt(TextView text, std::size_t i, unsigned candidates, std::size_t* places) const
    {
        unsigned found = 0;
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t k = static_cast<std::size_t>(__builtin_ctz(candidates));
            if (holdsAt(text, i, m_names[k])) {
                places[k] = i;
                found |= 1u << k;
            }
        }
        return found;
    }

    const TextView* m_names;
    std::size_t m_count;
};

}  // namespace

void ElementList::firstValues(const TextView* attributes, TextView* values, std::size_t count) const
{
    if (count > ElementList::kMostAtOnce) {
        for (std::size_t k = 0; k < count; ++k)
            values[k] = firstValue(attributes[k]);
        return;
    }
    const FirstPlaces search(attributes, count);
    unsigned missing = 0;
    for (std::size_t k = 0; k < count; ++k) {
        values[k] = TextView();
        missing |= 1u << k;
    }
    std::size_t places[ElementList::kMostAtOnce];
    for (std::size_t e = 0; e < m_size && missing != 0; ++e) {
        const TextView element = (*this)[e];
        search.find(element, missing, places);
        for (std::size_t k = 0; k < count; ++k) {
            if ((missing & (1u << k)) == 0 || places[k] == npos)
                continue;
            const TextView value = clauseValue(clauseAt(element, places[k]));
            if (!value.empty()) {
                values[k] = value;
                missing &= ~(1u << k);
            }
        }
    }
}

TextView ElementList::firstValue(TextView attribute) const
{
    for (TextView element : *this) {
        const TextView value = clauseValue(attributeClause(element, attribute));
        if (!value.empty())
            return value;
    }
    return TextView();
}

}  // namespace qbxml
