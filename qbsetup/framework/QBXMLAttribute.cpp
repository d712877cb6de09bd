#include "qbsetup/framework/QBXMLAttribute.h"

#include "qbsetup/framework/QBXMLObject.h"

#include <utility>

namespace {

std::string_view nameOf(const char* name) { return name != nullptr ? std::string_view(name) : std::string_view(); }

}  // namespace

QBXMLAttribute::QBXMLAttribute(const char* name) : m_name(nameOf(name)) {}

QBXMLAttribute::QBXMLAttribute(const char* name, int number) : m_name(nameOf(name)), m_value(number) {}

QBXMLAttribute::QBXMLAttribute(const char* name, long number)
    : m_name(nameOf(name)), m_value(static_cast<int>(number), true)
{
}

QBXMLAttribute::QBXMLAttribute(const char* name, const char* value)
    : m_name(nameOf(name)), m_value(QBXMLObject::unescape(QBUString(value)))
{
}

QBXMLAttribute& QBXMLAttribute::operator=(const QBXMLAttribute& other)
{
    if (this != &other) {
        m_name = other.m_name;
        m_value = other.m_value;
    }
    return *this;
}

void QBXMLAttribute::setValue(const QBUString& text) { setValueFrom(text.str()); }

// A text without "&" holds no reference and is taken as it is. Otherwise
// it is decoded into a string of its own first: the text may be a piece of
// the value it replaces.
void QBXMLAttribute::setValueFrom(std::wstring_view text)
{
    if (text.find(L'&') == std::wstring_view::npos) {
        m_value.text().assign(text.data(), text.length());
        return;
    }
    std::wstring decoded;
    decoded.reserve(text.length());
    QBXMLObject::appendUnescaped(decoded, text);
    m_value.text().swap(decoded);
}

QBUString QBXMLAttribute::render() const
{
    std::wstring out;
    appendTo(out);
    return QBUString(std::move(out));
}

void QBXMLAttribute::appendTo(std::wstring& out) const
{
    if (m_name.empty() || m_value.empty())
        return;
    out += L' ';
    appendWide(out, m_name.data(), m_name.length());
    out.append(L"=\"", 2);
    QBXMLObject::appendEscaped(out, m_value.str());
    out.append(L"\" ", 2);
}
