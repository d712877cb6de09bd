// One SubComponent of a package device: a part of the device's firmware
// that the package brings in its own version.
#ifndef QBSETUP_PACKAGE_QBSUBCOMPONENT_H
#define QBSETUP_PACKAGE_QBSUBCOMPONENT_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBVersionString.h"

class QBSubComponent {
public:
    QBSubComponent();
    explicit QBSubComponent(const QBUString& text);
    QBSubComponent(const QBSubComponent& other) = default;
    QBSubComponent& operator=(const QBSubComponent& other) = default;
    virtual ~QBSubComponent();

    void parse(const QBUString& text);

    QBUString getSubComponentID() const { return m_subComponentID; }
    QBUString getDisplay() const { return m_display; }
    QBUString getVersion() const { return m_version.toWide(); }
    QBUString getText() const { return m_text; }

    // Two subcomponents are the same when their ids are.
    bool operator==(const QBSubComponent& other) const { return m_subComponentID == other.m_subComponentID; }

private:
    QBUString m_text;
    QBUString m_subComponentID;
    QBUString m_display;
    QBVersionString m_version;
};

#endif
