// Reading the controller's partition catalogue into telmoPartInfo.
#include "Catalogue.h"

#include "IPMITransport.h"
#include "TelmoLog.h"
#include "secureTelmo.h"

#include <cctype>
#include <cstdio>

TelmoPartition telmoPartInfo[maxPartitions];

namespace {

// The rows' fixed fields: every row its index, the drop box and the
// firmware-images partition their names.
struct CatalogueInit {
    CatalogueInit() { resetTelmoCatalogue(); }
} g_catalogueInit;

uint16_t bitmapAt(const IPMIBlock& block, size_t at)
{
    return static_cast<uint16_t>(block.data()[at] << 8 | block.data()[at + 1]);
}

} // namespace

void resetTelmoCatalogue()
{
    for (int i = 0; i < maxPartitions; ++i) {
        TelmoPartition row;
        row.index = static_cast<uint16_t>(i);
        row.groupFlag = i <= 20 ? 1 : 0;
        row.generation = "N/A";
        telmoPartInfo[i] = row;
    }
    telmoPartInfo[0].name = "SECUPD";
    telmoPartInfo[0].volumeLabel = "SECUPD";
    telmoPartInfo[22].name = "FirmwareImages";
    telmoPartInfo[22].volumeLabel = "TLM022";
}

uint16_t secureTelmo::getPartIndex(std::string label)
{
    if (label.size() < 6)
        return 0;
    uint16_t index = 0;
    for (size_t i = 3; i < 6; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(label[i])))
            return 0;
        index = static_cast<uint16_t>(index * 10 + (label[i] - '0'));
    }
    return index;
}

bool secureTelmo::getPartDrive(std::string label, std::string& mountDir)
{
    mountDir = "/tmp/" + label + "/";
    return true;
}

bool secureTelmo::getDynPartDrive(const char* name, char* mountDir)
{
    // The callers' buffers hold 1024 bytes.
    std::snprintf(mountDir, 1024, "/tmp/%s/", name);
    return true;
}

uint16_t secureTelmo::getPartIndexInfo()
{
    if (!IsSessionActive()) {
        TELMO_LOG("TELMO session not started");
        return 0;
    }
    IPMIReqBuf.clear();
    IPMIReqBuf.setDataU16(3, m_session.handle);
    if (IPMIRequest(SUB_PART_BITMAPS, IPMIReqBuf, GETPARTINDEX_REQLEN, GETPARTINDEX_RSPLEN) == 0) {
        m_session.staticMask = bitmapAt(IPMIReqBuf, 5);
        m_session.dynamicMask = bitmapAt(IPMIReqBuf, 9);
    }
    return m_session.staticMask;
}

uint16_t secureTelmo::getDynPartIndexInfo()
{
    if (!IsSessionActive()) {
        TELMO_LOG("TELMO session not started");
        return 0;
    }
    getPartIndexInfo();
    return m_session.dynamicMask;
}

bool secureTelmo::requestPartInfo(uint8_t type, unsigned slot)
{
    IPMIReqBuf.clear();
    IPMIReqBuf.setDataU16(3, m_session.handle);
    IPMIReqBuf.data()[5] = type;
    IPMIReqBuf.data()[6] = static_cast<uint8_t>(slot);
    return IPMIRequest(SUB_PART_INFO, IPMIReqBuf, GETPARTINFO_REQLEN, GETPARTINFO_RSPLEN) == 0;
}

bool secureTelmo::getPartInfo(uint16_t staticBitmap)
{
    if (!IsSessionActive()) {
        TELMO_LOG("TELMO session not started");
        return false;
    }
    for (unsigned slot = 0; slot < 8; ++slot) {
        if (!(staticBitmap & (1u << slot)))
            continue;
        if (!requestPartInfo(staticPartType, slot))
            continue;
        const std::string label(reinterpret_cast<const char*>(IPMIReqBuf.data() + 7), 6);
        const uint16_t row = getPartIndex(label);
        if (row >= 1 && row < maxPartitions) {
            telmoPartInfo[row].attachMask = slotMask(slot);
            telmoPartInfo[row].present = 1;
        } else if (telmolog::isOpen()) {
            TELMO_LOG("The partition name [" + label + "]is inconsistent with the standard.");
        }
    }
    return true;
}

bool secureTelmo::getDynPartInfo(uint16_t dynamicBitmap)
{
    if (!IsSessionActive()) {
        TELMO_LOG("TELMO session not started");
        return false;
    }
    for (unsigned slot = 0; slot < 8; ++slot) {
        if (!(dynamicBitmap & (1u << slot)))
            continue;
        if (requestPartInfo(dynamicPartType, slot)) {
            telmoPartInfo[0].attachMask = slotMask(slot);
            telmoPartInfo[0].present = 1;
        }
        return true;
    }
    return true;
}
