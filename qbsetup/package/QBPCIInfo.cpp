/*
 * Reads the four PCI ids from a PCIInfo element and compares them with those of another device.
 * parse fills the inherited id fields, and matches hands both devices' ids to idsMatch, which
 * alone holds the matching rule.
 */
#include "qbsetup/package/QBPCIInfo.h"

#include "qbsetup/framework/QBXMLObject.h"

QBPCIInfo::QBPCIInfo() {}

QBPCIInfo::QBPCIInfo(const QBUString& text) { parse(text); }

QBPCIInfo::~QBPCIInfo() {}

void QBPCIInfo::parse(const QBUString& text)
{
    m_text = text;
    QBXMLObject element;
    element.setText(text);
    const QBUString name(L"PCIInfo");
    m_deviceID.setValue(element.getAttribute(name, QBUString(L"deviceID")));
    m_subDeviceID.setValue(element.getAttribute(name, QBUString(L"subDeviceID")));
    m_vendorID.setValue(element.getAttribute(name, QBUString(L"vendorID")));
    m_subVendorID.setValue(element.getAttribute(name, QBUString(L"subVendorID")));
}

bool QBPCIInfo::idsMatch(int entryDevice, int entryVendor, int entrySubVendor, int entrySubDevice, int device,
                         int vendor, int subVendor, int subDevice)
{
    // Device and vendor ids have no wildcard: an entry without one, read as -1, matches only a
    // device whose id also reads as -1.
    if (entryDevice != device)
        return false;
    if (entryVendor != vendor)
        return false;
    // The wildcard works on the entry's side only: an entry id of -1 accepts 5, but an entry id of
    // 5 does not accept -1.
    if (entrySubDevice != subDevice && entrySubDevice != -1)
        return false;
    if (entrySubVendor != subVendor && entrySubVendor != -1)
        return false;
    return true;
}

bool QBPCIInfo::matches(const QBXMLDevice& inventoryDevice) const
{
    // Subsystem vendor goes before subsystem device on both sides; all are ints, so a swap would
    // compile unnoticed.
    return idsMatch(getDeviceID(), getVendorID(), getSubVendorID(), getSubDeviceID(), inventoryDevice.getDeviceID(),
                    inventoryDevice.getVendorID(), inventoryDevice.getSubVendorID(),
                    inventoryDevice.getSubDeviceID());
}
