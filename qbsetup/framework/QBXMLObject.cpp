#include "qbsetup/framework/QBXMLObject.h"

#include "qbsetup/framework/QBModuleFile.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <utility>

namespace {

typedef std::wstring Text;
typedef std::vector<Text> TextList;
const std::size_t npos = Text::npos;

bool isNameEnd(wchar_t c) { return c == L' ' || c == L'>' || c == L'/'; }

// First blank, ">" or "/" at or after "from"; the end of the text when
// there is none.
std::size_t nameEnd(const Text& text, std::size_t from)
{
    for (std::size_t i = from; i < text.length(); ++i) {
        if (isNameEnd(text[i]))
            return i;
    }
    return text.length();
}

Text trimmed(const Text& text) { return QBUString(text).trim().str(); }

bool isEmptyElementTag(const Text& tag) { return tag.length() >= 2 && tag[tag.length() - 2] == L'/'; }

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
    static bool handles(const Text& name)
    {
        return !name.empty() && name[0] != L'?' && name.find_first_of(Text(L" >/\0", 4)) == npos;
    }

    ElementIndex(const Text& text, const Text& name)
        : m_text(text), m_needle(L"<" + name), m_endTag(QBXMLObject::makeEndTag(name))
    {
        for (std::size_t at = text.find(m_needle); at != npos; at = text.find(m_needle, at + 1))
            m_needles.push_back(at);
        std::size_t gt = npos;
        for (std::size_t at : m_needles) {
            if (gt == npos ? m_closes.empty() : gt < at + 1)
                gt = text.find(L'>', at + 1);
            m_closes.push_back(gt);
        }
        m_chain.assign(m_needles.size(), kUnknown);
        for (std::size_t at = text.find(m_endTag); at != npos; at = text.find(m_endTag, at + 1))
            m_endTags.push_back(at);
    }

