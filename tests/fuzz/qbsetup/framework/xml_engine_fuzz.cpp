// Arbitrary text, each byte one character, searched and rebuilt by the XML
// engine. Beside "no crash and no hang": the indexed element list is the
// one the scanning steps give, also over a piece of the marked text, every
// element found is a piece of the text that starts with its start tag, the
// matching close is a ">", the attribute lookups give the steps' values,
// escaping is idempotent and leaves no bare markup, unescaping never
// lengthens (in place neither), and the one-pass builders give the plain
// steps' bytes.
#include "tests/qbsetup/framework/PlainXMLSteps.h"
#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const wchar_t* const kNames[] = {L"a", L"Device", L"X", L"?xml", L"", L"E", L"a b"};
const std::wstring_view kAttributes[] = {L"a", L"id", L"ab", L"", L"b"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const std::wstring name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    std::wstring text;
    for (size_t i = 1; i < size; ++i)
        text.push_back(static_cast<wchar_t>(data[i]));
    const QBUString wide(text);
    const QBUString wideName(name);

    const QBUStringList elements = QBXMLObject::getElements(wide, wideName);
    const std::vector<std::wstring> stepped = testing_support::plainGetElements(text, name);
    check(elements.size() == stepped.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        check(elements[i].str() == stepped[i]);
        check(text.find(elements[i].str()) != std::wstring::npos);
        check(elements[i].str().compare(0, name.length() + 1, L"<" + name) == 0);
    }
    // A list over the second half of the marked text is the list over that
    // half alone.
    const qbxml::TagMarks marks(text);
    const qbxml::TextView half = qbxml::TextView(text).substr(text.length() / 2);
    const qbxml::ElementList piece(qbxml::MarkedText(marks).piece(half), name);
    check(std::vector<std::wstring>(piece.begin(), piece.end()) ==
          testing_support::plainGetElements(std::wstring(half), name));
    const qbxml::ElementList list(text, name);
    std::wstring_view firsts[5];
    list.firstValues(kAttributes, firsts, 5);
    for (std::size_t k = 0; k < 5; ++k)
        check(std::wstring(firsts[k]) == testing_support::plainAttribute(text, name, std::wstring(kAttributes[k])));
    for (const QBUString& child : QBXMLObject::getChildElements(wide, wideName))
        check(text.find(child.str()) != std::wstring::npos);
    for (size_t from : {size_t(0), text.length() / 2}) {
        size_t close = QBXMLObject::findElementClose(text, from);
        check(close == 0 || (close < text.length() && text[close] == L'>'));
    }
    QBUString root = QBXMLObject::getRootName(wide);
    (void)root;
    QBXMLObject object;
    object.setText(wide);
    object.getElementValue(wideName);
    object.getElementData(wideName);
    object.getAttribute(wideName, QBUString(L"a"));
    object.getAttributeInt(wideName, QBUString(L"id"));
    object.findAttributes(wideName, QBUString(L"file"), QBUString(L"type"), QBUString(L"v"));

    const QBUString escaped = QBXMLObject::escape(wide);
    check(escaped.str() == testing_support::plainEscape(text));
    check(QBXMLObject::escape(escaped).str() == escaped.str());
    check(escaped.str().find_first_of(L"<>\"'") == std::wstring::npos);
    const QBUString unescaped = QBXMLObject::unescape(wide);
    check(unescaped.str() == testing_support::plainUnescape(text));
    check(unescaped.length() <= text.length());
    std::wstring inPlace = text;
    QBXMLObject::unescapeInPlace(inPlace);
    check(inPlace == unescaped.str());
    const std::wstring child = L"<c/>";
    check(QBXMLObject::appendChild(wide, wideName, QBUString(child)).str() ==
          testing_support::plainAppendChild(text, name, child));
    return 0;
}
