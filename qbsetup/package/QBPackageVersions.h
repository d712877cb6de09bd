// The versions the message action prints for applications, as the package
// description gives them: the package's vendor version and the version of
// each subcomponent. The description is read when first asked and kept
// while its file stays the same file (device, inode, size, modification
// and status-change time); a file rewritten, replaced or removed since is
// read anew, with the failures reading it raises.
#ifndef QBSETUP_PACKAGE_QBPACKAGEVERSIONS_H
#define QBSETUP_PACKAGE_QBPACKAGEVERSIONS_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLApplication.h"

#include <ctime>
#include <string>
#include <sys/types.h>
#include <unordered_map>

class QBPackageVersions {
public:
    explicit QBPackageVersions(const QBString& path);

    // The application's own Package version; else the version of the first
    // SubComponent with the application's subcomponent id; else the
    // package's vendor version. The description is read (and may raise)
    // before the application is looked at.
    QBUString versionFor(const QBXMLApplication& application);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified = {};
        timespec changed = {};
        bool operator==(const Identity& other) const;
    };
    static bool identify(const QBString& path, Identity& identity);
    void refresh();
    void read();

    QBString m_path;
    bool m_known = false;
    Identity m_identity;
    QBUString m_vendorVersion;
    // Subcomponent id -> the version of its first SubComponent.
    std::unordered_map<std::wstring, QBUString> m_subComponents;
};

#endif
