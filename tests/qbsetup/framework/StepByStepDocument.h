// A document's text built as the element rules tell it, one engine
// appendChild per child, each copying the whole text so far: quadratic, but
// the reference the document's own one-pass writing must equal byte for
// byte.
#ifndef QBSETUP_TESTS_FRAMEWORK_STEPBYSTEPDOCUMENT_H
#define QBSETUP_TESTS_FRAMEWORK_STEPBYSTEPDOCUMENT_H

#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <vector>

namespace testing_support {

inline QBUString stepByStepText(const QBXMLData& document)
{
    std::vector<QBXMLAttribute> lang(1, QBXMLAttribute("lang"));
    lang[0].setValue(document.getLang());
    QBUString text = QBXMLObject::buildElement(document.getRootName(), lang, QBUString());
    std::vector<QBUString> children;
    if (hexToInt(document.getSystemID()) > 0) {
        std::vector<QBXMLAttribute> system;
        system.push_back(QBXMLAttribute("systemID"));
        system.back().setValue(document.getSystemID());
        system.push_back(QBXMLAttribute("systemModel"));
        system.back().setValue(document.getSystemModel());
        children.push_back(QBXMLObject::buildElement(QBUString(L"System"), system, QBUString()));
    }
    children.push_back(document.getOSInfo().toXML());
    for (const QBXMLDevice& device : document.getDevices())
        children.push_back(device.toXML());
    for (const QBXMLValidation& validation : document.getValidations())
        children.push_back(validation.toXML());
    children.push_back(document.getStatus().toXML());
    for (const QBUString& child : children)
        text = QBXMLObject::appendChild(text, document.getRootName(), child);
    return text;
}

}  // namespace testing_support

#endif
