// The building steps of the XML engine done the plain way (search,
// replace, search again from the start), as a reference for the engine's
// one-pass versions in tests and fuzz targets.
#ifndef QBSETUP_TESTS_FRAMEWORK_PLAINXMLSTEPS_H
#define QBSETUP_TESTS_FRAMEWORK_PLAINXMLSTEPS_H

#include "qbsetup/framework/QBXMLObject.h"

#include <cwchar>
#include <string>
#include <vector>

namespace testing_support {

typedef std::wstring Text;

// The references that plainEscape leaves alone. A numeric reference is not among them, so the
// ampersand of "&#10;" is escaped and the text becomes "&amp;#10;".
const wchar_t* const kPlainEntities[] = {L"&amp;", L"&lt;", L"&gt;", L"&quot;", L"&apos;"};

// Escapes ampersands first, sparing those that already start one of the five references, then the
// other four characters one after another. Escaping twice changes nothing more: "a&b &lt;" gives
// "a&amp;b &lt;", and that text comes back as it is.
inline Text plainEscape(Text text)
{
    std::size_t at = text.find(L'&');
    while (at != Text::npos) {
        bool reference = false;
        for (const wchar_t* entity : kPlainEntities)
            reference = reference || text.compare(at, std::wcslen(entity), entity) == 0;
        if (reference) {
            at = text.find(L'&', at + 1);
        } else {
            text.replace(at, 1, L"&amp;");
            // Goes on behind the five characters just written.
            at = text.find(L'&', at + 5);
        }
    }
    const struct {
        wchar_t c;
        const wchar_t* entity;
    } steps[] = {{L'<', L"&lt;"}, {L'>', L"&gt;"}, {L'"', L"&quot;"}, {L'\'', L"&apos;"}};
    for (const auto& step : steps) {
        const std::size_t length = std::wcslen(step.entity);
        for (at = text.find(step.c); at != Text::npos; at = text.find(step.c, at + length))
            text.replace(at, 1, step.entity);
    }
    return text;
}

// Handles the ampersand reference first, so an ampersand set free can form a reference that a
// later step replaces: "&amp;lt;" becomes "&lt;" and then "<".
inline Text plainUnescape(Text text)
{
    const struct {
        const wchar_t* entity;
        const wchar_t* c;
    } steps[] = {{L"&amp;", L"&"}, {L"&lt;", L"<"}, {L"&gt;", L">"}, {L"&quot;", L"\""}, {L"&apos;", L"'"}};
    for (const auto& step : steps) {
        // Searching from the start again collapses nested references completely: "&amp;amp;"
        // becomes "&amp;" and then "&". Every replacement shortens the text, so the loop ends.
        for (std::size_t at = text.find(step.entity); at != Text::npos; at = text.find(step.entity))
            text.replace(at, std::wcslen(step.entity), step.c);
    }
    return text;
}

// The element list straight from the scanning steps, each search starting
// again at the position.
inline std::vector<Text> plainGetElements(const Text& text, const Text& name)
{
    std::vector<Text> out;
    std::size_t position = 0;
    Text element = QBXMLObject::getElementText(text, name, position, true);
    while (!element.empty()) {
        out.push_back(element);
        // The element is already stored at this point, so it is kept even when no end is found for
        // it. The loop then stops, and npos is not used as a start position.
        position = QBXMLObject::findElementEnd(text, name, position);
        if (position == QBXMLObject::npos)
            break;
        element = QBXMLObject::getElementText(text, name, position, true);
    }
    return out;
}

// The attribute values straight from the clause and value steps, over the
// element list of the steps; every text copied as the steps copy it.
inline std::vector<Text> plainAttributeValues(const Text& text, const Text& name, const Text& attribute)
{
    const std::size_t npos = Text::npos;
    std::vector<Text> values;
    for (const Text& element : plainGetElements(text, name)) {
        // A plain search for the first occurrence, so the attribute's text also matches inside a
        // longer name or a value: "name" is found in "displayname".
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
            // A tag that closes before the second quote cuts the clause at its ">", or at a "/"
            // standing before that.
            if (gt != npos && end > gt) {
                const std::size_t slash = element.find(L'/', at);
                end = (slash == npos || slash > gt) ? gt : slash;
            }
            clause = element.substr(at, end - at);
        }
        if (clause.empty())
            continue;
        const std::size_t equals = clause.find(L'=');
        const std::size_t quote = clause.find(L'"', equals == npos ? 0 : equals + 1);
        const std::size_t value = quote == npos ? 0 : quote + 1;
        // The last character is dropped as the closing quote. For b="1" the length is 5, value is
        // 3 and last is 4, which gives "1". An empty value, b="", has both at 3 and is not listed.
        // A cut clause loses a real character: b="xy gives "x".
        const std::size_t last = clause.length() - 1;
        if (value < last)
            values.push_back(clause.substr(value, last - value));
    }
    return values;
}

// Returns the first value found, or an empty text when there is none. An attribute with an empty
// value therefore looks the same as a missing one.
inline Text plainAttribute(const Text& text, const Text& name, const Text& attribute)
{
    const std::vector<Text> values = plainAttributeValues(text, name, attribute);
    return values.empty() ? Text() : values.front();
}

// The keyed lookup: the first result value of each element whose key value
// equals the one sought without regard to case.
inline std::vector<Text> plainKeyedValues(const Text& text, const Text& name, const Text& result, const Text& key,
                                          const Text& keyValue)
{
    std::vector<Text> out;
    for (const Text& element : plainGetElements(text, name)) {
        for (const Text& value : plainAttributeValues(element, name, key)) {
            if (QBUString(value).compare(QBUString(keyValue), QBString::CaseInsensitive) != 0)
                continue;
            const std::vector<Text> results = plainAttributeValues(element, name, result);
            if (!results.empty())
                out.push_back(results.front());
        }
    }
    return out;
}

// Builds the result from the matching elements alone: text between them is dropped, and without a
// match the result is empty. The child goes in before the first end tag of that name.
inline Text plainAppendChild(const Text& text, const Text& name, const Text& child)
{
    const Text endTag = L"</" + name + L">";
    Text result;
    for (Text element : plainGetElements(text, name)) {
        std::size_t at = element.find(endTag);
        if (at != Text::npos) {
            element.replace(at, endTag.length(), child + endTag);
        } else {
            // A self-closing element is opened to take the child: "<a/>" with the child "<b/>"
            // becomes "<a><b/></a>". An element with neither ending is passed on unchanged.
            at = element.find(L"/>");
            if (at != Text::npos)
                element.replace(at, 2, L">" + child + endTag);
        }
        result = result + element;
    }
    return result;
}

}  // namespace testing_support

#endif
