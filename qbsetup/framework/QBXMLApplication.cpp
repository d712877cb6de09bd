/*
 * Turns one Application element into text and back. Writing puts four attributes into the start
 * tag and adds a nested Package element when a package version is held. Reading works on a text
 * whose tags are marked, and the other forms of reading lead there through readMarking. Values go
 * in through setValue or setValueFrom, which decode entity references, and are escaped again when
 * written.
 */
#include "qbsetup/framework/QBXMLApplication.h"

#include "qbsetup/framework/QBXMLElementWriter.h"
#include "qbsetup/framework/QBXMLReading.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <utility>

namespace {

const wchar_t* const applicationName = L"Application";
const wchar_t* const packageName = L"Package";

}  // namespace

// Two attributes share the name "version": m_version goes on the Application tag and
// m_packageVersion on the nested Package tag, so the names do not meet.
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

QBUString QBXMLApplication::toXML() const { return writtenText(*this); }

void QBXMLApplication::appendXML(std::wstring& out) const
{
    QBXMLElementWriter element(out, m_elementName);
    element.attribute(m_componentType);
    element.attribute(m_subComponentID);
    element.attribute(m_version);
    element.attribute(m_display);
    if (!m_packageVersion.value().empty()) {
        QBXMLElementWriter package(element.child(), packageName);
        package.attribute(m_packageVersion);
        package.finish();
    }
    element.finish();
}

std::size_t QBXMLApplication::lengthHint() const
{
    // The five are the brackets and the slash of the start and end tags; with the 11 letters of
    // Application that gives 27.
    std::size_t length = 2 * m_elementName.length() + 5 + m_componentType.lengthHint() + m_subComponentID.lengthHint() +
                         m_version.lengthHint() + m_display.lengthHint();
    // The 19 is the same sum for Package, 2 * 7 + 5, so it must change with that name.
    if (!m_packageVersion.value().empty())
        length += 19 + m_packageVersion.lengthHint();
    return length;
}

void QBXMLApplication::fromXML(const QBUString& text) { readFrom(text.str()); }

void QBXMLApplication::readFrom(std::wstring_view text) { qbxml::readMarking(*this, text); }

void QBXMLApplication::readFrom(const qbxml::MarkedText& text)
{
    m_elementName = applicationName;
    static const std::wstring_view names[] = {L"display", L"componentType", L"subComponentID", L"version"};
    // Paired with names by position: a change of order in one list needs the same change in the
    // other.
    QBXMLAttribute* const attributes[] = {&m_display, &m_componentType, &m_subComponentID, &m_version};
    qbxml::readAttributes(qbxml::ElementList(text, applicationName), names, attributes);

    // Every version of every Package element is stored in turn: the last
    // one found stays.
    for (std::wstring_view package : qbxml::ElementList(text, packageName)) {
        const std::vector<std::wstring_view> versions =
            qbxml::ElementList(text.piece(package), packageName).values(L"version");
        if (!versions.empty())
            m_packageVersion.setValueFrom(versions.back());
    }
}
