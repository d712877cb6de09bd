// Recognises the host Linux from its release files. One classifier serves
// the StoreLib talker and the repository client, which detect the host from
// the same files, read through the platform's files.
#ifndef KESTRUN_HOST_OS_DETECTION_H
#define KESTRUN_HOST_OS_DETECTION_H

#include "kestrun/Platform/LinuxOSType.h"

namespace platform {
class Files;
}

namespace hostos {

struct Classification {
    int code = LINUX_OS_UNKNOWN;  // a LinuxOSType code, -1 when none
    // True when a Red Hat or SuSE release file was present but named no
    // known release, which ends the detection without looking further.
    bool unrecognisedRelease = false;
    // The release file that decided, for callers that report it.
    enum Source { NoFile, VMware, RedHat, NewQrk, Suse, Qrk, Wqx } source = NoFile;
    // A VMware release file was present but named no known release; the
    // detection went on with the other files.
    bool unrecognisedVMware = false;
};

// Reads the release files in their fixed order; does not touch the user id.
Classification classifyReleaseFiles(platform::Files& files);

}  // namespace hostos

#endif
