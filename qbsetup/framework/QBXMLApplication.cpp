#include "qbsetup/framework/QBXMLApplication.h"

#include "qbsetup/framework/QBXMLObject.h"

#include <vector>

namespace {

const wchar_t* const applicationName = L"Application";
const wchar_t* const packageName = L"Package";

}  // namespace

QBXMLApplication::QBXMLApplication()
    : m_elementName(applicationName),
      m_componentType("componentType"),
      m_subComponentID("subComponentID"),
      m_version("version"),
      m_packageVersion("version"),
      m_display("display")
{
}

QBXMLApplication::QBXMLApplication(const QBUString& display, const QBString& componentType,
                                   const QBString& subComponentID, const QBString& version)
    : QBXMLApplication()
{
    m_display.setValue(display);
    m_componentType.setValue(QBUString(componentType.str()));
    m_subComponentID.setValue(QBUString(subComponentID.str()));
    m_version.setValue(QBUString(version.str()));
}

QBXMLApplication::QBXMLApplication(const QBUString& text) : QBXMLApplication() { fromXML(text); }

QBXMLApplication::~QBXMLApplication() {}

QBUString QBXMLApplication::toXML() const
{
    std::vector<QBXMLAttribute> attributes;
    attributes.push_back(m_componentType);
    attributes.push_back(m_subComponentID);
    attributes.push_back(m_version);
    attributes.push_back(m_display);
    const QBUString element = QBXMLObject::buildElement(m_elementName, attributes, QBUString());
    if (m_packageVersion.getValue().empty())
        return element;
    const std::vector<QBXMLAttribute> package(1, m_packageVersion);
    const std::vector<QBUString> children(1, QBXMLObject::buildElement(QBUString(packageName), package, QBUString()));
    return appendChildren(element, m_elementName, children);
}

void QBXMLApplication::fromXML(const QBUString& text)
{
    QBXMLObject element;
    element.setText(text);
    m_elementName = applicationName;
    const QBUString name(applicationName);
    m_display.setValue(element.getAttribute(name, QBUString(L"display")));
    m_componentType.setValue(element.getAttribute(name, QBUString(L"componentType")));
    m_subComponentID.setValue(element.getAttribute(name, QBUString(L"subComponentID")));
    m_version.setValue(element.getAttribute(name, QBUString(L"version")));

    const QBUString package(packageName);
    const QBUString version(L"version");
    const std::vector<QBUString> packages = element.getElements(package);
    for (const QBUString& packageText : packages) {
        const std::vector<QBUString> versions = element.getAttributeValues(packageText, package, version);
        for (const QBUString& value : versions)
            m_packageVersion.setValue(value);
    }
}
