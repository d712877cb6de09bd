/*
 * Answers configuration questions by searching the document that the constructor loads through the
 * base class, so no getter loads it again. Most getters pass one element name and one attribute
 * name to an inherited lookup, some with a second attribute as the key that selects the element.
 * Operating system versions and service lists take more work: they walk the matching elements and
 * pick the values out of each element's own text.
 */
#include "qbsetup/framework/QBConfigReader.h"

#include <string>

namespace {

// The text between the quote characters number first and first + 1
// (counting from 0); empty when the text has fewer quotes.
std::string quotedValue(const std::string& text, int first)
{
    // The loop leaves position just past the opening quote, and the next quote closes the value.
    // In a="8" b="2" the quotes are numbered 0 to 3, so first = 0 gives 8 and first = 2 gives 2.
    std::size_t open = std::string::npos;
    std::size_t position = 0;
    for (int count = 0; count <= first; ++count) {
        open = text.find('"', position);
        if (open == std::string::npos)
            return std::string();
        position = open + 1;
    }
    const std::size_t close = text.find('"', position);
    if (close == std::string::npos)
        return std::string();
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

QBConfigReader::QBConfigReader(const QBString& path) { load(path); }

QBConfigReader::~QBConfigReader() {}

QBString QBConfigReader::getPlugin(const QBString& type)
{
    return findAttribute(QBString("Plugin"), QBString("file"), QBString("type"), type);
}

std::vector<QBString> QBConfigReader::getSupportedOSVersions()
{
    std::vector<QBString> versions;
    for (const QBUString& element : getElements(QBUString(L"OperatingSystem"))) {
        const std::string text = QBString::fromWide(element.c_str()).str();
        // Quote 2 opens the second value, because quotes 0 and 1 enclose the first. An element
        // without quotes still adds an entry, a lone ".".
        versions.push_back(QBString(quotedValue(text, 0) + "." + quotedValue(text, 2)));
    }
    return versions;
}

QBVersionString QBConfigReader::getWexoMinimumVersion()
{
    const QBString name("WEXO");
    QBVersionString version(getAttribute(name, QBString("minMajorVersion")));
    version.append(QBString(".")).append(getAttribute(name, QBString("minMinorVersion")));
    return version;
}

QBString QBConfigReader::getWexoInstallFolder(const QBString& osVersion)
{
    return findAttribute(QBString("WEXOInstallCommand"), QBString("folder"), QBString("osMajorMinorVersion"),
                         osVersion);
}

QBString QBConfigReader::getWexoUninstallFolder(const QBString& osVersion)
{
    return findAttribute(QBString("WEXOUnInstallCommand"), QBString("folder"), QBString("osMajorMinorVersion"),
                         osVersion);
}

QBString QBConfigReader::getWexoInstallCommand()
{
    return getAttribute(QBString("WEXOInstallCommand"), QBString("value"));
}

QBString QBConfigReader::getWexoUninstallCommand()
{
    return getAttribute(QBString("WEXOUnInstallCommand"), QBString("value"));
}

QBString QBConfigReader::getWexoCheckStatusCommand()
{
    return getAttribute(QBString("WEXOCheckStatusCommand"), QBString("value"));
}

QBString QBConfigReader::getInstallUtilityCommand()
{
    return getAttribute(QBString("InstallUtility"), QBString("command"));
}

QBString QBConfigReader::getUtilityPath() { return getAttribute(QBString("UtilityPath"), QBString("value")); }

std::vector<QBUString> QBConfigReader::getServicesToStop() { return getServices(QBUString(L"stop")); }

std::vector<QBUString> QBConfigReader::getServicesToStart() { return getServices(QBUString(L"start")); }

std::vector<QBUString> QBConfigReader::getServices(const QBUString& state)
{
    const QBUString services(L"Services");
    // The search ends at the first element with a matching state, even if that element names no
    // services; later elements with the same state are not merged in. Without a match the list is
    // empty.
    for (const QBUString& element : getElements(services)) {
        for (const QBUString& value : getAttributeValues(element, services, QBUString(L"state"))) {
            if (value.compare(state, QBString::CaseInsensitive) == 0)
                return getAttributeValues(element, QBUString(L"Service"), QBUString(L"name"));
        }
    }
    return std::vector<QBUString>();
}

bool QBConfigReader::isRebootRequired()
{
    // Only the value 1 means yes; another number such as 2 counts as no.
    return getAttributeInt(QBString("RebootRequired"), QBString("value")) == 1;
}

bool QBConfigReader::isCustomized() { return getAttributeInt(QBString("QBConfig"), QBString("customized")) == 1; }
