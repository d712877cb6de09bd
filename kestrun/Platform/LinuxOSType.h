// Host OS codes, and the one classifier of release-file texts shared by the
// StoreLib talker and the repository client.
#ifndef KESTRUN_LINUX_OS_TYPE_H
#define KESTRUN_LINUX_OS_TYPE_H

enum LinuxOSType {
    LINUX_OS_UNKNOWN = -1,
    REDHAT4 = 0,
    REDHAT5 = 1,
    SUSE9 = 2,
    SUSE10 = 3,
    XENSERVER = 4,
    RZN = 5,
    ESX = 6,
    SUSE11 = 7,
    ESX4 = 8,
    RZN_NEW = 9,
    REDHAT6 = 10
};

#endif
