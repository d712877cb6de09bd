/*
 * Answers which version to show for an application from a description file whose values are held
 * in memory between calls. versionFor first calls refresh, which compares the file's present
 * identity with the remembered one and calls read unless they agree. The held values count as
 * current only while m_known is true.
 */
#include "qbsetup/package/QBPackageVersions.h"

#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <sys/stat.h>

namespace {

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

bool QBPackageVersions::Identity::operator==(const Identity& other) const
{
    // The status-change time also catches a rewrite that keeps the size and has its modification
    // time set back.
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

QBPackageVersions::QBPackageVersions(const QBString& path) : m_path(path) {}

bool QBPackageVersions::identify(const QBString& path, Identity& identity)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    identity.changed = status.st_ctim;
    return true;
}

// The answers are kept only when the file had the same identity before and
// after it was read, so that a file changing while it is read is read
// again the next time.
void QBPackageVersions::refresh()
{
    Identity before;
    const bool identified = identify(m_path, before);
    // A file that cannot be identified is still read, so that the failure is raised by the load
    // and old values are not used in its place.
    if (m_known && identified && before == m_identity)
        return;
    // Cleared before reading: if read raises, the values may be part old and part new, and the
    // next call must read again.
    m_known = false;
    read();
    Identity after;
    // The first test is needed because before holds only its default values when the file could
    // not be identified.
    if (identified && identify(m_path, after) && after == before) {
        m_identity = after;
        m_known = true;
    }
}

void QBPackageVersions::read()
{
    QBXMLObject package;
    package.load(m_path);
    // The view, the marks and the element lists all refer to package's text, so package has to
    // outlive them; what is kept is copied into strings of its own.
    const std::wstring_view text = package.text().str();
    const qbxml::TagMarks marks(text);
    const qbxml::MarkedText marked(marks);
    m_vendorVersion = QBUString(std::wstring(qbxml::ElementList(marked, L"SoftwareComponent").firstValue(L"vendorVersion")));
    m_subComponents.clear();
    for (std::wstring_view subComponent : qbxml::ElementList(marked, L"SubComponent")) {
        const qbxml::ElementList entry(marked.piece(subComponent), L"SubComponent");
        // emplace leaves an id that is already there alone, so the first SubComponent with an id
        // wins.
        m_subComponents.emplace(std::wstring(entry.firstValue(L"subComponentID")),
                                QBUString(std::wstring(entry.firstValue(L"version"))));
    }
}

QBUString QBPackageVersions::versionFor(const QBXMLApplication& application)
{
    refresh();
    const QBUString& own = application.packageVersion();
    if (!own.empty())
        return own;
    const QBUString& id = application.subComponentID();
    // Without this test, an application with no id could pick up the version of a SubComponent
    // stored under an empty id.
    if (id.empty())
        return m_vendorVersion;
    const auto found = m_subComponents.find(id.str());
    return found != m_subComponents.end() ? found->second : m_vendorVersion;
}
