/*
 * Searches and builds XML as plain text, without making a tree. Queries scan the held text, or one
 * passed in, through the qbxml functions, which hand out views into it; results are copied into
 * strings of their own before they are returned. The narrow-string overloads convert their
 * arguments and forward to the wide ones. The building functions are static and work on the texts
 * given to them: one writes an element, one puts a child into existing elements, and the escape
 * and unescape functions translate markup characters.
 */
#include "qbsetup/framework/QBXMLObject.h"

#include "qbsetup/framework/QBModuleFile.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <utility>

namespace {

typedef std::wstring Text;
using qbxml::ElementList;
using qbxml::TextView;

// Any list of views: an element list or a list of values.
template <typename Views>
QBUStringList toList(const Views& views)
{
    // The views point into the searched text, so each is copied to let the list outlive that text.
    QBUStringList out;
    out.reserve(views.size());
    for (TextView view : views)
        out.push_back(QBUString(Text(view)));
    return out;
}

bool equalsIgnoringCase(TextView a, const Text& b)
{
    // The case rule belongs to QBUString, so both sides are copied into one for each comparison.
    return QBUString(Text(a)).compare(QBUString(b), QBString::CaseInsensitive) == 0;
}

// The first result-attribute value of every element whose key attribute
// matches; stops at the first when "firstOnly".
std::vector<TextView> keyedValues(TextView text, const Text& name, const Text& resultAttribute,
                                  const Text& keyAttribute, const Text& keyValue, bool firstOnly)
{
    // The views collected here point into the caller's text and hold only as long as it is
    // unchanged.
    std::vector<TextView> out;
    for (TextView element : ElementList(text, name)) {
        // Searching the element's text alone keeps key and result together, so a key cannot pick
        // up a value from a neighbouring element.
        const ElementList inner(element, name);
        for (TextView key : inner.values(keyAttribute)) {
            if (!equalsIgnoringCase(key, keyValue))
                continue;
            // The result does not depend on which key matched: two matching keys in one element
            // add the same value twice, unless firstOnly returns after the first.
            const TextView result = inner.firstValue(resultAttribute);
            // A matching element without a result value does not end the search, even with
            // firstOnly; a later element may still supply one.
            if (result.empty())
                continue;
            out.push_back(result);
            if (firstOnly)
                return out;
        }
    }
    return out;
}

// Only these five count as references when escaping. The "&" of a numeric one is escaped like a
// bare one, so "&#65;" becomes "&amp;#65;".
const wchar_t* const kEntities[] = {L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;"};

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
    // If opening or reading throws, the assignment is not reached and the previous text stays.
    QBModuleFile file(path);
    m_text = file.takeText();
}

void QBXMLObject::setText(const QBUString& text) { m_text = text; }
void QBXMLObject::setText(QBUString&& text) { m_text = std::move(text); }

QBUString QBXMLObject::takeText()
{
    QBUString text(std::move(m_text));
    // A moved-from string has no guaranteed content, so the member is set to empty explicitly.
    m_text = QBUString();
    return text;
}
void QBXMLObject::setText(const QBString& text) { m_text = QBUString(text.str()); }

// ------------------------------------------------------------- scanning

std::size_t QBXMLObject::scanTag(const Text& text, std::size_t from, Text& name, bool& isEndTag)
{
    // The scanner gives the name as a view into the text; the assignment below turns it into the
    // caller's own copy.
    TextView found;
    const std::size_t close = qbxml::scanTag(text, from, found, isEndTag);
    name.assign(found);
    return close;
}

QBUString QBXMLObject::getRootName(const QBUString& whole) { return QBUString(Text(qbxml::rootName(whole.str()))); }

QBUString QBXMLObject::getRootName() const { return getRootName(m_text); }

Text QBXMLObject::findStartTag(const Text& text, const Text& name, std::size_t from)
{
    return Text(qbxml::findStartTag(text, name, from));
}

Text QBXMLObject::makeEndTag(const Text& name) { return L"</" + name + L">"; }

Text QBXMLObject::getElementText(const Text& text, const Text& name, std::size_t from, bool whole)
{
    return Text(qbxml::elementText(text, name, from, whole));
}

std::size_t QBXMLObject::findElementEnd(const Text& text, const Text& name, std::size_t from)
{
    return qbxml::elementEnd(text, name, from);
}

std::size_t QBXMLObject::findElementClose(const Text& text, std::size_t from)
{
    return qbxml::findElementClose(text, from);
}

std::vector<Text> QBXMLObject::getAttributeClauses(const Text& text, const Text& name, const Text& attribute)
{
    // Elements without the attribute add nothing, so a position in this list need not match the
    // position of the element in the text.
    std::vector<Text> out;
    for (TextView element : ElementList(text, name)) {
        const TextView clause = qbxml::attributeClause(element, attribute);
        if (!clause.empty())
            out.push_back(Text(clause));
    }
    return out;
}

// -------------------------------------------------------------- queries

QBUStringList QBXMLObject::getElements(const QBUString& name) const { return getElements(m_text, name); }

QBUStringList QBXMLObject::getElements(const QBUString& text, const QBUString& name)
{
    return toList(ElementList(text.str(), name.str()));
}

QBUString QBXMLObject::getElementValue(const QBUString& name) const { return getElementValue(m_text, name); }

QBUString QBXMLObject::getElementValue(const QBUString& text, const QBUString& name)
{
    return QBUString(Text(qbxml::elementText(text.str(), name.str(), 0, false)));
}

QBUString QBXMLObject::getElementData(const QBUString& name) const { return getElementData(m_text, name); }

// Gives the trimmed inside of the first CDATA section and drops what surrounds it; without a
// complete section the content is returned as it is. For the content "x<![CDATA[ a<b ]]>" the
// marker is found at 1, the data starts at 10 and ends before 15, and the result is "a<b".
QBUString QBXMLObject::getElementData(const QBUString& text, const QBUString& name)
{
    const TextView content = qbxml::elementText(text.str(), name.str(), 0, false);
    const TextView open = L"<![CDATA[";
    std::size_t start = content.find(open);
    if (start == npos)
        return QBUString(Text(content));
    start += open.length();
    const std::size_t end = content.find(L"]]>", start);
    if (end == npos)
        return QBUString(Text(content));
    return QBUString(Text(qbxml::trimmed(content.substr(start, end - start))));
}

QBUStringList QBXMLObject::getChildElements(const QBUString& whole, const QBUString& name)
{
    const TextView text = whole.str();
    QBUStringList out;
    TextView first;
    bool isEnd = false;
    // Steps past the root's start tag, so that the first element closed from here on is a child
    // and not the root itself.
    std::size_t start = qbxml::scanTag(text, 0, first, isEnd) + 1;
    std::size_t end = qbxml::findElementClose(text, start);
    // A close position of 0 stands for no further child. In "<a><b>1</b><c/></a>" start is 3 and
    // the first close is 10, so the child is the 8 characters "<b>1</b>" and the next search
    // starts at 11.
    while (end > 0) {
        const TextView child = text.substr(start, end - start + 1);
        if (qbxml::rootName(child) == name.str())
            out.push_back(QBUString(Text(child)));
        // Going on behind the whole child skips its descendants, so only direct children are
        // compared with the name. Text between two children becomes part of the later piece.
        start = end + 1;
        end = qbxml::findElementClose(text, start);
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
    return toList(ElementList(text.str(), name.str()).values(attribute.str()));
}

QBUString QBXMLObject::getAttribute(const QBUString& name, const QBUString& attribute) const
{
    return QBUString(Text(ElementList(m_text.str(), name.str()).firstValue(attribute.str())));
}

QBString QBXMLObject::getAttribute(const QBString& name, const QBString& attribute) const
{
    // The result is converted from a terminated string, so nothing after an embedded null
    // character is carried over.
    return QBString::fromWide(getAttribute(QBUString(name.str()), QBUString(attribute.str())).c_str());
}

int QBXMLObject::getAttributeInt(const QBUString& name, const QBUString& attribute) const
{
    const QBString value = QBString::fromWide(getAttribute(name, attribute).c_str());
    // Reads leading decimal digits and ignores what follows: "12abc" gives 12, "010" gives 10.
    // Empty or non-numeric text gives 0, which a caller cannot tell from a written "0".
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

int QBXMLObject::getAttributeInt(const QBString& name, const QBString& attribute) const
{
    return getAttributeInt(QBUString(name.str()), QBUString(attribute.str()));
}

float QBXMLObject::getAttributeFloat(const QBUString& name, const QBUString& attribute) const
{
    const QBString value = QBString::fromWide(getAttribute(name, attribute).c_str());
    // As with the integers, text that does not start with a number gives 0. strtod expects the
    // decimal point of the current C locale, and the value is then rounded to float.
    return static_cast<float>(std::strtod(value.c_str(), nullptr));
}

float QBXMLObject::getAttributeFloat(const QBString& name, const QBString& attribute) const
{
    return getAttributeFloat(QBUString(name.str()), QBUString(attribute.str()));
}

QBUString QBXMLObject::findAttribute(const QBUString& name, const QBUString& resultAttribute,
                                     const QBUString& keyAttribute, const QBUString& keyValue) const
{
    // Holds at most one view, because the last argument stops the scan at the first match. Empty
    // values are never collected, so an empty return means that no matching element had a value.
    const std::vector<TextView> found =
        keyedValues(m_text.str(), name.str(), resultAttribute.str(), keyAttribute.str(), keyValue.str(), true);
    return found.empty() ? QBUString() : QBUString(Text(found.front()));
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
    // Keeps one entry per match, in the order the elements are listed, without removing
    // duplicates.
    return toList(keyedValues(m_text.str(), name.str(), resultAttribute.str(), keyAttribute.str(), keyValue.str(),
                              false));
}

// ------------------------------------------------------------- building

QBUString QBXMLObject::buildElement(const QBUString& name, const std::vector<QBXMLAttribute>& attributes,
                                    const QBUString& content)
{
    Text out;
    // The name stands in both tags and the 5 covers "<", ">", "</" and ">": name "a" with content
    // "x" needs 2 + 1 + 5 = 8, as in "<a>x</a>". The 16 per attribute is only an estimate; longer
    // ones make the string grow.
    out.reserve(name.length() * 2 + content.length() + 5 + attributes.size() * 16);
    out += L'<';
    out += name.str();
    for (const QBXMLAttribute& attribute : attributes)
        attribute.appendTo(out);
    out += L'>';
    // The content goes in unchanged so that it can hold child elements; plain text has to be
    // escaped by the caller beforehand.
    out += content.str();
    out += L"</";
    out += name.str();
    out += L'>';
    return QBUString(std::move(out));
}

// Each element is copied once with the child put in place, so the cost is
// the size of the elements plus the child per element.
QBUString QBXMLObject::appendChild(const QBUString& text, const QBUString& name, const QBUString& child)
{
    const Text endTag = makeEndTag(name.str());
    Text out;
    // Only the elements of this name reach the result, and each of them gets the child. Text
    // around them is left out, and without such an element the result is empty.
    for (TextView element : ElementList(text.str(), name.str())) {
        // The first end tag counts, even if it belongs to a nested element of the same name: X put
        // into "<a><a></a></a>" gives "<a><a>X</a></a>". QBXMLElementWriter checks its own output
        // against this rule, so the two must change together.
        std::size_t at = element.find(endTag);
        if (at != npos) {
            out.append(element.substr(0, at));
            out += child.str();
            out.append(element.substr(at));
            continue;
        }
        at = element.find(L"/>");
        // With neither an end tag nor an empty-element tag there is no place for the child, and
        // the element is copied without it.
        if (at == npos) {
            out.append(element);
            continue;
        }
        // Opens up the empty-element form. For "<a/>" the position is 2, so "<a" is followed by
        // ">", the child and "</a>", and copying resumes at 4, behind the "/>".
        out.append(element.substr(0, at));
        out += L'>';
        out += child.str();
        out += endTag;
        out.append(element.substr(at + 2));
    }
    return QBUString(std::move(out));
}

QBUString QBXMLObject::escape(const QBUString& whole)
{
    Text out;
    // The extra eighth is a guess at the room replacements need; a text with more markup only
    // costs another allocation.
    out.reserve(whole.length() + whole.length() / 8);
    appendEscaped(out, whole.str());
    return QBUString(std::move(out));
}

// One pass: an "&" that starts one of the five entity references stays, any
// other becomes "&amp;", and the four markup characters become references.
// The same as first mending every bare "&" and then replacing the four
// characters one kind after the other, since no replacement brings in a
// character a later step would touch. Runs of other characters are copied
// whole.
void QBXMLObject::appendEscaped(std::wstring& out, std::wstring_view text)
{
    // Start of the characters not yet copied. For "a<b" the "<" at 1 copies "a" and moves this to
    // 2, and the append after the loop adds "b".
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.length(); ++i) {
        const wchar_t c = text[i];
        // The five markup characters all lie at or below ">".
        if (c > L'>' || (c != L'&' && c != L'<' && c != L'>' && c != L'"' && c != L'\''))
            continue;
        out.append(text.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case L'&': {
            bool reference = false;
            for (const wchar_t* entity : kEntities)
                reference = reference || qbxml::holdsAt(text, i, entity);
            // For a reference only the "&" is written here; its remaining characters follow as an
            // ordinary run. "A & B &lt;" becomes "A &amp; B &lt;", and escaping that again changes
            // nothing.
            out += reference ? L"&" : L"&amp;";
            break;
        }
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        // Only the apostrophe can arrive here: the test above lets five characters through and the
        // other four have their own cases.
        default: out += L"&apos;"; break;
        }
    }
    // Copies the rest, or the whole text if it held no markup. After a final markup character run
    // equals the length, which substr accepts and answers with an empty piece.
    out.append(text.substr(run));
}

QBUString QBXMLObject::unescape(const QBUString& whole)
{
    Text out;
    // Decoding never lengthens a text, so this one reservation is enough.
    out.reserve(whole.length());
    appendUnescaped(out, whole.str());
    return QBUString(std::move(out));
}

// Replacing "&amp;" again and again from the start folds an "&" followed by
// any number of "amp;" into one "&"; the four other references are then
// replaced, since what they turn into never forms a reference. Both happen
// here in one pass: after the folded "amp;" runs an "&" is followed by the
// text as it stands, up to the next "&", and none of the four references
// holds one. The result is what the repeated searches give, in linear time.
namespace {

// The character the reference at the "&" stands for, after any number of
// folded "amp;"; "next" becomes the position after the reference.
wchar_t decodeReference(TextView text, std::size_t ampersand, std::size_t& next)
{
    // The texts leave out the "&", which has been passed already. Each length must agree with its
    // text, since the comparison uses exactly that many characters.
    static const struct {
        const wchar_t* rest;
        std::size_t length;
        wchar_t character;
    } kReplacements[] = {{L"lt;", 3, L'<'}, {L"gt;", 3, L'>'}, {L"quot;", 5, L'"'}, {L"apos;", 5, L'\''}};
    next = ampersand + 1;
    // For "&amp;amp;lt;" next goes from 1 to 5 to 9, where "lt;" matches; the result is "<" and
    // next ends at 12.
    while (qbxml::holdsAt(text, next, L"amp;"))
        next += 4;
    for (const auto& r : kReplacements) {
        if (qbxml::holdsAt(text, next, TextView(r.rest, r.length))) {
            next += r.length;
            return r.character;
        }
    }
    // No known reference follows, so the "&" stands for itself and the caller copies what comes
    // after it: "&copy;" stays as it is.
    return L'&';
}

}  // namespace

void QBXMLObject::appendUnescaped(std::wstring& out, std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.length()) {
        const std::size_t ampersand = qbxml::findChar(text, L'&', i);
        if (ampersand == npos) {
            out.append(text.substr(i));
            return;
        }
        out.append(text.substr(i, ampersand - i));
        // Also moves i to at least one past the "&", which guarantees that the loop advances.
        out += decodeReference(text, ampersand, i);
    }
}

// A reference is never shorter than what it stands for, so the decoded
// text is written over the text behind the point being read.
void QBXMLObject::unescapeInPlace(std::wstring& text)
{
    // Never runs ahead of i. For "a&lt;b" the "a" stays, "<" goes to 1, i becomes 5, "b" moves to
    // 2 and the text is cut to 3 characters.
    std::size_t written = 0;
    std::size_t i = 0;
    while (i < text.length()) {
        std::size_t ampersand = qbxml::findChar(text, L'&', i);
        if (ampersand == npos)
            ampersand = text.length();
        // Until a reference has been decoded both positions are equal and nothing needs to move.
        // Afterwards source and target may overlap, which wmemmove allows.
        if (written != i)
            std::wmemmove(&text[written], &text[i], ampersand - i);
        written += ampersand - i;
        if (ampersand == text.length())
            break;
        // Has to be read before the write below, which may land on the very "&" being decoded.
        const wchar_t character = decodeReference(text, ampersand, i);
        text[written++] = character;
    }
    // Cuts off the leftover characters behind the decoded text.
    text.resize(written);
}
