// Result elements: a result value, optional reboot and extended-message
// values and a list of message texts. QBXMLStatus writes and reads them as
// the QBStatus element (of a document or of one device), QBXMLValidation as
// the Validation element, which adds a type ("qualification", "hard",
// "soft", "info", "install").
//
// Attribute values and messages added here are held decoded; messages read
// from text are held exactly as written, entity references included, and
// since escaping leaves references alone they are written back unchanged.
#ifndef QBSETUP_FRAMEWORK_QBXMLRESULT_H
#define QBSETUP_FRAMEWORK_QBXMLRESULT_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLAttribute.h"
#include "qbsetup/framework/QBXMLGenerator.h"

#include <string>
#include <string_view>
#include <vector>

class QBXMLElementWriter;
namespace qbxml {
class MarkedText;
}

class QBXMLResult : public QBXMLGenerator {
public:
    QBXMLResult();
    QBXMLResult(const QBXMLResult& other) = default;
    QBXMLResult(QBXMLResult&& other) noexcept = default;
    QBXMLResult& operator=(const QBXMLResult& other) = delete;
    ~QBXMLResult() override;

    void addMessage(const QBUString& text);
    // Empty when the index is not below the count.
    QBUString getMessage(unsigned int index) const;
    unsigned int getMessageCount() const { return static_cast<unsigned int>(m_messages.size()); }
    std::vector<QBUString> getMessageList() const { return m_messages; }
    // Every message followed by a line feed.
    QBUString getMessages() const;
    // The same text written at the end of "out".
    void appendMessages(std::wstring& out) const;

    void setResult(const QBUString& value) { m_result.setValue(value); }
    void setReboot(const QBUString& value) { m_reboot.setValue(value); }
    void setExtMessage(const QBUString& value) { m_extMessage.setValue(value); }
    QBUString getResult() const { return m_result.getValue(); }
    QBUString getReboot() const { return m_reboot.getValue(); }
    QBUString getExtMessage() const { return m_extMessage.getValue(); }
    // The values as held, valid while the element holds them.
    const QBUString& result() const { return m_result.value(); }
    const QBUString& extMessage() const { return m_extMessage.value(); }

protected:
    // One Message child per message, escaped.
    void writeMessages(QBXMLElementWriter& element) const;
    // About the length of the messages and the element's own tags.
    std::size_t lengthHint(std::wstring_view elementName) const;
    // Appends the content of every Message element of the text, as written.
    void readMessages(const qbxml::MarkedText& text);

    std::vector<QBUString> m_messages;
    QBXMLAttribute m_result;
    QBXMLAttribute m_reboot;
    QBXMLAttribute m_extMessage;
};

class QBXMLStatus : public QBXMLResult {
public:
    QBXMLStatus();
    explicit QBXMLStatus(const QBUString& text);
    QBXMLStatus(const QBXMLStatus& other) = default;
    QBXMLStatus(QBXMLStatus&& other) noexcept = default;
    // Copies (or moves) the element name, result, extended message and
    // messages; the reboot value stays as it was.
    QBXMLStatus& operator=(const QBXMLStatus& other);
    QBXMLStatus& operator=(QBXMLStatus&& other) noexcept;
    ~QBXMLStatus() override;

    // Empty while the result is empty.
    QBUString toXML() const override;
    void fromXML(const QBUString& text) override;
    // toXML's text written at the end of "out".
    void appendXML(std::wstring& out) const;
    // About the length of that text, for reserving.
    std::size_t lengthHint() const;
    // fromXML of a piece of a longer text.
    void readFrom(std::wstring_view text);
    // The same for a piece of a text whose tags are marked.
    void readFrom(const qbxml::MarkedText& text);

private:
    std::wstring_view m_elementName;  // a literal of the class
};

class QBXMLValidation : public QBXMLResult {
public:
    QBXMLValidation();
    explicit QBXMLValidation(const QBUString& text);
    QBXMLValidation(const QBXMLValidation& other) = default;
    QBXMLValidation(QBXMLValidation&& other) noexcept = default;
    // Copies (or moves) the element name, type, result and messages; the
    // reboot and extended-message values stay as they were.
    QBXMLValidation& operator=(const QBXMLValidation& other);
    QBXMLValidation& operator=(QBXMLValidation&& other) noexcept;
    ~QBXMLValidation() override;

    void setType(const QBString& type);
    QBUString getType() const { return m_type.getValue(); }
    // The type as held, valid while the validation holds it.
    const QBUString& type() const { return m_type.value(); }

    // Always written, even with no values at all.
    QBUString toXML() const override;
    void fromXML(const QBUString& text) override;
    // toXML's text written at the end of "out".
    void appendXML(std::wstring& out) const;
    // About the length of that text, for reserving.
    std::size_t lengthHint() const;
    // fromXML of a piece of a longer text.
    void readFrom(std::wstring_view text);
    // The same for a piece of a text whose tags are marked.
    void readFrom(const qbxml::MarkedText& text);

private:
    std::wstring_view m_elementName;  // a literal of the class
    QBXMLAttribute m_type;
};

#endif
