// The partition catalogue and the controller reads that mark its rows.
#include "repository/Catalogue.h"

#include "repository/CopyQueue.h"
#include "repository/IPMITransport.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"
#include "repository/secureTelmo.h"

#include <sys/statfs.h>

#include <cctype>
#include <cstdio>

// Keeps the table of partitions and fills it in stages. resetTelmoCatalogue writes the fixed rows
// at program start, getPartIndexInfo fetches the slot bitmaps into the session, and getPartInfo
// and getDynPartInfo, given a bitmap, ask the controller about its slots and mark the matching
// rows. A marked row can then be attached, measured and detached by CalculateTelmoPartitionSize.
// The controller reads share IPMIReqBuf, so a reply must be used before the next request is built.
spartInfo telmoPartInfo[maxPartitions];
spartInfo telmoDynPartInfo[maxPartitions];

uint32_t lpTotalNumberOfBytes = 0;
uint32_t lpTotalNumberOfFreeBytes = 0;
uint32_t lpUsedBytes = 0;

namespace {

struct AssignedRow {
    uint16_t index;
    const char* name;
    uint16_t sizeMB;
    uint32_t typeCode;
};

// The partitions with a purpose of their own; every other row is reserved.
const AssignedRow c_Assigned[] = {
    {1, "UEFI", 25, 1},          {2, "Service_Diags", 15, 2},   {3, "RZN", 100, 3},
    {4, "Online_Diags", 35, 1},  {5, "WinPE", 200, 1},          {21, "DriverStore", 150, 1},
    {22, "FirmwareImages", 160, 1}, {23, "TidewaterLog", 2, 1},
};

// Fills the catalogue during static initialisation. Objects of one source file are built in order
// of definition, so this has to stay below telmoPartInfo; above it, the rows would be constructed
// after they had been filled.
struct CatalogueInit {
    CatalogueInit() { resetTelmoCatalogue(); }
} g_catalogueInit;

// The most significant byte comes first: 0x00 0x04 gives 0x0004, slot 2. The position after at
// must still lie inside the block.
uint16_t bitmapAt(const IPMIBlock& block, size_t at)
{
    return static_cast<uint16_t>(block.data()[at] << 8 | block.data()[at + 1]);
}

} // namespace

void resetTelmoCatalogue()
{
    for (int i = 0; i < maxPartitions; ++i) {
        spartInfo row;
        row.index = static_cast<uint16_t>(i);
        row.name = "Reserved";
        char label[8];
        // Three digits with leading zeros, as in TLM022, because getPartIndex reads the row number
        // back from positions 3 to 5.
        std::snprintf(label, sizeof label, "TLM%03d", i);
        row.volumeLabel = label;
        row.groupFlag = i <= 20 ? 1 : 0;
        row.generation = "N/A";
        telmoPartInfo[i] = row;
        telmoDynPartInfo[i] = spartInfo();
        telmoDynPartInfo[i].count = 0;
    }
    telmoPartInfo[0].volumeLabel = dynDriveName;
    for (const AssignedRow& a : c_Assigned) {
        spartInfo& row = telmoPartInfo[a.index];
        row.name = a.name;
        row.sizeMB = a.sizeMB;
        row.typeCode = a.typeCode;
        row.generation = "Q4G";
        // A nominal size until a measurement replaces it: 25 MB gives 26214400 bytes.
        row.sizeBytes = static_cast<uint32_t>(a.sizeMB) * 1048576u;
    }
    lpTotalNumberOfBytes = lpTotalNumberOfFreeBytes = lpUsedBytes = 0;
}

uint16_t secureTelmo::getPartIndex(std::string label)
{
    // Characters 3 to 5 are read as a decimal number: TLM022 runs through 0, 2 and 22. The first
    // three are not compared with anything, and what follows the sixth is ignored. The result 0
    // means that no number could be read, but it is also the drop box's row.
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
    return guarded(TELMO_SITE, 0, [&]() -> uint16_t {
        if (!IsSessionActive()) {
            TELMO_LOG("TELMO session not started");
            return 0;
        }
        IPMIReqBuf.clear();
        IPMIReqBuf.setDataU16(3, m_session.handle);
        // One reply carries both bitmaps. If the request fails, the session keeps what it held
        // before, and that is returned.
        if (IPMIRequest(SUB_PART_BITMAPS, IPMIReqBuf, GETPARTINDEX_REQLEN, GETPARTINDEX_RSPLEN) == 0) {
            m_session.staticMask = bitmapAt(IPMIReqBuf, 5);
            m_session.dynamicMask = bitmapAt(IPMIReqBuf, 9);
        }
        return m_session.staticMask;
    });
}

