#include "qbsetup/framework/QBXMLResult.h"

#include "qbsetup/framework/QBXMLObject.h"

namespace {

const wchar_t* const statusName = L"QBStatus";
const wchar_t* const validationName = L"Validation";
const wchar_t* const messageName = L"Message";

}  // namespace

QBXMLResult::QBXMLResult() : m_result("result"), m_reboot("reboot"), m_extMessage("extMessage") {}

QBXMLResult::~QBXMLResult() {}

void QBXMLResult::addMessage(const QBUString& text) { m_messages.push_back(QBXMLObject::unescape(text)); }

QBUString QBXMLResult::getMessage(unsigned int index) const
{
    if (index >= m_messages.size())
        return QBUString();
    return m_messages[index];
}

QBUString QBXMLResult::getMessages() const
{
    std::wstring text;
    for (const QBUString& message : m_messages) {
        text += message.str();
        text += L'\n';
    }
    return QBUString(text);
}

QBUString QBXMLResult::withMessages(const QBUString& element, const QBUString& name) const
{
    std::vector<QBUString> children;
    children.reserve(m_messages.size());
    const std::vector<QBXMLAttribute> none;
    for (const QBUString& message : m_messages)
        children.push_back(QBXMLObject::buildElement(QBUString(messageName), none, QBXMLObject::escape(message)));
    return appendChildren(element, name, children);
}

void QBXMLResult::readMessages(const QBUString& text)
{
    QBXMLObject scanner;
    const QBUString name(messageName);
    const std::vector<QBUString> elements = scanner.getElements(text, name);
    for (const QBUString& element : elements)
        m_messages.push_back(scanner.getElementValue(element, name));
}

QBXMLStatus::QBXMLStatus() : m_elementName(statusName) {}

QBXMLStatus::QBXMLStatus(const QBUString& text) : m_elementName(statusName) { fromXML(text); }

QBXMLStatus& QBXMLStatus::operator=(const QBXMLStatus& other)
{
    if (this != &other) {
        m_elementName = other.m_elementName;
        m_result = other.m_result;
        m_extMessage = other.m_extMessage;
        m_messages = other.m_messages;
    }
    return *this;
}

QBXMLStatus::~QBXMLStatus() {}

QBUString QBXMLStatus::toXML() const
{
    if (m_result.getValue().empty())
        return QBUString();
    std::vector<QBXMLAttribute> attributes;
    attributes.push_back(m_result);
    attributes.push_back(m_reboot);
    attributes.push_back(m_extMessage);
    return withMessages(QBXMLObject::buildElement(m_elementName, attributes, QBUString()), m_elementName);
}

void QBXMLStatus::fromXML(const QBUString& text)
{
    QBXMLObject element;
    element.setText(text);
    m_elementName = statusName;
    const QBUString name(statusName);
    m_result.setValue(element.getAttribute(name, QBUString(L"result")));
    m_reboot.setValue(element.getAttribute(name, QBUString(L"reboot")));
    m_extMessage.setValue(element.getAttribute(name, QBUString(L"extMessage")));
    readMessages(text);
}

QBXMLValidation::QBXMLValidation() : m_elementName(validationName), m_type("type") {}

QBXMLValidation::QBXMLValidation(const QBUString& text) : m_elementName(validationName), m_type("type")
{
    fromXML(text);
}

QBXMLValidation& QBXMLValidation::operator=(const QBXMLValidation& other)
{
    if (this != &other) {
        m_elementName = other.m_elementName;
        m_type = other.m_type;
        m_result = other.m_result;
        m_messages = other.m_messages;
    }
    return *this;
}

QBXMLValidation::~QBXMLValidation() {}

void QBXMLValidation::setType(const QBString& type) { m_type.setValue(QBUString(type.str())); }

QBUString QBXMLValidation::toXML() const
{
    std::vector<QBXMLAttribute> attributes;
    attributes.push_back(m_type);
    attributes.push_back(m_result);
    return withMessages(QBXMLObject::buildElement(m_elementName, attributes, QBUString()), m_elementName);
}

void QBXMLValidation::fromXML(const QBUString& text)
{
    QBXMLObject element;
    element.setText(text);
    m_elementName = validationName;
    const QBUString name(validationName);
    m_type.setValue(element.getAttribute(name, QBUString(L"type")));
    m_result.setValue(element.getAttribute(name, QBUString(L"result")));
    readMessages(text);
}
