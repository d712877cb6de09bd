/*
 * Keeps a result as attribute values plus a list of message texts, and converts it to an XML
 * element and back. For writing, appendXML produces the text toXML returns: attributes first,
 * since they belong in the start tag, then one child per message. For reading, fromXML passes a
 * view to one readFrom, which marks the tags and calls the other readFrom, where the values are
 * taken. Messages pile up over repeated reads, so replacing them takes a new object or an
 * assignment.
 */
#include "qbsetup/framework/QBXMLResult.h"

#include "qbsetup/framework/QBXMLElementWriter.h"
#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/framework/QBXMLReading.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <utility>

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
    appendMessages(text);
    return QBUString(std::move(text));
}

// The last message gets a line feed too: "a" and "b" give "a\nb\n", and no messages add nothing.
void QBXMLResult::appendMessages(std::wstring& out) const
{
    for (const QBUString& message : m_messages) {
        out += message.str();
        out += L'\n';
    }
}

void QBXMLResult::writeMessages(QBXMLElementWriter& element) const
{
    for (const QBUString& message : m_messages) {
        std::wstring& out = element.child();
        out += L"<Message>";
        QBXMLObject::appendEscaped(out, message.str());
        out += L"</Message>";
    }
}

std::size_t QBXMLResult::lengthHint(std::wstring_view elementName) const
{
    // The two tags take the name twice plus five characters for "<", ">", "</" and ">": 21 for
    // QBStatus. The 19 below is "<Message>" (9) plus "</Message>" (10). Growth by escaping is not
    // counted, so this is an estimate.
    std::size_t length = 2 * elementName.length() + 5 + m_result.lengthHint();
    for (const QBUString& message : m_messages)
        length += message.length() + 19;
    return length;
}

void QBXMLResult::readMessages(const qbxml::MarkedText& text)
{
    const qbxml::ElementList elements(text, messageName);
    // The count covers only the new messages, so it is the right capacity only for an empty list.
    if (m_messages.empty())
        m_messages.reserve(elements.size());
    // Only the content between the tags is kept, copied because the views point into the caller's
    // text. An empty "<Message/>" still adds an empty message, so the count matches the elements.
    for (std::wstring_view element : elements)
        m_messages.emplace_back(std::wstring(qbxml::elementText(element, messageName, 0, false)));
}

QBXMLStatus::QBXMLStatus() : m_elementName(statusName) {}

QBXMLStatus::QBXMLStatus(const QBUString& text) : m_elementName(statusName) { fromXML(text); }

// Unlike this assignment, the defaulted copy constructor does carry the reboot value over.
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

QBXMLStatus& QBXMLStatus::operator=(QBXMLStatus&& other) noexcept
{
    // Moving a list onto itself could lose its content, hence the check.
    if (this != &other) {
        m_elementName = other.m_elementName;
        m_result = std::move(other.m_result);
        m_extMessage = std::move(other.m_extMessage);
        m_messages = std::move(other.m_messages);
    }
    return *this;
}

QBXMLStatus::~QBXMLStatus() {}

QBUString QBXMLStatus::toXML() const { return writtenText(*this); }

void QBXMLStatus::appendXML(std::wstring& out) const
{
    // Without a result nothing is written, even when messages or other values are set; lengthHint
    // gives 0 for the same case.
    if (m_result.value().empty())
        return;
    QBXMLElementWriter element(out, m_elementName);
    element.attribute(m_result);
    element.attribute(m_reboot);
    element.attribute(m_extMessage);
    writeMessages(element);
    element.finish();
}

std::size_t QBXMLStatus::lengthHint() const
{
    if (m_result.value().empty())
        return 0;
    // The base class has to be named, because this lengthHint hides the inherited one. The base
    // already counts the result attribute.
    return QBXMLResult::lengthHint(m_elementName) + m_reboot.lengthHint() + m_extMessage.lengthHint();
}

void QBXMLStatus::fromXML(const QBUString& text) { readFrom(text.str()); }

void QBXMLStatus::readFrom(std::wstring_view text) { qbxml::readMarking(*this, text); }

void QBXMLStatus::readFrom(const qbxml::MarkedText& text)
{
    m_elementName = statusName;
    static const std::wstring_view names[] = {L"result", L"reboot", L"extMessage"};
    // Same order as the names above, since the two arrays are paired by index.
    QBXMLAttribute* const attributes[] = {&m_result, &m_reboot, &m_extMessage};
    // Each value comes from the first QBStatus that has a non-empty one, so they can come from
    // different elements: <QBStatus result="1"/><QBStatus result="2" extMessage="x"/> gives result
    // 1 and extended message x.
    qbxml::readAttributes(qbxml::ElementList(text, statusName), names, attributes);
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

QBXMLValidation& QBXMLValidation::operator=(QBXMLValidation&& other) noexcept
{
    if (this != &other) {
        m_elementName = other.m_elementName;
        m_type = std::move(other.m_type);
        m_result = std::move(other.m_result);
        m_messages = std::move(other.m_messages);
    }
    return *this;
}

QBXMLValidation::~QBXMLValidation() {}

void QBXMLValidation::setType(const QBString& type) { m_type.setValue(QBUString(type.str())); }

QBUString QBXMLValidation::toXML() const { return writtenText(*this); }

// Reboot and extended-message values set through the inherited setters are not written here, nor
// does readFrom look them up.
void QBXMLValidation::appendXML(std::wstring& out) const
{
    QBXMLElementWriter element(out, m_elementName);
    element.attribute(m_type);
    element.attribute(m_result);
    writeMessages(element);
    element.finish();
}

std::size_t QBXMLValidation::lengthHint() const { return QBXMLResult::lengthHint(m_elementName) + m_type.lengthHint(); }

void QBXMLValidation::fromXML(const QBUString& text) { readFrom(text.str()); }

void QBXMLValidation::readFrom(std::wstring_view text) { qbxml::readMarking(*this, text); }

void QBXMLValidation::readFrom(const qbxml::MarkedText& text)
{
    m_elementName = validationName;
    static const std::wstring_view names[] = {L"type", L"result"};
    QBXMLAttribute* const attributes[] = {&m_type, &m_result};
    qbxml::readAttributes(qbxml::ElementList(text, validationName), names, attributes);
    // Takes the Message elements of the whole text, not just those inside the first Validation, so
    // callers pass the piece they mean.
    readMessages(text);
}