uint16_t secureTelmo::getDynPartIndexInfo()
{
    return guarded(TELMO_SITE, 0, [&]() -> uint16_t {
        if (!IsSessionActive()) {
            TELMO_LOG("TELMO session not started");
            return 0;
        }
        getPartIndexInfo();
        return m_session.dynamicMask;
    });
}

bool secureTelmo::requestPartInfo(uint8_t type, unsigned slot)
{
    IPMIReqBuf.clear();
    IPMIReqBuf.setDataU16(3, m_session.handle);
    IPMIReqBuf.data()[5] = type;
    IPMIReqBuf.data()[6] = static_cast<uint8_t>(slot);
    // On true the reply lies in IPMIReqBuf until the next request clears it.
    return IPMIRequest(SUB_PART_INFO, IPMIReqBuf, GETPARTINFO_REQLEN, GETPARTINFO_RSPLEN) == 0;
}

bool secureTelmo::getPartInfo(uint16_t staticBitmap)
{
    return guarded(TELMO_SITE, false, [&] {
        if (!IsSessionActive()) {
            TELMO_LOG("TELMO session not started");
            return false;
        }
        for (unsigned slot = 0; slot < 8; ++slot) {
            // Bit n stands for slot n: 0x0005 asks about slots 0 and 2, whose masks are 0x0100 and
            // 0x0400. A slot whose request fails is skipped, and the call still returns true.
            if (!(staticBitmap & (1u << slot)))
                continue;
            if (!requestPartInfo(staticPartType, slot))
                continue;
            const std::string label(reinterpret_cast<const char*>(IPMIReqBuf.data() + 7), 6);
            const uint16_t row = getPartIndex(label);
            // Row 0 is refused because getPartIndex also gives 0 for an unreadable label; the drop
            // box is marked by getDynPartInfo.
            if (row >= 1 && row < maxPartitions) {
                telmoPartInfo[row].attachMask = slotMask(slot);
                telmoPartInfo[row].present = 1;
            } else if (telmolog::isOpen()) {
                TELMO_LOG("The partition name [" + label + "]is inconsistent with the standard.");
            }
        }
        return true;
    });
}

bool secureTelmo::getDynPartInfo(uint16_t dynamicBitmap)
{
    return guarded(TELMO_SITE, false, [&] {
        if (!IsSessionActive()) {
            TELMO_LOG("TELMO session not started");
            return false;
        }
        for (unsigned slot = 0; slot < 8; ++slot) {
            if (!(dynamicBitmap & (1u << slot)))
                continue;
            if (requestPartInfo(dynamicPartType, slot)) {
                telmoPartInfo[dynPartSlot].attachMask = slotMask(slot);
                telmoPartInfo[dynPartSlot].present = 1;
            }
            // Only the lowest set bit is looked at, as the drop box has a single row: 0x0006 asks
            // about slot 1 alone. The result is true whether or not that request succeeded.
            return true;
        }
        return true;
    });
}

uint8_t secureTelmo::LxGetVolNameInfo(uint16_t index, const char*)
{
    // statfs describes whichever file system holds the path, so the partition has to be mounted
    // first; otherwise the host's own could be measured.
    if (!AttachTelmoPartition(index))
        return VRIM_ATTACHPARTFAIL;
    struct statfs fs;
    const std::string dir = "/tmp/" + telmoPartInfo[index].volumeLabel;
    if (m_platform.files().statfs(dir, fs) == 0) {
        // The product is formed in 64 bits and then narrowed; 200 MB, the largest assigned size,
        // is 209715200 bytes and fits.
        lpTotalNumberOfBytes = static_cast<uint32_t>(static_cast<uint64_t>(fs.f_blocks) * fs.f_bsize);
        lpTotalNumberOfFreeBytes = static_cast<uint32_t>(static_cast<uint64_t>(fs.f_bfree) * fs.f_bsize);
        lpUsedBytes = lpTotalNumberOfBytes - lpTotalNumberOfFreeBytes;
    }
    if (!DetachTelmoPartition(index))
        return VRIM_ATTACHPARTFAIL;
    return VRIM_OK_CODE;
}

bool secureTelmo::CalculateTelmoPartitionSize(uint16_t index)
{
    return guarded(TELMO_SITE, false, [&] {
        // Every row is measured for itself: the figures of one partition say
        // nothing about another's.
        const uint8_t code = LxGetVolNameInfo(index, "");
        if (code != VRIM_OK_CODE) {
            storeErr(code);
            return false;
        }
        spartInfo& row = telmoPartInfo[index];
        row.sizeBytes = lpTotalNumberOfBytes;
        row.freeBytes = lpTotalNumberOfFreeBytes;
        row.usedBytes = lpTotalNumberOfBytes - lpTotalNumberOfFreeBytes;
        return true;
    });
}
