// The package's configuration file qbconfig.xml and the fixed questions
// asked of it: the module file of a plug-in type, the supported operating
// systems, the platform API library's minimum version and commands, the
// install utility, the services to stop and start, and the reboot and
// customisation flags. Element and attribute names match exactly; plug-in
// types, OS keys and service states match without regard to case.
#ifndef QBSETUP_FRAMEWORK_QBCONFIGREADER_H
#define QBSETUP_FRAMEWORK_QBCONFIGREADER_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBVersionString.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <vector>

class QBConfigReader : public QBXMLObject {
public:
    // Throws QBException (6047, 6046) when the file cannot be read.
    explicit QBConfigReader(const QBString& path);
    ~QBConfigReader() override;

    QBString getPlugin(const QBString& type);
    // "major.minor" from the first and second quoted values of every
    // OperatingSystem element, whatever their attribute names; a missing
    // value is an empty piece.
    std::vector<QBString> getSupportedOSVersions();
    QBVersionString getWexoMinimumVersion();
    QBString getWexoInstallFolder(const QBString& osVersion);
    QBString getWexoUninstallFolder(const QBString& osVersion);
    QBString getWexoInstallCommand();
    QBString getWexoUninstallCommand();
    QBString getWexoCheckStatusCommand();
    QBString getInstallUtilityCommand();
    QBString getUtilityPath();
    std::vector<QBUString> getServicesToStop();
    std::vector<QBUString> getServicesToStart();
    // The Service names of the first Services element whose state matches.
    std::vector<QBUString> getServices(const QBUString& state);
    bool isRebootRequired();
    bool isCustomized();
};

#endif
