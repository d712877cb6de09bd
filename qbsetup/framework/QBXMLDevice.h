// The Device element: one device of the system with its PCI identifiers and
// location, component identifier and display name, the applications
// (firmware components) found on it, the validations given for it and its
// status. All attribute values are text; only the getters and the write
// rules give them a numeric meaning.
#ifndef QBSETUP_FRAMEWORK_QBXMLDEVICE_H
#define QBSETUP_FRAMEWORK_QBXMLDEVICE_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLApplication.h"
#include "qbsetup/framework/QBXMLAttribute.h"
#include "qbsetup/framework/QBXMLGenerator.h"
#include "qbsetup/framework/QBXMLResult.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qbxml {
class MarkedText;
}

class QBXMLDevice : public QBXMLGenerator {
public:
    // PCI identifiers, bus, device and function 0000; the texts empty.
    QBXMLDevice();
    // Identifiers as "%.4X", bus, device and function as "%.4d".
    QBXMLDevice(const char* display, int vendorID, int subVendorID, int deviceID, int subDeviceID, int bus,
                int device, int function);
    // Every numeric attribute holds the text of -1 (eight F digits), so
    // only the component identifier and the display name are written.
    QBXMLDevice(const char* display, const char* componentID);
    explicit QBXMLDevice(const QBUString& text);
    QBXMLDevice(const QBXMLDevice& other) = default;
    QBXMLDevice(QBXMLDevice&& other) noexcept = default;
    // The status is assigned by its own rule (its reboot value stays).
    QBXMLDevice& operator=(const QBXMLDevice& other) = default;
    QBXMLDevice& operator=(QBXMLDevice&& other) noexcept = default;
    ~QBXMLDevice() override;

    QBUString toXML() const override;
    // Attributes are replaced; validations and applications are appended to
    // those held; the last status of the text wins.
    void fromXML(const QBUString& text) override;
    // toXML's text written at the end of "out".
    void appendXML(std::wstring& out) const;
    // About the length of that text, for reserving.
    std::size_t lengthHint() const;
    // fromXML of a piece of a longer text.
    void readFrom(std::wstring_view text);
    // The same for a piece of a text whose tags are marked.
    void readFrom(const qbxml::MarkedText& text);
    // The attributes named, their values not yet set: for a device about
    // to read every one of them (readFrom does), which then is what the
    // text constructor makes.
    struct ForReading {};
    explicit QBXMLDevice(ForReading);

    // -1 for a text that does not read as a number.
    int getVendorID() const;
    int getDeviceID() const;
    int getSubVendorID() const;
    int getSubDeviceID() const;
    int getBus() const;
    int getDevice() const;
    int getFunction() const;
    QBUString getComponentID() const { return m_componentID.getValue(); }
    QBUString getDisplay() const { return m_display.getValue(); }
    QBUString getEnum() const { return m_enum.getValue(); }
    // The display name as held, valid while the device holds it.
    const QBUString& display() const { return m_display.value(); }

    QBXMLStatus& getStatus() { return m_status; }
    const QBXMLStatus& getStatus() const { return m_status; }
    std::vector<QBXMLApplication>& getApplications() { return m_applications; }
    const std::vector<QBXMLApplication>& getApplications() const { return m_applications; }
    std::vector<QBXMLValidation>& getValidations() { return m_validations; }
    const std::vector<QBXMLValidation>& getValidations() const { return m_validations; }
    void addApplication(const QBXMLApplication& application) { m_applications.push_back(application); }
    void addValidation(const QBXMLValidation& validation) { m_validations.push_back(validation); }
    void addValidation(QBXMLValidation&& validation) { m_validations.push_back(std::move(validation)); }
    // An index outside the list changes nothing.
    void removeApplication(int index) { removeAt(m_applications, index); }
    void removeValidation(int index) { removeAt(m_validations, index); }

    // The status's messages, a line feed, then each validation's messages;
    // every message followed by a line feed.
    QBUString getMessages() const;
    // The same text written at the end of "out".
    void appendMessages(std::wstring& out) const;
    std::vector<QBUString> getMessageList() const;
    // "hard" when the status failed or any validation is hard; otherwise
    // the type of the last validation, or with none the status result
    // itself, marked to compare without regard to case.
    QBUString getValidationType() const;

protected:
    // Open to derived classes: a package's PCI entry is a device that sets
    // its identifier attributes through their value setters.
    std::wstring_view m_elementName;  // a literal of the class
    QBXMLAttribute m_vendorID;
    QBXMLAttribute m_deviceID;
    QBXMLAttribute m_subVendorID;
    QBXMLAttribute m_subDeviceID;
    QBXMLAttribute m_componentID;
    QBXMLAttribute m_display;
    QBXMLAttribute m_enum;
    QBXMLAttribute m_bus;
    QBXMLAttribute m_device;
    QBXMLAttribute m_function;
    QBXMLStatus m_status;
    std::vector<QBXMLApplication> m_applications;
    std::vector<QBXMLValidation> m_validations;
};

#endif
