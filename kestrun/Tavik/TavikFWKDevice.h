// The second generation of external SAS enclosures (family -7): two SIMs,
// "EMM-0" and "EMM-1", with versions from the String In page.
#ifndef KESTRUN_TAVIK_FWK_DEVICE_H
#define KESTRUN_TAVIK_FWK_DEVICE_H

#include "kestrun/Common/FWKEnclosureDevice.h"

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

    // Sends the image (flash index 0, buffer id 0x02, 16 KB pieces) or the
    // empty activation command (flash index 1, buffer id 0xF2).
    int writeBuffer(const unsigned char* image, long count, int flashIndex);
    // The three-attempt page-4 read; copies up to `length` page bytes.
    int receiveDiagnostic(unsigned char* buffer, U16 length);

    // True when only the second slot holds a module.
    bool isSingleSecSlotEMM() const { return m_singleSecSlotEMM; }

private:
    // One WRITE BUFFER record sent; the library's result, or 2 (first
    // attempt) / 1 (retry) for a good result with a bad SCSI status.
    U32 sendWriteBuffer(unsigned char* record, U32 recordSize, int attempt);
    // Watches the download status after the activation command.
    void pollDownloadStatus();
    void resetAfterFlash(int flashIndex);
    void rereadVersions();

    bool m_singleSecSlotEMM;
};

#endif
