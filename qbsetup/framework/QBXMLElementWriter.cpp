#include "qbsetup/framework/QBXMLElementWriter.h"

#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/framework/QBXMLScan.h"

namespace {

const std::size_t npos = std::wstring::npos;

// Inserting a child before the first end tag of the element, as the engine
// does, is the same as writing it at the end when the element's start tag
// is found at the start of the text and the only end tag of the name is the
// final one. The name must therefore be a plain tag name: no blank, no
// "<", ">" or "/" (which would also let the end tag overlap itself) and no
// leading "?".
bool isPlainName(std::wstring_view name)
{
    if (name.empty() || name[0] == L'?')
        return false;
    return name.find_first_of(L" <>/") == npos;
}

}  // namespace

QBXMLElementWriter::QBXMLElementWriter(std::wstring& out, std::wstring_view name)
    : m_out(out), m_name(name), m_start(out.size()), m_startTagEnd(npos)
{
    m_out += L'<';
    m_out.append(m_name);
}

void QBXMLElementWriter::attribute(const QBXMLAttribute& attribute)
{
    const std::size_t from = m_out.size();
    attribute.appendTo(m_out);
    m_markupInStartTag = m_markupInStartTag || qbxml::findChar(m_out, L'<', from) != npos;
}

void QBXMLElementWriter::closeStartTag()
{
    if (m_startTagEnd != npos)
        return;
    m_out += L'>';
    m_startTagEnd = m_out.size();
}

std::wstring& QBXMLElementWriter::child()
{
    closeStartTag();
    m_children.push_back(m_out.size());
    return m_out;
}

void QBXMLElementWriter::child(std::wstring_view text) { child().append(text); }

void QBXMLElementWriter::finish()
{
    closeStartTag();
    m_out += L"</";
    m_out.append(m_name);
    m_out += L'>';
    if (!m_children.empty() && !childrenEndAtTheEnd())
        rewriteByTheSteps();
}

// The element starts with its own start tag, which is no empty-element tag,
// and the first end tag of the name is the last thing in it. An end tag
// found in the start tag would start at a "<" there, which only an
// attribute's name could bring; the children are searched in any case.
bool QBXMLElementWriter::childrenEndAtTheEnd() const
{
    if (!isPlainName(m_name))
        return false;
    const std::wstring_view element = std::wstring_view(m_out).substr(m_start);
    const std::size_t close = qbxml::findChar(element, L'>', 0);
    if (close == npos || close == 0 || element[close - 1] == L'/')
        return false;
    const std::size_t endTagStart = element.length() - (m_name.length() + 3);
    const std::size_t searchFrom = m_markupInStartTag ? 0 : m_startTagEnd - m_start;
    return qbxml::findEndTag(element, m_name, searchFrom) == endTagStart;
}

void QBXMLElementWriter::rewriteByTheSteps()
{
    const std::wstring_view written(m_out);
    const std::size_t endTagStart = m_out.size() - (m_name.length() + 3);
    std::vector<QBUString> children;
    children.reserve(m_children.size());
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        const std::size_t end = i + 1 < m_children.size() ? m_children[i + 1] : endTagStart;
        children.push_back(QBUString(std::wstring(written.substr(m_children[i], end - m_children[i]))));
    }
    std::wstring bare(written.substr(m_start, m_startTagEnd - m_start));
    bare.append(written.substr(endTagStart));
    const QBUString name{std::wstring(m_name)};
    QBUString element{std::move(bare)};
    for (const QBUString& child : children)
        element = QBXMLObject::appendChild(element, name, child);
    m_out.resize(m_start);
    m_out += element.str();
}
