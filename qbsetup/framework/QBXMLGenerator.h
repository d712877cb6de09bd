// The common base of the element classes of the result documents: each
// holds one element as typed fields, writes itself as element text and
// fills itself from element text.
//
// The text form all of them share: "<", the name, each attribute with a
// value as ` name="escaped value" `, ">", the children, the end tag. No
// "/>" form, no declaration, no line breaks. Children are inserted right
// before the element's end tag, in the order they are added.
#ifndef QBSETUP_FRAMEWORK_QBXMLGENERATOR_H
#define QBSETUP_FRAMEWORK_QBXMLGENERATOR_H

#include "qbsetup/framework/QBString.h"

#include <cstddef>
#include <vector>

class QBXMLGenerator {
public:
    virtual QBUString toXML() const = 0;
    virtual void fromXML(const QBUString& text) = 0;
    virtual ~QBXMLGenerator();

protected:
    // Removes the element at the index by assigning every later element one
    // place down and dropping the last place, so that the element classes'
    // own assignment rules apply; an index outside the list changes nothing.
    template <typename Element>
    static void removeAt(std::vector<Element>& list, int index)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= list.size())
            return;
        for (std::size_t i = static_cast<std::size_t>(index); i + 1 < list.size(); ++i)
            list[i] = list[i + 1];
        list.pop_back();
    }
};

#endif
