/*
 * Reads a subcomponent from its XML text. The text constructor delegates to parse, which sets all
 * four fields, so the same object can be parsed again without keeping values from the earlier
 * text.
 */
#include "qbsetup/package/QBSubComponent.h"

#include "qbsetup/package/QBPackageText.h"
#include "qbsetup/framework/QBXMLObject.h"

QBSubComponent::QBSubComponent() : m_version("") {}

QBSubComponent::QBSubComponent(const QBUString& text) : QBSubComponent() { parse(text); }

QBSubComponent::~QBSubComponent() {}

void QBSubComponent::parse(const QBUString& text)
{
    m_text = text;
    QBXMLObject element;
    element.setText(text);
    const QBUString name(L"SubComponent");
    m_subComponentID = element.getAttribute(name, QBUString(L"subComponentID"));
    m_display = qbpackage::displayText(text);
    m_version = qbpackage::versionOf(element.getAttribute(name, QBUString(L"version")));
}
