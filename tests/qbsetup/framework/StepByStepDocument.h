// A document's text built as the element rules tell it, every element with
// QBXMLObject::buildElement and one engine appendChild per child, each
// copying the whole text so far: quadratic, but the reference the element
// classes' one-pass writing must equal byte for byte.
#ifndef QBSETUP_TESTS_FRAMEWORK_STEPBYSTEPDOCUMENT_H
#define QBSETUP_TESTS_FRAMEWORK_STEPBYSTEPDOCUMENT_H

#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <vector>

namespace testing_support {

// Sets the value as it is and leaves escaping to buildElement. Since buildElement leaves out
// attributes with an empty value, callers can pass optional fields without testing them first.
inline QBXMLAttribute attributeOf(const char* name, const QBUString& value)
{
    QBXMLAttribute attribute(name);
    attribute.setValue(value);
    return attribute;
}

// Takes the text by value as its working copy. Each child goes in front of the end tag, so the
// children keep the order of the list, and an empty child adds nothing. No child may contain an
// element called name, because appendChild ends the element at the first end tag of that name and
// would cut off the rest.
inline QBUString withChildren(QBUString text, const QBUString& name, const std::vector<QBUString>& children)
{
    for (const QBUString& child : children)
        text = QBXMLObject::appendChild(text, name, child);
    return text;
}

// Serves both statuses and validations through their common base. Messages are escaped here
// because buildElement inserts content as it stands: the message a<b becomes
// <Message>a&lt;b</Message>.
inline std::vector<QBUString> messageElements(const QBXMLResult& result)
{
    std::vector<QBUString> children;
    for (const QBUString& message : result.getMessageList())
        children.push_back(QBXMLObject::buildElement(QBUString(L"Message"), std::vector<QBXMLAttribute>(),
                                                     QBXMLObject::escape(message)));
    return children;
}

inline QBUString stepByStepText(const QBXMLStatus& status)
{
    // Without a result the whole element is left out, even when there are messages or a reboot
    // value.
    if (status.getResult().empty())
        return QBUString();
    const QBUString name(L"QBStatus");
    const std::vector<QBXMLAttribute> attributes = {attributeOf("result", status.getResult()),
                                                    attributeOf("reboot", status.getReboot()),
                                                    attributeOf("extMessage", status.getExtMessage())};
    return withChildren(QBXMLObject::buildElement(name, attributes, QBUString()), name, messageElements(status));
}

// Unlike a status, a validation has no early return, so one without attributes and messages still
// gives <Validation></Validation>.
inline QBUString stepByStepText(const QBXMLValidation& validation)
{
    const QBUString name(L"Validation");
    const std::vector<QBXMLAttribute> attributes = {attributeOf("type", validation.getType()),
                                                    attributeOf("result", validation.getResult())};
    return withChildren(QBXMLObject::buildElement(name, attributes, QBUString()), name, messageElements(validation));
}

inline QBUString stepByStepText(const QBXMLApplication& application)
{
    const QBUString name(L"Application");
    const std::vector<QBXMLAttribute> attributes = {
        attributeOf("componentType", application.getComponentType()),
        attributeOf("subComponentID", application.getSubComponentID()),
        attributeOf("version", application.getVersion()), attributeOf("display", application.getDisplay())};
    std::vector<QBUString> children;
    // An application without a package version gets no Package child, not an empty one.
    if (!application.getPackageVersion().empty())
        children.push_back(QBXMLObject::buildElement(
            QBUString(L"Package"), std::vector<QBXMLAttribute>(1, attributeOf("version", application.getPackageVersion())),
            QBUString()));
    return withChildren(QBXMLObject::buildElement(name, attributes, QBUString()), name, children);
}

// The device's own fields are open to a derived class.
class DeviceSteps : public QBXMLDevice {
public:
    // The copy is needed because a derived class can reach protected members only through objects
    // of its own type, not through a plain QBXMLDevice.
    explicit DeviceSteps(const QBXMLDevice& device) : QBXMLDevice(device) {}

    QBUString text() const
    {
        std::vector<QBXMLAttribute> attributes(1, m_componentID);
        // The four ids are written together or not at all, and the location depends on them: a
        // device with a bus but no vendorID writes neither.
        if (numeric(m_vendorID) && numeric(m_deviceID) && numeric(m_subVendorID) && numeric(m_subDeviceID)) {
            attributes.push_back(m_vendorID);
            attributes.push_back(m_deviceID);
            attributes.push_back(m_subDeviceID);
            attributes.push_back(m_subVendorID);
            // Each part of the location is tested by itself, so a bus of xyz is dropped while a
            // numeric device number beside it is kept.
            for (const QBXMLAttribute* location : {&m_bus, &m_device, &m_function}) {
                if (numeric(*location))
                    attributes.push_back(*location);
            }
        }
        // Stands outside the id test, so a device whose ids are left out can still write its enum.
        if (numeric(m_enum))
            attributes.push_back(m_enum);
        attributes.push_back(m_display);
        std::vector<QBUString> children;
        for (const QBXMLApplication& application : m_applications)
            children.push_back(stepByStepText(application));
        for (const QBXMLValidation& validation : m_validations)
            children.push_back(stepByStepText(validation));
        // The status comes after the applications and validations. It is an empty text when the
        // status has no result, and then adds nothing.
        children.push_back(stepByStepText(m_status));
        // The braces matter: with parentheses the line would be read as the declaration of a
        // function called name.
        const QBUString name{std::wstring(m_elementName)};
        return withChildren(QBXMLObject::buildElement(name, attributes, QBUString()), name, children);
    }

private:
    // Zero counts as a number, so "0000" is written. Words such as xyz come out of hexToInt below
    // zero, and so does FFFFFFFF.
    static bool numeric(const QBXMLAttribute& attribute) { return hexToInt(attribute.getValue()) >= 0; }
};

// Puts the children in the fixed order system, operating system, devices, validations, status,
// whatever order the document was read in.
inline QBUString stepByStepText(const QBXMLData& document)
{
    const std::vector<QBXMLAttribute> lang(1, attributeOf("lang", document.getLang()));
    const QBUString text = QBXMLObject::buildElement(document.getRootName(), lang, QBUString());
    std::vector<QBUString> children;
    // The test is above zero here, not from zero as for a device's numbers: a systemID of 0000
    // leaves out the System element, while 01A3, which is 419, writes it.
    if (hexToInt(document.getSystemID()) > 0) {
        const std::vector<QBXMLAttribute> system = {attributeOf("systemID", document.getSystemID()),
                                                    attributeOf("systemModel", document.getSystemModel())};
        children.push_back(QBXMLObject::buildElement(QBUString(L"System"), system, QBUString()));
    }
    // Taken from the class's own toXML and not built step by step. It describes the running
    // kernel, so both texts of a comparison have to be made while the kernel reports the same
    // version.
    children.push_back(document.getOSInfo().toXML());
    for (const QBXMLDevice& device : document.getDevices())
        children.push_back(DeviceSteps(device).text());
    for (const QBXMLValidation& validation : document.getValidations())
        children.push_back(stepByStepText(validation));
    children.push_back(stepByStepText(document.getStatus()));
    return withChildren(text, document.getRootName(), children);
}

}  // namespace testing_support

#endif
