// A whole result document as objects: the root element with its language,
// the system's identification, the operating system, the devices with their
// applications, validations and status, document-level validations and the
// document's status. The three document kinds (KRXInventory, KRXValidation,
// KRXExecution) differ only in the root element's name.
#ifndef QBSETUP_FRAMEWORK_QBXMLDATA_H
#define QBSETUP_FRAMEWORK_QBXMLDATA_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLAttribute.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLGenerator.h"
#include "qbsetup/framework/QBXMLOSInfo.h"
#include "qbsetup/framework/QBXMLResult.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qbxml {
class MarkedText;
}

class QBXMLData : public QBXMLGenerator {
public:
    // A new document; the system identifier is held as "%.4X" text. The
    // operating system is the running one (which may throw).
    QBXMLData(const QBString& rootName, const QBString& lang, int systemID);
    // A document read from text.
    explicit QBXMLData(const QBUString& text);
    explicit QBXMLData(std::wstring_view text);
    QBXMLData(const QBXMLData& other) = default;
    QBXMLData(QBXMLData&& other) = default;
    QBXMLData& operator=(const QBXMLData& other) = default;
    QBXMLData& operator=(QBXMLData&& other) = default;
    ~QBXMLData() override;

    // The System element only when the identifier reads as a hexadecimal
    // number above zero.
    QBUString toXML() const override;
    // Devices, validations (only when the text has no device) are appended;
    // the last status anywhere in the text wins.
    void fromXML(const QBUString& text) override;
    // toXML's text written at the end of "out".
    void appendXML(std::wstring& out) const;
    // The text of toXML with one more child after all the others, as
    // QBXMLObject::appendChild of the child to the root's name gives it
    // for that text.
    QBUString toXMLWithLastChild(const QBUString& child) const;
    // The same text, the devices let go one by one as they are written:
    // a large document's devices and its text are not held together.
    // The document keeps no device.
    QBUString takeXMLWithLastChild(const QBUString& child);
    // fromXML of a piece of a longer text.
    void readFrom(std::wstring_view text);
    // The same for a piece of a text whose tags are marked.
    void readFrom(const qbxml::MarkedText& text);

    QBUString getRootName() const { return m_rootName; }
    void setRootName(const QBUString& name) { m_rootName = name; }
    QBUString getLang() const { return m_lang.getValue(); }
    // As read from text: entity references are not decoded.
    QBUString getSystemID() const { return m_systemID; }
    QBUString getSystemModel() const { return m_systemModel; }
    void setSystemID(const QBUString& id) { m_systemID = id; }
    void setSystemModel(const QBUString& model) { m_systemModel = model; }

    QBXMLStatus& getStatus() { return m_status; }
    const QBXMLStatus& getStatus() const { return m_status; }
    QBXMLOSInfo& getOSInfo() { return m_osInfo; }
    const QBXMLOSInfo& getOSInfo() const { return m_osInfo; }
    std::vector<QBXMLDevice>& getDevices() { return m_devices; }
    const std::vector<QBXMLDevice>& getDevices() const { return m_devices; }
    std::vector<QBXMLValidation>& getValidations() { return m_validations; }
    const std::vector<QBXMLValidation>& getValidations() const { return m_validations; }
    void addDevice(const QBXMLDevice& device) { m_devices.push_back(device); }
    void addDevice(QBXMLDevice&& device) { m_devices.push_back(std::move(device)); }
    void addValidation(const QBXMLValidation& validation) { m_validations.push_back(validation); }
    // An index outside the list changes nothing.
    void removeDevice(int index) { removeAt(m_devices, index); }

    // The status's messages, a line feed, the document-level validations'
    // messages, then those of every device's validations (not the devices'
    // own status messages).
    QBUString getMessages() const;

private:
    // With "released", the document's own devices, each is let go once
    // written.
    QBUString written(const QBUString* lastChild, std::vector<QBXMLDevice>* released) const;
    void write(std::wstring& out, const QBUString* lastChild, std::vector<QBXMLDevice>* released) const;

    QBUString m_rootName;
    QBXMLAttribute m_lang;
    QBUString m_systemID;
    QBUString m_systemModel;
    QBXMLStatus m_status;
    QBXMLOSInfo m_osInfo;
    std::vector<QBXMLDevice> m_devices;
    std::vector<QBXMLValidation> m_validations;
};

#endif
