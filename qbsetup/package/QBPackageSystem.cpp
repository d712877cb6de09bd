/*
 * Reads a system model's hexadecimal id and its dependencies from a Model element, replacing what
 * an earlier parse left.
 */
#include "qbsetup/package/QBPackageSystem.h"

#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBXMLObject.h"

QBPackageSystem::QBPackageSystem() : m_systemID(0), m_hasSystemID(false) {}

QBPackageSystem::QBPackageSystem(const QBUString& text) : QBPackageSystem() { parse(text); }

QBPackageSystem::~QBPackageSystem() {}

void QBPackageSystem::parse(const QBUString& text)
{
    m_text = text;
    QBXMLObject element;
    element.setText(text);
    // readHex leaves its target alone on failure, so without this reset the id of an earlier parse
    // would remain.
    m_systemID = 0;
    m_hasSystemID = qbpackage::readHex(element.getAttribute(QBUString(L"Model"), QBUString(L"systemID")),
                                       qbpackage::systemIDLength, m_systemID);
    m_dependencies.clear();
    // These dependencies get an empty display text, unlike those of a device.
    for (const QBUString& dependency : QBXMLObject::getElements(text, QBUString(L"Dependency")))
        m_dependencies.push_back(QBDependency(dependency, QBUString()));
}
