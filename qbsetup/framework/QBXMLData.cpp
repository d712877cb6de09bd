#include "qbsetup/framework/QBXMLData.h"

#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLObject.h"

QBXMLData::QBXMLData(const QBString& rootName, const QBString& lang, int systemID)
    : m_rootName(rootName.str()), m_lang("lang"), m_systemID(systemID)
{
    m_lang.setValue(QBUString(lang.str()));
}

QBXMLData::QBXMLData(const QBUString& text) : m_lang("lang") { fromXML(text); }

QBXMLData::~QBXMLData() {}

QBUString QBXMLData::toXML() const
{
    const std::vector<QBXMLAttribute> rootAttributes(1, m_lang);
    const QBUString root = QBXMLObject::buildElement(m_rootName, rootAttributes, QBUString());

    std::vector<QBUString> children;
    children.reserve(m_devices.size() + m_validations.size() + 3);
    if (hexToInt(m_systemID) > 0) {
        std::vector<QBXMLAttribute> system;
        system.push_back(QBXMLAttribute("systemID"));
        system.back().setValue(m_systemID);
        system.push_back(QBXMLAttribute("systemModel"));
        system.back().setValue(m_systemModel);
        children.push_back(QBXMLObject::buildElement(QBUString(L"System"), system, QBUString()));
    }
    children.push_back(m_osInfo.toXML());
    for (const QBXMLDevice& device : m_devices)
        children.push_back(device.toXML());
    for (const QBXMLValidation& validation : m_validations)
        children.push_back(validation.toXML());
    children.push_back(m_status.toXML());
    return appendChildren(root, m_rootName, children);
}

void QBXMLData::fromXML(const QBUString& text)
{
    QBXMLObject document;
    document.setText(text);
    m_rootName = document.getRootName();
    m_lang.setValue(document.getAttribute(m_rootName, QBUString(L"lang")));

    const QBUString system(L"System");
    m_systemID = document.getAttribute(system, QBUString(L"systemID"));
    m_systemModel = document.getAttribute(system, QBUString(L"systemModel"));

    const std::vector<QBUString> systems = document.getElements(QBUString(L"OperatingSystem"));
    m_osInfo.fromXML(systems.empty() ? QBUString() : systems.back());

    const std::vector<QBUString> devices = document.getElements(QBUString(L"Device"));
    m_devices.reserve(m_devices.size() + devices.size());
    for (const QBUString& device : devices)
        m_devices.push_back(QBXMLDevice(device));
    if (devices.empty()) {
        for (const QBUString& validation : document.getElements(QBUString(L"Validation")))
            m_validations.push_back(QBXMLValidation(validation));
    }

    // Status assignment never carries the reboot value, so assigning every
    // status in turn leaves what assigning the last one leaves.
    const std::vector<QBUString> statuses = document.getElements(QBUString(L"QBStatus"));
    if (!statuses.empty())
        m_status = QBXMLStatus(statuses.back());
}

QBUString QBXMLData::getMessages() const
{
    std::wstring text = m_status.getMessages().str();
    text += L'\n';
    for (const QBXMLValidation& validation : m_validations)
        text += validation.getMessages().str();
    for (const QBXMLDevice& device : m_devices)
        for (const QBXMLValidation& validation : device.getValidations())
            text += validation.getMessages().str();
    return QBUString(text);
}
