// One Dependency of a package device or of a system model: what must be
// installed (component type, subcomponent, at least this version) for the
// package to apply.
#ifndef QBSETUP_PACKAGE_QBDEPENDENCY_H
#define QBSETUP_PACKAGE_QBDEPENDENCY_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBVersionString.h"

class QBDependency {
public:
    QBDependency();
    // The display shown in messages is the parent display (or a blank), the
    // subcomponent id (or a blank) and the dependency's own display, joined.
    QBDependency(const QBUString& text, const QBUString& parentDisplay);
    QBDependency(const QBDependency& other) = default;
    QBDependency& operator=(const QBDependency& other) = default;
    virtual ~QBDependency();

    void parse(const QBUString& text, const QBUString& parentDisplay);

    QBUString getComponentType() const { return m_componentType; }
    QBUString getSubComponentID() const { return m_subComponentID; }
    QBUString getDisplay() const { return m_display; }
    int getComponentID() const { return m_componentID; }
    QBVersionString getVersion() const { return m_version; }
    QBUString getText() const { return m_text; }

private:
    QBUString m_text;
    QBUString m_componentType;
    QBUString m_subComponentID;
    QBUString m_display;
    int m_componentID;
    QBVersionString m_version;
};

#endif
