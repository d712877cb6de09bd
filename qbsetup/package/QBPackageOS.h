// One supported operating system of a package (an OperatingSystem element),
// read as the result documents' operating-system element reads it.
#ifndef QBSETUP_PACKAGE_QBPACKAGEOS_H
#define QBSETUP_PACKAGE_QBPACKAGEOS_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLOSInfo.h"

class QBPackageOS : public QBXMLOSInfo {
public:
    // The running system (which may throw when the kernel cannot tell).
    QBPackageOS();
    explicit QBPackageOS(const QBUString& text);
    QBPackageOS(const QBPackageOS& other) = default;
    QBPackageOS& operator=(const QBPackageOS& other) = default;
    ~QBPackageOS() override;

    void parse(const QBUString& text);
    QBUString getText() const { return m_text; }

private:
    QBUString m_text;
};

#endif
