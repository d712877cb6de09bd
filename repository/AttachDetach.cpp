// Attaching and detaching repository partitions: the controller presents a
// partition to the host as a disk, the host mounts it; afterwards it is
// unmounted, the controller takes it back and what the attach left on the
// host (device links, SCSI entries) is cleared away.
#include "repository/secureTelmo.h"

#include "repository/Catalogue.h"
#include "repository/CopyQueue.h"
#include "repository/HostCommands.h"
#include "repository/IPMITransport.h"
#include "kestrun/Platform/Platform.h"
#include "repository/TelmoLog.h"

#include <cstdio>

namespace {

// Pairs each controller request with mount work on the host, steered by two masks: the static one
// selects catalogue partitions, the dynamic one the drop box. AttachTelmoPartition and
// DetachTelmoPartition check a row of telmoPartInfo and hand its attachMask to AttachPartition or
// DetachPartition, which send it through requestAttachment. AttachPartition calls DetachPartition
// to undo a failed mount before it tries again. Both need an active session and share IPMIReqBuf,
// m_session and the catalogue rows.
const unsigned c_AttachTries = 5;
const unsigned c_SettleSeconds = 10;
const char c_ScsiList[] = "/proc/scsi/scsi";

// A failure with a code of the error table.
struct Failed {
    // The VRIM_ value for storeErr; it is thrown and caught inside one method, so callers see only
    // false.
    uint8_t code;
};

// Label of a row; a row beyond the catalogue has none.
std::string labelOf(uint16_t index) { return index < maxPartitions ? telmoPartInfo[index].volumeLabel : std::string(); }

} // namespace

// Builds the request afresh each time, because IPMIReqBuf also receives the reply. Both callers
// take 0 as success. A mask carries its slot in the high byte: slot 2 is 0x0400, stored low byte
// first as 0x00 0x04 in bytes 5 and 6, which reads on the wire as 0x0004, bit 2.
uint8_t secureTelmo::requestAttachment(uint8_t subcommand, uint16_t staticMask, uint16_t dynamicMask)
{
    IPMIReqBuf.clear();
    IPMIReqBuf.setDataU16(3, m_session.handle);
    // Little-endian masks give the wire bitmaps, most significant byte first.
    IPMIReqBuf.setDataU16(5, staticMask);
    IPMIReqBuf.setDataU16(9, dynamicMask);
    return IPMIRequest(subcommand, IPMIReqBuf, ATTACHPART_REQLEN, ATTACHPART_RSPLEN);
}

