// One named attribute of an element the system writes. The value is held
// plain and escaped only when the attribute is rendered into a start tag.
// The name is the caller's text itself, not a copy: the element classes
// name their attributes with literals, and every element read or written
// would otherwise copy each of its names. A name must outlive the
// attribute; a null name is the empty one.
#ifndef QBSETUP_FRAMEWORK_QBXMLATTRIBUTE_H
#define QBSETUP_FRAMEWORK_QBXMLATTRIBUTE_H

#include "qbsetup/framework/QBString.h"

#include <string>
#include <string_view>

class QBXMLAttribute {
public:
    explicit QBXMLAttribute(const char* name);
    QBXMLAttribute(const char* name, int number);   // "%.4X"
    QBXMLAttribute(const char* name, long number);  // "%.4d"
    QBXMLAttribute(const char* name, const char* value);  // value decoded
    QBXMLAttribute(const QBXMLAttribute& other) = default;
    QBXMLAttribute(QBXMLAttribute&& other) noexcept = default;
    QBXMLAttribute& operator=(const QBXMLAttribute& other);
    QBXMLAttribute& operator=(QBXMLAttribute&& other) noexcept = default;

    QBString getName() const { return QBString(std::string(m_name)); }
    // Entity references in the text are decoded before it is held.
    void setValue(const QBUString& text);
    // The same for a piece of a longer text.
    void setValueFrom(std::wstring_view text);
    QBUString getValue() const { return m_value; }
    // The value as held, valid while the attribute holds it.
    const QBUString& value() const { return m_value; }
    // A blank, the name, "=", the escaped value in double quotes and a
    // blank; nothing at all when the name or the value is empty.
    QBUString render() const;
    // The rendering written at the end of "out".
    void appendTo(std::wstring& out) const;
    // About the rendering's length (escaping left aside), for reserving.
    std::size_t lengthHint() const
    {
        return m_name.empty() || m_value.empty() ? 0 : m_name.length() + m_value.length() + 5;
    }

private:
    std::string_view m_name;
    QBUString m_value;
};

#endif
