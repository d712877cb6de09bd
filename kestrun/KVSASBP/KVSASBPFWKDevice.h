// The server's internal SAS/SATA backplane (family -3): two SIMs, the drive
// bay "Tarnoke" (index 0) and the backplane itself (index 1), whose versions
// come from the backplane's String In page.
#ifndef KESTRUN_KVSASBP_FWK_DEVICE_H
#define KESTRUN_KVSASBP_FWK_DEVICE_H

#include "kestrun/Common/FWKEnclosureDevice.h"

class KVSASBPFWKDevice : public FWKEnclosureDevice {
public:
    // index: the running backplane number the enumeration passes.
    KVSASBPFWKDevice(U32 ctrlId, U16 deviceId, int index, FWKStoreLibTalker* talker);
    // The family template object.
    KVSASBPFWKDevice();
    ~KVSASBPFWKDevice() override;

    bool depCheck() override;
    int updateDevice(ImageFiles* imageFiles) override;
    int populateFileVersion(ImageFiles* imageFiles) override;
    int getFWImageFiles(ImageFiles* imageFiles) override;

    // Reads both SIM versions and sets the SIM statuses.
    void SetEnclosureInfo();

private:
    // Takes one module's download result into the SIM statuses.
    void applyResult(int sim, U32 result);
};

#endif
