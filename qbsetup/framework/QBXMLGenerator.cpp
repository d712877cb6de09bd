#include "QBXMLGenerator.h"

#include "QBXMLAttribute.h"
#include "QBXMLScan.h"

QBXMLGenerator::~QBXMLGenerator() {}

void QBXMLGenerator::readAttributes(const qbxml::ElementList& elements, const std::wstring_view* names,
                                    QBXMLAttribute* const* attributes, std::size_t count)
{
    std::wstring_view values[qbxml::ElementList::kMostAtOnce];
    if (count > qbxml::ElementList::kMostAtOnce) {
        for (std::size_t k = 0; k < count; ++k)
            attributes[k]->setValueFrom(elements.firstValue(names[k]));
        return;
    }
    elements.firstValues(names, values, count);
    for (std::size_t k = 0; k < count; ++k)
        attributes[k]->setValueFrom(values[k]);
}
