// The Application element: one firmware component of a device, named by
// type, sub-component identifier, version and display name, with an
// optional nested Package element carrying the package's version.
#ifndef QBSETUP_FRAMEWORK_QBXMLAPPLICATION_H
#define QBSETUP_FRAMEWORK_QBXMLAPPLICATION_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLAttribute.h"
#include "qbsetup/framework/QBXMLGenerator.h"

#include <string>
#include <string_view>

namespace qbxml {
class MarkedText;
}

class QBXMLApplication : public QBXMLGenerator {
public:
    QBXMLApplication();
    QBXMLApplication(const QBUString& display, const QBString& componentType, const QBString& subComponentID,
                     const QBString& version);
    explicit QBXMLApplication(const QBUString& text);
    QBXMLApplication(const QBXMLApplication& other) = default;
    QBXMLApplication(QBXMLApplication&& other) noexcept = default;
    QBXMLApplication& operator=(const QBXMLApplication& other) = default;
    QBXMLApplication& operator=(QBXMLApplication&& other) noexcept = default;
    ~QBXMLApplication() override;

    QBUString toXML() const override;
    // Every attribute is replaced, with an empty value where the text lacks
    // it; the package version only when the text has one (the last wins).
    void fromXML(const QBUString& text) override;
    // toXML's text written at the end of "out".
    void appendXML(std::wstring& out) const;
    // About the length of that text, for reserving.
    std::size_t lengthHint() const;
    // fromXML of a piece of a longer text.
    void readFrom(std::wstring_view text);
    // The same for a piece of a text whose tags are marked.
    void readFrom(const qbxml::MarkedText& text);

    QBUString getComponentType() const { return m_componentType.getValue(); }
    QBUString getSubComponentID() const { return m_subComponentID.getValue(); }
    QBUString getVersion() const { return m_version.getValue(); }
    QBUString getDisplay() const { return m_display.getValue(); }
    QBUString getPackageVersion() const { return m_packageVersion.getValue(); }
    // The values as held, valid while the application holds them.
    const QBUString& componentType() const { return m_componentType.value(); }
    const QBUString& subComponentID() const { return m_subComponentID.value(); }
    const QBUString& version() const { return m_version.value(); }
    const QBUString& display() const { return m_display.value(); }
    const QBUString& packageVersion() const { return m_packageVersion.value(); }
    void setPackageVersion(const QBUString& version) { m_packageVersion.setValue(version); }
    void setDisplay(const QBUString& display) { m_display.setValue(display); }

private:
    std::wstring_view m_elementName;  // a literal of the class
    QBXMLAttribute m_componentType;
    QBXMLAttribute m_subComponentID;
    QBXMLAttribute m_version;
    QBXMLAttribute m_packageVersion;
    QBXMLAttribute m_display;
};

#endif
