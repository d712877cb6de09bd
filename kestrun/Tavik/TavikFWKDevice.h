// The second generation of external SAS enclosures (family -7): two SIMs,
// "EMM-0" and "EMM-1", with versions from the String In page.
#ifndef KESTRUN_TAVIK_FWK_DEVICE_H
#define KESTRUN_TAVIK_FWK_DEVICE_H

#include "FWKEnclosureDevice.h"

class TavikFWKDevice : public FWKEnclosureDevice {
public:
    // index: the enclosure's running number on its controller; encType: the
    // enclosure type the enumeration read (84, 85, 86).
    TavikFWKDevice(U32 ctrlId, U16 deviceId, int index, FWKStoreLibTalker* talker, int encType);
    // The family template object.
    TavikFWKDevice();
    ~TavikFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // Reads both SIM versions (three attempts) and sets the SIM statuses.
    void SetEnclosureInfo();

    // True when only the second slot holds a module.
    bool isSingleSecSlotEMM() const { return m_singleSecSlotEMM; }

private:
    bool m_singleSecSlotEMM;
};

#endif
