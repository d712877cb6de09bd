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

#include <vector>

class QBXMLResult : public QBXMLGenerator {
public:
    QBXMLResult();
    QBXMLResult(const QBXMLResult& other) = default;
    QBXMLResult& operator=(const QBXMLResult& other) = delete;
    ~QBXMLResult() override;

    void addMessage(const QBUString& text);
    // Empty when the index is not below the count.
    QBUString getMessage(unsigned int index) const;
    unsigned int getMessageCount() const { return static_cast<unsigned int>(m_messages.size()); }
    std::vector<QBUString> getMessageList() const { return m_messages; }
    // Every message followed by a line feed.
    QBUString getMessages() const;

    void setResult(const QBUString& value) { m_result.setValue(value); }
    void setReboot(const QBUString& value) { m_reboot.setValue(value); }
    void setExtMessage(const QBUString& value) { m_extMessage.setValue(value); }
    QBUString getResult() const { return m_result.getValue(); }
    QBUString getReboot() const { return m_reboot.getValue(); }
    QBUString getExtMessage() const { return m_extMessage.getValue(); }

protected:
    // The element text with one Message child per message.
    QBUString withMessages(const QBUString& element, const QBUString& name) const;
    // Appends the content of every Message element of the text, as written.
    void readMessages(const QBUString& text);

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
    // Copies the element name, result, extended message and messages; the
    // reboot value stays as it was.
    QBXMLStatus& operator=(const QBXMLStatus& other);
    ~QBXMLStatus() override;

    // Empty while the result is empty.
    QBUString toXML() const override;
    void fromXML(const QBUString& text) override;

private:
    QBUString m_elementName;
};

class QBXMLValidation : public QBXMLResult {
public:
    QBXMLValidation();
    explicit QBXMLValidation(const QBUString& text);
    QBXMLValidation(const QBXMLValidation& other) = default;
    // Copies the element name, type, result and messages; the reboot and
    // extended-message values stay as they were.
    QBXMLValidation& operator=(const QBXMLValidation& other);
    ~QBXMLValidation() override;

    void setType(const QBString& type);
    QBUString getType() const { return m_type.getValue(); }

    // Always written, even with no values at all.
    QBUString toXML() const override;
    void fromXML(const QBUString& text) override;

private:
    QBUString m_elementName;
    QBXMLAttribute m_type;
};

#endif
