// The framework's XML text engine. It holds one document or fragment as
// wide text and answers every question by searching the characters again:
// there is no parser and no tree. The scanning rules are exact and callers
// rely on their results for unusual and malformed texts too (elements are
// not nested by name, only double-quoted values are values, a blank is the
// only separator inside a tag, "<!" opens no tag).
//
// Positions are character indexes; npos means not found.
#ifndef QBSETUP_FRAMEWORK_QBXMLOBJECT_H
#define QBSETUP_FRAMEWORK_QBXMLOBJECT_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLAttribute.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

typedef std::vector<QBUString> QBUStringList;

class QBXMLObject {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    QBXMLObject();
    QBXMLObject(const QBXMLObject& other);
    QBXMLObject& operator=(const QBXMLObject& other);
    virtual ~QBXMLObject();

    // Makes the file's content the text; raises QBException 6047 or 6046
    // (and keeps the previous text) when the file cannot be read.
    void load(const QBString& path);
    void setText(const QBUString& text);
    void setText(QBUString&& text);
    void setText(const QBString& text);
    QBUString getText() const { return m_text; }
    // The text itself, valid while the object holds it.
    const QBUString& text() const { return m_text; }
    // Hands the text over; the object is left empty.
    QBUString takeText();

    QBUStringList getElements(const QBUString& name) const;
    static QBUStringList getElements(const QBUString& text, const QBUString& name);
    QBUString getElementValue(const QBUString& name) const;
    static QBUString getElementValue(const QBUString& text, const QBUString& name);
    QBUString getElementData(const QBUString& name) const;
    static QBUString getElementData(const QBUString& text, const QBUString& name);
    static QBUStringList getChildElements(const QBUString& text, const QBUString& name);
    QBUString getRootName() const;
    static QBUString getRootName(const QBUString& text);

    QBUStringList getAttributeValues(const QBUString& name, const QBUString& attribute) const;
    static QBUStringList getAttributeValues(const QBUString& text, const QBUString& name, const QBUString& attribute);
    QBUString getAttribute(const QBUString& name, const QBUString& attribute) const;
    QBString getAttribute(const QBString& name, const QBString& attribute) const;
    int getAttributeInt(const QBUString& name, const QBUString& attribute) const;
    int getAttributeInt(const QBString& name, const QBString& attribute) const;
    float getAttributeFloat(const QBUString& name, const QBUString& attribute) const;
    float getAttributeFloat(const QBString& name, const QBString& attribute) const;

    QBUString findAttribute(const QBUString& name, const QBUString& resultAttribute,
                            const QBUString& keyAttribute, const QBUString& keyValue) const;
    QBString findAttribute(const QBString& name, const QBString& resultAttribute,
                           const QBString& keyAttribute, const QBString& keyValue) const;
    QBUStringList findAttributes(const QBUString& name, const QBUString& resultAttribute,
                                 const QBUString& keyAttribute, const QBUString& keyValue) const;

    static QBUString buildElement(const QBUString& name, const std::vector<QBXMLAttribute>& attributes,
                                  const QBUString& content);
    static QBUString appendChild(const QBUString& text, const QBUString& name, const QBUString& child);
    static QBUString escape(const QBUString& text);
    static QBUString unescape(const QBUString& text);
    // escape and unescape of a text, written at the end of "out".
    static void appendEscaped(std::wstring& out, std::wstring_view text);
    static void appendUnescaped(std::wstring& out, std::wstring_view text);
    // unescape over the text itself.
    static void unescapeInPlace(std::wstring& text);

    // The scanning steps the queries are made of.
    //
    // The tag at or after "from" ("<!" opens none): the position of its ">",
    // or 0 when there is no further tag (also when the text ends inside it).
    static std::size_t scanTag(const std::wstring& text, std::size_t from, std::wstring& name, bool& isEndTag);
    // The first start tag of that name at or after "from", "<" through ">";
    // empty when there is none.
    static std::wstring findStartTag(const std::wstring& text, const std::wstring& name, std::size_t from);
    static std::wstring makeEndTag(const std::wstring& name);
    static std::wstring getElementText(const std::wstring& text, const std::wstring& name, std::size_t from,
                                       bool whole);
    static std::size_t findElementEnd(const std::wstring& text, const std::wstring& name, std::size_t from);
    // The ">" of the end tag that closes the first tag at or after "from",
    // counting depth by tags; 0 when the tags run out.
    static std::size_t findElementClose(const std::wstring& text, std::size_t from);
    static std::vector<std::wstring> getAttributeClauses(const std::wstring& text, const std::wstring& name,
                                                         const std::wstring& attribute);

private:
    QBUString m_text;
};

#endif
