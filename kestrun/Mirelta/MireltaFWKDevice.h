// The first generation of external SAS enclosures (family -4): two SIMs,
// "EMM-0" and "EMM-1", with versions from the String In page.
#ifndef KESTRUN_MIRELTA_FWK_DEVICE_H
#define KESTRUN_MIRELTA_FWK_DEVICE_H

#include "kestrun/Common/FWKEnclosureDevice.h"

class MireltaFWKDevice : public FWKEnclosureDevice {
public:
    // index: the enclosure's running number on its controller; encType: the
    // enclosure type the enumeration read (80, 82, 83).
    MireltaFWKDevice(U32 ctrlId, U16 deviceId, int index, bool hotPlugable, FWKStoreLibTalker* talker,
                     int encType);
    // The family template object.
    MireltaFWKDevice();
    ~MireltaFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // Reads both SIM versions (three attempts) and sets the SIM statuses.
    void SetEnclosureInfo();

    bool isHotPlugable() const { return m_hotPlugable; }
    int getImageFileType() const { return m_imageFileType; }

    // The SIM status of one download result.
    static unsigned simStatusOf(U32 result);

private:
    bool m_hotPlugable;
    // 99 until an image is found: 0 "ZT46*.bin", 1 "ZT44*.bin".
    int m_imageFileType;
};

#endif
