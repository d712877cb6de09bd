// What the element classes' readers share: reading a text that is not
// marked yet, an element's attributes read with one search, every element
// of a name read into a list, and the status the last QBStatus gives.
#ifndef QBSETUP_FRAMEWORK_QBXMLREADING_H
#define QBSETUP_FRAMEWORK_QBXMLREADING_H

#include "qbsetup/framework/QBXMLAttribute.h"
#include "qbsetup/framework/QBXMLResult.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace qbxml {

// readFrom of a text not marked yet: marks it, then reads.
template <typename Element>
void readMarking(Element& element, TextView text)
{
    const TagMarks marks(text);
    element.readFrom(MarkedText(marks));
}

// Each attribute takes, through its value setter, the first value the
// attribute lookup finds for its name over the elements: what one lookup
// per attribute gives, with one search of each element.
void readAttributes(const ElementList& elements, const TextView* names, QBXMLAttribute* const* attributes,
                    std::size_t count);

template <std::size_t N>
void readAttributes(const ElementList& elements, const TextView (&names)[N], QBXMLAttribute* const (&attributes)[N])
{
    readAttributes(elements, names, attributes, N);
}

// Every element of the name anywhere in the text, in document order, read
// and appended to the list.
// Each is read in its place in the list; an empty list is given its size
// at once.
template <typename Element>
void appendElements(std::vector<Element>& list, const MarkedText& text, TextView name)
{
    const ElementList elements(text, name);
    if (list.empty())
        list.reserve(elements.size());
    for (TextView element : elements) {
        list.emplace_back();
        list.back().readFrom(text.piece(element));
    }
}

// Status assignment never carries the reboot value, so assigning every
// QBStatus of the text in turn leaves what assigning the last one leaves;
// without any the status stays as it is.
void readLastStatus(QBXMLStatus& status, const MarkedText& text);

}  // namespace qbxml

#endif
