// Writes one element in the shared text form of the element classes
// straight into the buffer of the text being made: "<", the name, the
// attributes, ">", the children, the end tag. Each child is whatever the
// caller appends to the buffer after asking for it, often another
// element's writer; so a whole document is written into one buffer.
//
// The element classes' texts are defined as one QBXMLObject::appendChild
// per child. Writing the children in a row gives the same text when the
// engine would insert each child at the very end: the name is a plain tag
// name and no child brings in the element's end tag. finish() checks that
// on what was written and otherwise writes the element again by those
// steps, so the text is always theirs.
#ifndef QBSETUP_FRAMEWORK_QBXMLELEMENTWRITER_H
#define QBSETUP_FRAMEWORK_QBXMLELEMENTWRITER_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLAttribute.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QBXMLElementWriter {
public:
    // Writes "<" and the name at the end of "out"; both must outlive the
    // writer.
    QBXMLElementWriter(std::wstring& out, std::wstring_view name);
    QBXMLElementWriter(const QBXMLElementWriter&) = delete;
    QBXMLElementWriter& operator=(const QBXMLElementWriter&) = delete;

    // Only before the first child.
    void attribute(const QBXMLAttribute& attribute);
    // Starts the next child (an empty one too counts as a step) and hands
    // out the buffer to write it into.
    std::wstring& child();
    // A child that is already a text of its own.
    void child(std::wstring_view text);
    // Writes the end tag; the element is complete.
    void finish();

private:
    void closeStartTag();
    bool childrenEndAtTheEnd() const;
    void rewriteByTheSteps();

    std::wstring& m_out;
    const std::wstring_view m_name;
    const std::size_t m_start;
    std::size_t m_startTagEnd;
    bool m_markupInStartTag = false;
    std::vector<std::size_t> m_children;
};

// An element's text on its own: its appendXML written into a new buffer.
template <typename Element>
QBUString writtenText(const Element& element)
{
    std::wstring out;
    element.appendXML(out);
    return QBUString(std::move(out));
}

#endif