bool secureTelmo::AttachPartition(uint16_t staticMask, uint16_t dynamicMask, uint16_t index)
{
    return guarded(TELMO_SITE, {"AttachPartition failed"}, false, [&] {
        try {
            if (index >= maxPartitions) {
                TELMO_LOG("Invalid Partition Id specfied");
                throw Failed{VRIM_INVTELMOPART};
            }
            if (!IsSessionActive()) {
                TELMO_LOG("AttachPartition called with NO active session");
                throw Failed{VRIM_NOTELMOSESS};
            }
            unsigned failedTries = 0;
            while (true) {
                // Both retry paths raise failedTries, so the controller is asked at most five
                // times; the sixth pass throws before it sends anything. Only failed mounts are
                // retried: a refused request ends the call at once.
                if (failedTries >= c_AttachTries)
                    throw Failed{VRIM_FINDMOUNTERR};
                if (requestAttachment(SUB_ATTACH, staticMask, dynamicMask) != 0) {
                    TELMO_LOG("AttachPartitions IPMI Request failed");
                    throw Failed{VRIM_ATTACHPARTFAIL};
                }
                TELMO_LOG("AttachPartitions IPMI Request succeeded");
                if (staticMask != 0) {
                    m_session.staticMask = static_cast<uint16_t>(m_session.staticMask | staticMask);
                    spartInfo& row = telmoPartInfo[index];
                    // Sets mountPoint in the row itself. DetachPartition empties it again, so
                    // every retry has to fill it anew.
                    getPartDrive(row.volumeLabel, row.mountPoint);
                    TELMO_LOG("Mount Point: ");
                    TELMO_LOG(row.mountPoint);
                    if (!mountStatPartition(row.volumeLabel)) {
                        TELMO_LOG("mountStatPartition did not succeed. Detaching partition and Retrying");
                        ++failedTries;
                        // The controller has already presented the partition, so it is taken back
                        // before the loop asks again. The result is only logged; a failed detach
                        // still leads to another try.
                        TELMO_LOG(DetachPartition(staticMask, 0, index) ? "DetachPartition succeeded"
                                                                         : "DetachPartition failed");
                        continue;
                    }
                    TELMO_LOG("AttachPartition succeeded");
                }
                if (dynamicMask != 0 && !mountDynPartition()) {
                    TELMO_LOG("mountDynPartition did not succeed. Detaching partition and Retrying");
                    ++failedTries;
                    TELMO_LOG(DetachPartition(0, dynamicMask, 0) ? "DetachPartition succeeded"
                                                                 : "DetachPartition failed");
                    continue;
                }
                TELMO_LOG("AttachPartition succeeded");
                break;
            }
            // Reached only when the last round had no failed mount; callers get control back after
            // this pause.
            cm_sleep(c_SettleSeconds);
            return true;
        } catch (const Failed& f) {
            storeErr(f.code);
            TELMO_LOG("AttachPartition failed");
            // Only this code follows an attach the controller accepted; the others are thrown
            // before the round's request succeeds, so they leave nothing to take back.
            // DetachPartition catches its own Failed, so none escapes from this handler.
            if (f.code == VRIM_FINDMOUNTERR) {
                const bool detached =
                    staticMask != 0 ? DetachPartition(staticMask, 0, index) : DetachPartition(0, dynamicMask, 0);
                if (!detached)
                    TELMO_LOG("DetachPartition failed");
            }
            return false;
        }
    });
}

bool secureTelmo::DetachPartition(uint16_t staticMask, uint16_t dynamicMask, uint16_t index)
{
    return guarded(TELMO_SITE, {"DetachPartition failed"}, false, [&] {
        try {
            IPMIReqBuf.clear();
            if (!IsSessionActive()) {
                TELMO_LOG("DetachPartition called with NO active session");
                throw Failed{VRIM_NOTELMOSESS};
            }
            if (staticMask != 0) {
                if (index >= maxPartitions) {
                    TELMO_LOG("Invalid partition Id specfied");
                    throw Failed{VRIM_INVTELMOPART};
                }
                // Unmounting comes before the controller request, so that the host lets go of the
                // file system while its disk still exists. A failed unmount is only logged, and
                // the controller is asked all the same.
                if (!unmountStatPartition(telmoPartInfo[index].volumeLabel))
                    TELMO_LOG("umountStatPartition volumeLabel NOT found");
            }
            if (dynamicMask != 0 && !unmountDynPartition())
                TELMO_LOG("umountDynPartition failed.");
            if (requestAttachment(SUB_DETACH, staticMask, dynamicMask) != 0) {
                TELMO_LOG("DetachPartitions IPMI Request failed");
                throw Failed{VRIM_DETACHFAILED};
            }
            TELMO_LOG("DetachPartitions IPMI Request succeeded");
            // Session and row change only after the controller has agreed; a refused detach leaves
            // both as they were. The inverted mask clears this request's bits and keeps the
            // others.
            m_session.staticMask = static_cast<uint16_t>(m_session.staticMask & ~staticMask);
            // An index out of range can get this far when staticMask is 0, since the check above
            // runs only for static partitions.
            if (index < maxPartitions)
                telmoPartInfo[index].mountPoint.clear();
            m_host.removePartitionLinks();
            TELMO_LOG("DetachPartition succeeded");

            if (m_osType == ESX) {
                // A static detach searches by the row's label, such as TLM022 for row 22, a drop
                // box detach by dynDriveName. The static mask wins when both are set.
                const std::string pattern =
                    staticMask != 0 ? labelOf(index) : dynamicMask != 0 ? std::string(dynDriveName) : std::string();
                removeScsiEntry(labelOf(index), pattern);
            }
            if (m_osType == ESX4)
                rescanAdapters();
            TELMO_LOG("done");
            return true;
        } catch (const Failed& f) {
            storeErr(f.code);
            TELMO_LOG("DetachPartition failed");
            return false;
        }
    });
}

