// One PCIInfo entry of a package device: the PCI identity of a device the
// package updates. It is a device element so that it answers the same id
// getters as an inventory device; only the four PCI ids carry meaning.
#ifndef QBSETUP_PACKAGE_QBPCIINFO_H
#define QBSETUP_PACKAGE_QBPCIINFO_H

#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLDevice.h"

class QBPCIInfo : public QBXMLDevice {
public:
    QBPCIInfo();
    explicit QBPCIInfo(const QBUString& text);
    QBPCIInfo(const QBPCIInfo& other) = default;
    QBPCIInfo& operator=(const QBPCIInfo& other) = default;
    ~QBPCIInfo() override;

    // A missing id is held empty and reads as -1.
    void parse(const QBUString& text);

    // Device and vendor ids must be equal; a subsystem id of the entry that
    // reads as -1 (missing) accepts any value.
    bool matches(const QBXMLDevice& inventoryDevice) const;
    // The same test on ids already read, in the getters' order: device,
    // vendor, subsystem vendor, subsystem device.
    static bool idsMatch(int entryDevice, int entryVendor, int entrySubVendor, int entrySubDevice, int device,
                         int vendor, int subVendor, int subDevice);

    QBUString getText() const { return m_text; }

private:
    QBUString m_text;
};

#endif
