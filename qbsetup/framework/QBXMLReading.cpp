/*
 * Passes looked-up attribute values to their setters and takes over the last of several statuses.
 */
#include "qbsetup/framework/QBXMLReading.h"

namespace qbxml {

void readAttributes(const ElementList& elements, const TextView* names, QBXMLAttribute* const* attributes,
                    std::size_t count)
{
    // The local array has only kMostAtOnce places, so a longer list is looked up name by name.
    if (count > ElementList::kMostAtOnce) {
        for (std::size_t k = 0; k < count; ++k)
            attributes[k]->setValueFrom(elements.firstValue(names[k]));
        return;
    }
    TextView values[ElementList::kMostAtOnce];
    elements.firstValues(names, values, count);
    for (std::size_t k = 0; k < count; ++k)
        attributes[k]->setValueFrom(values[k]);
}

void readLastStatus(QBXMLStatus& status, const MarkedText& text)
{
    const ElementList statuses(text, L"QBStatus");
    if (statuses.empty())
        return;
    // Reading appends messages, so a fresh status keeps the caller's old ones out of the result.
    QBXMLStatus last;
    last.readFrom(text.piece(statuses.back()));
    status = std::move(last);
}

}  // namespace qbxml