    // The whole element text at "from" as a range; false when there is none.
    bool elementAt(std::size_t from, std::size_t& begin, std::size_t& length)
    {
        const std::size_t tag = startTag(from);
        if (tag == kNone)
            return false;
        const std::size_t tagLength = m_closes[tag] - m_needles[tag] + 1;
        if (isEmptyElement(tag)) {
            begin = m_needles[tag];
            length = tagLength;
            return true;
        }
        const std::size_t start = firstOccurrence(tag, from);
        const std::size_t end = firstEndTag(start);
        if (end == npos)
            return false;
        begin = start;
        length = end + m_endTag.length() - start;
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
        return end == npos ? npos : end + m_endTag.length();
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

    bool matches(std::size_t i) const
    {
        const std::size_t after = m_needles[i] + m_needle.length();
        if (after >= m_text.length())
            return false;
        const wchar_t c = m_text[after];
        return c == L' ' || c == L'>' || c == L'/' || c == L'\0';
    }

    bool isEmptyElement(std::size_t i) const { return m_text[m_closes[i] - 1] == L'/'; }

    // The needle whose start tag the search from "from" finds, or kNone.
    std::size_t startTag(std::size_t from)
    {
        std::size_t i = firstNeedle(from);
        std::vector<std::size_t> path;
        std::size_t result = kNone;
        while (i < m_needles.size()) {
            if (m_chain[i] != kUnknown) {
                result = m_chain[i];
                break;
            }
            path.push_back(i);
            if (m_closes[i] == npos)
                break;  // a tag that never closes: no further tag
            if (matches(i)) {
                result = i;
                break;
            }
            i = firstNeedle(m_closes[i] + 1);
        }
        for (std::size_t visited : path)
            m_chain[visited] = result;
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
        std::size_t found = m_needles[tag];
        for (std::size_t i = firstNeedle(from); i < tag; ++i) {
            if (m_text.compare(m_needles[i], length, m_text, m_needles[tag], length) == 0) {
                found = m_needles[i];
                break;
            }
        }
        m_lastTag = tag;
        m_lastFrom = from;
        m_lastOccurrence = found;
        return found;
    }

    const Text& m_text;
    const Text m_needle;
    const Text m_endTag;
    std::vector<std::size_t> m_needles;
    std::vector<std::size_t> m_closes;
    std::vector<std::size_t> m_chain;
    std::vector<std::size_t> m_endTags;
    std::size_t m_lastTag = kNone;
    std::size_t m_lastFrom = 0;
    std::size_t m_lastOccurrence = 0;
};

TextList elements(const Text& text, const Text& name)
{
    TextList out;
    std::size_t position = 0;
    if (!ElementIndex::handles(name)) {
        Text element = QBXMLObject::getElementText(text, name, position, true);
        while (!element.empty()) {
            out.push_back(element);
            position = QBXMLObject::findElementEnd(text, name, position);
            if (position == npos)
                break;
            element = QBXMLObject::getElementText(text, name, position, true);
        }
        return out;
    }
    ElementIndex index(text, name);
    std::size_t begin = 0;
    std::size_t length = 0;
    bool found = index.elementAt(position, begin, length);
    while (found) {
        out.push_back(text.substr(begin, length));
        position = index.elementEnd(position);
        if (position == npos)
            break;
        found = index.elementAt(position, begin, length);
    }
    return out;
}

TextList attributeValues(const Text& text, const Text& name, const Text& attribute)
{
    TextList out;
    for (const Text& clause : QBXMLObject::getAttributeClauses(text, name, attribute)) {
        std::size_t equals = clause.find(L'=');
        std::size_t quote = clause.find(L'"', equals == npos ? 0 : equals + 1);
        std::size_t value = quote == npos ? 0 : quote + 1;
        std::size_t last = clause.length() - 1;
        if (value < last)
            out.push_back(clause.substr(value, last - value));
    }
    return out;
}

QBUStringList toList(TextList texts)
{
    QBUStringList out;
    out.reserve(texts.size());
    for (Text& text : texts)
        out.push_back(QBUString(std::move(text)));
    return out;
}

bool equalsIgnoringCase(const Text& a, const Text& b)
{
    return QBUString(a).compare(QBUString(b), QBString::CaseInsensitive) == 0;
}

// The first result-attribute value of every element whose key attribute
// matches; stops at the first when "firstOnly".
TextList keyedValues(const Text& text, const Text& name, const Text& resultAttribute, const Text& keyAttribute,
                     const Text& keyValue, bool firstOnly)
{
    TextList out;
    for (const Text& element : elements(text, name)) {
        for (const Text& key : attributeValues(element, name, keyAttribute)) {
            if (!equalsIgnoringCase(key, keyValue))
                continue;
            TextList results = attributeValues(element, name, resultAttribute);
            if (results.empty())
                continue;
            out.push_back(results.front());
            if (firstOnly)
                return out;
        }
    }
    return out;
}

const wchar_t* const kEntities[] = {L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;"};

bool startsWith(const Text& text, std::size_t at, const wchar_t* prefix)
{
    return text.compare(at, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

QBXMLObject::QBXMLObject() {}
QBXMLObject::QBXMLObject(const QBXMLObject& other) : m_text(other.m_text) {}

QBXMLObject& QBXMLObject::operator=(const QBXMLObject& other)
{
    if (this != &other)
        m_text = other.m_text;
    return *this;
}

QBXMLObject::~QBXMLObject() {}

void QBXMLObject::load(const QBString& path)
{
    QBModuleFile file(path);
    m_text = file.getText();
}

void QBXMLObject::setText(const QBUString& text) { m_text = text; }
void QBXMLObject::setText(const QBString& text) { m_text = QBUString(text.str()); }

// ------------------------------------------------------------- scanning

std::size_t QBXMLObject::scanTag(const Text& text, std::size_t from, Text& name, bool& isEndTag)
{
    name.clear();
    isEndTag = false;
    std::size_t open = text.find(L'<', from);
    while (open != npos && open + 1 < text.length() && text[open + 1] == L'!')
        open = text.find(L'<', open + 1);
    if (open == npos)
        return 0;
    std::size_t start = open + 1;
    if (start < text.length() && text[start] == L'/') {
        isEndTag = true;
        ++start;
    }
    std::size_t end = nameEnd(text, start);
    if (end >= text.length())
        return 0;  // the text ends inside the name: no further tag
    std::size_t close = text.find(L'>', end);
    if (close == npos)
        return 0;  // a tag that never closes: no further tag
    name = text.substr(start, end - start);
    return close;
}

QBUString QBXMLObject::getRootName(const QBUString& whole)
{
    const Text& text = whole.str();
    std::size_t open = text.find(L'<');
    while (open != npos) {
        std::size_t end = nameEnd(text, open + 1);
        Text name = trimmed(text.substr(open + 1, end - open - 1));
        if (name.empty() || name[0] != L'?')
            return QBUString(name);
        open = end < text.length() ? text.find(L'<', end) : npos;
    }
    return QBUString();
}

QBUString QBXMLObject::getRootName() const { return getRootName(m_text); }

Text QBXMLObject::findStartTag(const Text& text, const Text& name, std::size_t from)
{
    const Text needle = L"<" + name;
    std::size_t open = text.find(needle, from);
    while (open != npos) {
        std::size_t close = text.find(L'>', open + 1);
        if (close == npos)
            return Text();  // a tag that never closes: no further tag
        Text candidate = text.substr(open, close - open + 1);
        if (getRootName(QBUString(candidate)).str() == name)
            return candidate;
        open = text.find(needle, close + 1);
    }
    return Text();
}

Text QBXMLObject::makeEndTag(const Text& name) { return L"</" + name + L">"; }

Text QBXMLObject::getElementText(const Text& text, const Text& name, std::size_t from, bool whole)
{
    const Text tag = findStartTag(text, name, from);
    if (tag.empty())
        return Text();
    if (isEmptyElementTag(tag))
        return whole ? tag : Text();
    const std::size_t start = text.find(tag, from);
    const Text endTag = makeEndTag(name);
    const std::size_t end = text.find(endTag, start);
    if (end == npos)
        return Text();
    if (whole)
        return text.substr(start, end + endTag.length() - start);
    const std::size_t content = start + tag.length();
    // An end tag inside the start tag itself leaves no content.
    return end > content ? text.substr(content, end - content) : Text();
}

std::size_t QBXMLObject::findElementEnd(const Text& text, const Text& name, std::size_t from)
{
    const Text tag = findStartTag(text, name, from);
    if (tag.empty())
        return npos;
    if (isEmptyElementTag(tag)) {
        std::size_t at = text.find(tag, from);
        return at == npos ? npos : at + tag.length();
    }
    const Text endTag = makeEndTag(name);
    std::size_t at = text.find(endTag, from);
    return at == npos ? npos : at + endTag.length();
}

std::size_t QBXMLObject::findElementClose(const Text& text, std::size_t from)
{
    Text openName;
    Text name;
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

std::vector<Text> QBXMLObject::getAttributeClauses(const Text& text, const Text& name, const Text& attribute)
{
    std::vector<Text> out;
    for (const Text& element : elements(text, name)) {
        const std::size_t at = element.find(attribute);
        if (at == npos)
            continue;
        const std::size_t opening = element.find(L'"', at);
        const std::size_t closing = opening == npos ? npos : element.find(L'"', opening + 1);
        Text clause;
        if (closing == npos) {
            clause = element.substr(at);
        } else {
            std::size_t end = closing + 1;
            const std::size_t gt = element.find(L'>', at);
            if (gt != npos && end > gt) {
                std::size_t slash = element.find(L'/', at);
                end = (slash == npos || slash > gt) ? gt : slash;
            }
            clause = element.substr(at, end - at);
        }
        if (!clause.empty())
            out.push_back(clause);
    }
    return out;
}

// -------------------------------------------------------------- queries

QBUStringList QBXMLObject::getElements(const QBUString& name) const { return getElements(m_text, name); }

QBUStringList QBXMLObject::getElements(const QBUString& text, const QBUString& name)
{
    return toList(elements(text.str(), name.str()));
}

QBUString QBXMLObject::getElementValue(const QBUString& name) const { return getElementValue(m_text, name); }

QBUString QBXMLObject::getElementValue(const QBUString& text, const QBUString& name)
{
    return QBUString(getElementText(text.str(), name.str(), 0, false));
}

QBUString QBXMLObject::getElementData(const QBUString& name) const { return getElementData(m_text, name); }

QBUString QBXMLObject::getElementData(const QBUString& text, const QBUString& name)
{
    const Text content = getElementText(text.str(), name.str(), 0, false);
    const Text open = L"<![CDATA[";
    std::size_t start = content.find(open);
    if (start == npos)
        return QBUString(content);
    start += open.length();
    std::size_t end = content.find(L"]]>", start);
    if (end == npos)
        return QBUString(content);
    return QBUString(trimmed(content.substr(start, end - start)));
}

QBUStringList QBXMLObject::getChildElements(const QBUString& whole, const QBUString& name)
{
    const Text& text = whole.str();
    QBUStringList out;
    Text first;
    bool isEnd = false;
    std::size_t start = scanTag(text, 0, first, isEnd) + 1;
    std::size_t end = findElementClose(text, start);
    while (end > 0) {
        QBUString child(text.substr(start, end - start + 1));
        if (getRootName(child).str() == name.str())
            out.push_back(child);
        start = end + 1;
        end = findElementClose(text, start);
    }
    return out;
}

QBUStringList QBXMLObject::getAttributeValues(const QBUString& name, const QBUString& attribute) const
{
    return getAttributeValues(m_text, name, attribute);
}

QBUStringList QBXMLObject::getAttributeValues(const QBUString& text, const QBUString& name,
                                              const QBUString& attribute)
{
    return toList(attributeValues(text.str(), name.str(), attribute.str()));
}

QBUString QBXMLObject::getAttribute(const QBUString& name, const QBUString& attribute) const
{
    TextList values = attributeValues(m_text.str(), name.str(), attribute.str());
    return values.empty() ? QBUString() : QBUString(values.front());
}

QBString QBXMLObject::getAttribute(const QBString& name, const QBString& attribute) const
{
    return QBString::fromWide(getAttribute(QBUString(name.str()), QBUString(attribute.str())).c_str());
}

int QBXMLObject::getAttributeInt(const QBUString& name, const QBUString& attribute) const
{
    const QBString value = QBString::fromWide(getAttribute(name, attribute).c_str());
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

int QBXMLObject::getAttributeInt(const QBString& name, const QBString& attribute) const
{
    return getAttributeInt(QBUString(name.str()), QBUString(attribute.str()));
}

float QBXMLObject::getAttributeFloat(const QBUString& name, const QBUString& attribute) const
{
    const QBString value = QBString::fromWide(getAttribute(name, attribute).c_str());
    return static_cast<float>(std::strtod(value.c_str(), nullptr));
}

float QBXMLObject::getAttributeFloat(const QBString& name, const QBString& attribute) const
{
    return getAttributeFloat(QBUString(name.str()), QBUString(attribute.str()));
}

QBUString QBXMLObject::findAttribute(const QBUString& name, const QBUString& resultAttribute,
                                     const QBUString& keyAttribute, const QBUString& keyValue) const
{
    TextList found = keyedValues(m_text.str(), name.str(), resultAttribute.str(), keyAttribute.str(),
                                 keyValue.str(), true);
    return found.empty() ? QBUString() : QBUString(found.front());
}

QBString QBXMLObject::findAttribute(const QBString& name, const QBString& resultAttribute,
                                    const QBString& keyAttribute, const QBString& keyValue) const
{
    const QBUString found = findAttribute(QBUString(name.str()), QBUString(resultAttribute.str()),
                                          QBUString(keyAttribute.str()), QBUString(keyValue.str()));
    return QBString::fromWide(found.c_str());
}

QBUStringList QBXMLObject::findAttributes(const QBUString& name, const QBUString& resultAttribute,
                                          const QBUString& keyAttribute, const QBUString& keyValue) const
{
    return toList(keyedValues(m_text.str(), name.str(), resultAttribute.str(), keyAttribute.str(),
                              keyValue.str(), false));
}

// ------------------------------------------------------------- building

QBUString QBXMLObject::buildElement(const QBUString& name, const std::vector<QBXMLAttribute>& attributes,
                                    const QBUString& content)
{
    Text out;
    out.reserve(name.length() * 2 + content.length() + 5 + attributes.size() * 16);
    out += L'<';
    out += name.str();
    for (const QBXMLAttribute& attribute : attributes)
        out += attribute.render().str();
    out += L'>';
    out += content.str();
    out += makeEndTag(name.str());
    return QBUString(out);
}

// Each element is copied once with the child put in place, so the cost is
// the size of the elements plus the child per element.
QBUString QBXMLObject::appendChild(const QBUString& text, const QBUString& name, const QBUString& child)
{
    const Text endTag = makeEndTag(name.str());
    Text out;
    for (const Text& element : elements(text.str(), name.str())) {
        std::size_t at = element.find(endTag);
        if (at != npos) {
            out.append(element, 0, at);
            out += child.str();
            out.append(element, at, npos);
            continue;
        }
        at = element.find(L"/>");
        if (at == npos) {
            out += element;
            continue;
        }
        out.append(element, 0, at);
        out += L'>';
        out += child.str();
        out += endTag;
        out.append(element, at + 2, npos);
    }
    return QBUString(out);
}

// One pass: an "&" that starts one of the five entity references stays, any
// other becomes "&amp;", and the four markup characters become references.
// The same as first mending every bare "&" and then replacing the four
// characters one kind after the other, since no replacement brings in a
// character a later step would touch.
QBUString QBXMLObject::escape(const QBUString& whole)
{
    const Text& text = whole.str();
    Text out;
    out.reserve(text.length() + text.length() / 8);
    for (std::size_t i = 0; i < text.length(); ++i) {
        const wchar_t c = text[i];
        switch (c) {
        case L'&': {
            bool reference = false;
            for (const wchar_t* entity : kEntities)
                reference = reference || startsWith(text, i, entity);
            out += reference ? L"&" : L"&amp;";
            break;
        }
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += c; break;
        }
    }
    return QBUString(out);
}

// Replacing "&amp;" again and again from the start folds an "&" followed by
// any number of "amp;" into one "&"; the four other references are then
// replaced in one pass, since what they turn into never forms a reference.
// Both passes give what the repeated searches give, in linear time.
QBUString QBXMLObject::unescape(const QBUString& whole)
{
    const Text& text = whole.str();
    Text folded;
    folded.reserve(text.length());
    for (std::size_t i = 0; i < text.length();) {
        if (text[i] == L'&') {
            std::size_t next = i + 1;
            while (text.compare(next, 4, L"amp;") == 0)
                next += 4;
            folded += L'&';
            i = next;
            continue;
        }
        folded += text[i++];
    }
    static const struct {
        const wchar_t* entity;
        std::size_t length;
        wchar_t character;
    } kReplacements[] = {{L"&lt;", 4, L'<'}, {L"&gt;", 4, L'>'}, {L"&quot;", 6, L'"'}, {L"&apos;", 6, L'\''}};
    Text out;
    out.reserve(folded.length());
    for (std::size_t i = 0; i < folded.length();) {
        bool replaced = false;
        if (folded[i] == L'&') {
            for (const auto& r : kReplacements) {
                if (folded.compare(i, r.length, r.entity) == 0) {
                    out += r.character;
                    i += r.length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += folded[i++];
    }
    return QBUString(out);
}
