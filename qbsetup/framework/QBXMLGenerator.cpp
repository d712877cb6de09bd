#include "qbsetup/framework/QBXMLGenerator.h"

#include "qbsetup/framework/QBXMLObject.h"

#include <string>

QBXMLGenerator::~QBXMLGenerator() {}

namespace {

// Inserting a child before the first end tag of the element, as the engine
// does, is the same as concatenating the children when the element's start
// tag is found at the start of the text and the only end tag of the name is
// the final one. The name must therefore be a plain tag name: no blank, no
// "<", ">" or "/" (which would also let the end tag overlap itself) and no
// leading "?".
bool plainName(const std::wstring& name)
{
    if (name.empty() || name[0] == L'?')
        return false;
    return name.find_first_of(L" <>/") == std::wstring::npos;
}

}  // namespace

QBUString QBXMLGenerator::appendChildren(const QBUString& element, const QBUString& name,
                                         const std::vector<QBUString>& children)
{
    const std::wstring& text = element.str();
    const std::wstring endTag = L"</" + name.str() + L">";

    bool fast = plainName(name.str()) && text.size() > name.length() + 1 && text[0] == L'<' &&
                text.compare(1, name.length(), name.str()) == 0 &&
                (text[name.length() + 1] == L' ' || text[name.length() + 1] == L'>');
    if (fast) {
        const std::size_t close = text.find(L'>');
        fast = close != std::wstring::npos && text[close - 1] != L'/' && text.size() >= endTag.size() &&
               text.find(endTag) == text.size() - endTag.size();
    }
    std::wstring joined;
    if (fast) {
        std::size_t total = text.size();
        for (const QBUString& child : children)
            total += child.length();
        joined.reserve(total);
        joined.append(text, 0, text.size() - endTag.size());
        for (const QBUString& child : children)
            joined.append(child.str());
        joined.append(endTag);
        fast = joined.find(endTag) == joined.size() - endTag.size();
    }
    if (fast)
        return QBUString(joined);

    QBUString result = element;
    for (const QBUString& child : children)
        result = QBXMLObject::appendChild(result, name, child);
    return result;
}