// ESX 3 keeps a detached disk in its SCSI list until told to drop it: the
// line before the one naming the partition gives its host, channel, id and
// lun. Only digits are taken from it, and the removal is written to the
// kernel's list directly.
void secureTelmo::removeScsiEntry(const std::string& label, const std::string& pattern)
{
    TELMO_LOG("Removing " + label + " from /proc/scsi/scsi");
    std::string list;
    // The list as the kernel shows it, read whole; without one there is
    // nothing to remove. Only the lines before the partition's are
    // searched, and no more of what the search finds than the limit is
    // looked at.
    if (!m_platform.files().read(c_ScsiList, list))
        return;

    std::string output = hostcmd::linesBefore(list, pattern);
    if (output.size() > hostcmd::kScsiOutputLimit)
        output.resize(hostcmd::kScsiOutputLimit);
    if (output.empty())
        return;
    TELMO_LOG("HBTL (" + label + " ): " + output);
    const hostcmd::Hbtl h = hostcmd::parseHbtl(output);
    TELMO_LOG("HBTL (" + h.host + ", " + h.channel + ", " + h.id + ", " + h.lun + ")");
    if (h.complete())
        m_host.writeToKernelFile(c_ScsiList,
                                 "scsi remove-single-entry " + h.host + " " + h.channel + " " + h.id + " " + h.lun + "\n");
}

// ESX 4 forgets a detached disk once every adapter is rescanned.
void secureTelmo::rescanAdapters()
{
    std::string adapters;
    m_host.runCapture({"/usr/sbin/esxcfg-scsidevs", "-A"}, adapters);
    for (const std::string& adapter : hostcmd::firstWords(adapters))
        m_host.runQuiet({"/usr/sbin/esxcfg-rescan", adapter});
}

// The range test has to come first, because the next one indexes the array. present is 0 until a
// catalogue read such as getPartInfo marks the row, so the reads must come before an attach by
// index. Both refusals store the same code; the log tells them apart.
bool secureTelmo::catalogueRowPresent(uint16_t index)
{
    if (index >= maxPartitions) {
        TELMO_LOG("Invalid Telmo partition specfied");
        storeErr(VRIM_INVTELMOPART);
        return false;
    }
    if (telmoPartInfo[index].present != 1) {
        TELMO_LOG("Telmo partition is not present.");
        storeErr(VRIM_INVTELMOPART);
        return false;
    }
    return true;
}

bool secureTelmo::AttachTelmoPartition(uint16_t index)
{
    return guarded(TELMO_SITE, false, [&] {
        if (!catalogueRowPresent(index))
            return false;
        if (!AttachPartition(telmoPartInfo[index].attachMask, 0, index)) {
            TELMO_LOG("AttachTelmoPartition failed");
            // AttachPartition has stored its more precise code by now; this general one is stored
            // after it.
            storeErr(VRIM_ATTACHPARTFAIL);
            return false;
        }
        TELMO_LOG("AttachTelmoPartition successful");
        return true;
    });
}

bool secureTelmo::AttachTelmoPartition(std::string label) { return AttachTelmoPartition(getPartIndex(label)); }

bool secureTelmo::DetachTelmoPartition(uint16_t index)
{
    return guarded(TELMO_SITE, false, [&] {
        if (!catalogueRowPresent(index))
            return false;
        if (!DetachPartition(telmoPartInfo[index].attachMask, 0, index)) {
            TELMO_LOG("Telmo partition did not got detached.");
            storeErr(VRIM_DETACHFAILED);
            return false;
        }
        TELMO_LOG("Telmo partition got detached.");
        return true;
    });
}

bool secureTelmo::DetachTelmoPartition(std::string label) { return DetachTelmoPartition(getPartIndex(label)); }

// allSlotsMask, 0xFF00, is the union of the slot masks 0x0100 to 0x8000, so one request names all
// eight slots of both kinds. The result is dropped: callers get true even if the detach failed.
bool secureTelmo::DetachAll()
{
    DetachPartition(allSlotsMask, allSlotsMask, 0);
    return true;
}
