/*
 * Reads one Dependency element's text into fields; the two-argument constructor starts from the
 * default values and hands over to parse, which sets every field anew.
 */
#include "qbsetup/package/QBDependency.h"

#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBXMLObject.h"

QBDependency::QBDependency() : m_componentID(0), m_version("") {}

QBDependency::QBDependency(const QBUString& text, const QBUString& parentDisplay) : QBDependency()
{
    parse(text, parentDisplay);
}

QBDependency::~QBDependency() {}

void QBDependency::parse(const QBUString& text, const QBUString& parentDisplay)
{
    m_text = text;
    QBXMLObject element;
    element.setText(text);
    const QBUString name(L"Dependency");
    m_componentType = element.getAttribute(name, QBUString(L"componentType"));
    m_subComponentID = element.getAttribute(name, QBUString(L"subComponentID"));
    const QBUString blank(L" ");
    // The parts are joined with no separator, and a blank stands in only for an empty one: parent
    // "A" and id "12" give "A12" before the dependency's own display text.
    m_display = (parentDisplay.empty() ? blank : parentDisplay) + (m_subComponentID.empty() ? blank : m_subComponentID) +
                qbpackage::displayText(text);
    m_componentID = element.getAttributeInt(name, QBUString(L"componentID"));
    m_version = qbpackage::versionOf(element.getAttribute(name, QBUString(L"version")));
}
