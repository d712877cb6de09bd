// One named attribute of an element the system writes. The value is held
// plain and escaped only when the attribute is rendered into a start tag.
#ifndef QBSETUP_FRAMEWORK_QBXMLATTRIBUTE_H
#define QBSETUP_FRAMEWORK_QBXMLATTRIBUTE_H

#include "qbsetup/framework/QBString.h"

class QBXMLAttribute {
public:
    explicit QBXMLAttribute(const char* name);
    QBXMLAttribute(const char* name, int number);   // "%.4X"
    QBXMLAttribute(const char* name, long number);  // "%.4d"
    QBXMLAttribute(const char* name, const char* value);  // value decoded
    QBXMLAttribute(const QBXMLAttribute& other) = default;
    QBXMLAttribute& operator=(const QBXMLAttribute& other);

    QBString getName() const { return m_name; }
    // Entity references in the text are decoded before it is held.
    void setValue(const QBUString& text);
    QBUString getValue() const { return m_value; }
    // A blank, the name, "=", the escaped value in double quotes and a
    // blank; nothing at all when the name or the value is empty.
    QBUString render() const;

private:
    QBString m_name;
    QBUString m_value;
};

#endif
