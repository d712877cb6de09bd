#include "qbsetup/framework/QBXMLAttribute.h"

#include "qbsetup/framework/QBXMLObject.h"

QBXMLAttribute::QBXMLAttribute(const char* name) : m_name(name) {}

QBXMLAttribute::QBXMLAttribute(const char* name, int number) : m_name(name), m_value(number) {}

QBXMLAttribute::QBXMLAttribute(const char* name, long number)
    : m_name(name), m_value(static_cast<int>(number), true)
{
}

QBXMLAttribute::QBXMLAttribute(const char* name, const char* value)
    : m_name(name), m_value(QBXMLObject::unescape(QBUString(value)))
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

void QBXMLAttribute::setValue(const QBUString& text) { m_value = QBXMLObject::unescape(text); }

QBUString QBXMLAttribute::render() const
{
    if (m_name.empty() || m_value.empty())
        return QBUString();
    std::wstring out(L" ");
    out += QBUString(m_name.str()).str();
    out += L"=\"";
    out += QBXMLObject::escape(m_value).str();
    out += L"\" ";
    return QBUString(out);
}
