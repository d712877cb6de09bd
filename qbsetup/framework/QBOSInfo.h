// An operating system described by architecture, vendor, a major version
// (a number such as 2.6), a minor version and a service pack. The default
// object describes the running Linux system from its kernel release (as
// the process's platform reports it): the text up to the second "." is the
// major version, the number after it the minor version.
#ifndef QBSETUP_FRAMEWORK_QBOSINFO_H
#define QBSETUP_FRAMEWORK_QBOSINFO_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBVersionString.h"

#include <cstdint>
#include <string>

struct QBOSVersion {
    double majorVersion;
    std::int32_t minorVersion;
    std::int32_t servicePackMajor;
    std::int32_t servicePackMinor;
    QBUString osVendor;
};

class QBOSInfo {
public:
    // Relation codes of compareTo.
    enum Relation { Equal = 1, Less = 2, LessOrEqual = 3, Greater = 4, GreaterOrEqual = 5 };

    // The running system; throws QBException (code 0) when the kernel
    // cannot be asked.
    QBOSInfo();
    explicit QBOSInfo(const QBOSVersion& version);
    QBOSInfo(const QBOSInfo& other);
    QBOSInfo& operator=(const QBOSInfo& other);
    virtual ~QBOSInfo();

    QBUString getArchitecture() const { return m_osArch; }
    QBUString getVendor() const { return m_osVersion.osVendor; }
    // The edition of the system; no source tells it, so always "na".
    QBUString getEdition() const;
    // Major version with one digit after the point, ".", minor version.
    QBVersionString getVersion() const;
    QBVersionString getServicePackVersion() const;
    QBString getFullVersion() const;
    // The running kernel's whole release text, asked anew; throws like the
    // default constructor.
    QBVersionString getKernelRelease() const;

    // A relation holds only when it holds for all four numbers at once;
    // different vendors never relate.
    bool compareTo(const QBOSInfo& other, int relation) const;

    bool operator==(const QBOSInfo& other) const { return compareTo(other, Equal); }
    bool operator<(const QBOSInfo& other) const { return compareTo(other, Less); }
    bool operator<=(const QBOSInfo& other) const { return compareTo(other, LessOrEqual); }
    bool operator>(const QBOSInfo& other) const { return compareTo(other, Greater); }
    bool operator>=(const QBOSInfo& other) const { return compareTo(other, GreaterOrEqual); }

    const QBOSVersion& getVersionRecord() const { return m_osVersion; }

    // The major version in single precision, as every text of it is
    // written; values beyond the float range become infinite rather than
    // undefined.
    static float narrowMajor(double majorVersion);
    // The major version written with one digit after the point.
    static std::string majorText(double majorVersion);

protected:
    QBUString m_osArch;
    QBOSVersion m_osVersion;
};

#endif
