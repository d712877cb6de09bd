// The repository client: the one object through which kestrun uses the
// repository on the management controller. Its operations catch their own
// failures, leave a one-byte code (getVRIMError) and return their failure
// value; none lets an exception out. The client keeps the host it was made
// on for all of them: every command, wait, library and system file of the
// client goes through that platform.
//
// One source file per operation group: secureTelmo.cpp (object, teardown,
// error store), IPMILibrary.cpp and IPMIRequest.cpp (transport),
// Session.cpp (session and controller queries), HostOS.cpp, UdevHal.cpp,
// setStateFlag.cpp, psu.cpp; the catalogue, attach/detach, drop box, mounts
// and the copy and change-log operations each in their own file.
#ifndef REPOSITORY_SECURE_TELMO_H
#define REPOSITORY_SECURE_TELMO_H

#include "kestrun/Platform/LinuxOSType.h"
#include "kestrun/Platform/Platform.h"
#include "repository/HostCommands.h"
#include "repository/IPMIBlock.h"
#include "repository/TelmoConstants.h"
#include "repository/cfgEntry.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace telmolog {
struct Site;
}

struct sessionHandle {
    uint16_t handle;      // granted by the controller
    uint8_t active;       // 1 while a session is open
    uint16_t staticMask;  // attach bitmap of static partitions
    uint16_t dynamicMask; // attach bitmap of dynamic partitions
    uint32_t reserved;    // keeps the block at the size peers expect
};
static_assert(sizeof(sessionHandle) == 12, "session block is 12 bytes");

class secureTelmo {
public:
    explicit secureTelmo(platform::Platform& platform);
    virtual ~secureTelmo();
    secureTelmo(const secureTelmo&) = delete;
    secureTelmo& operator=(const secureTelmo&) = delete;

    // Object (secureTelmo.cpp)
    bool secureTelmoInit();
    secureTelmo& setRestart();
    void storeErr(uint8_t code);
    void storeErrorInfo(uint8_t code);
    uint8_t getVRIMError() const;
    // 17 and a log line when there is no object to ask.
    static uint8_t getVRIMError(const secureTelmo* client);
    static uint16_t swapBytes(uint16_t value);
    bool isReady() const { return m_ready == 1; }
    // Sleeps through the host's clock; returns the seconds asked for.
    unsigned cm_sleep(unsigned seconds);

    // The host the client works on, and its commands as the client runs them.
    platform::Platform& platform() const { return m_platform; }
    hostcmd::Host& host() { return m_host; }

    // The IPMI access library (IPMILibrary.cpp): 0 loaded and bound; 1
    // install, load after install or binding failed; 3 library absent and
    // no install script (or no working directory).
    int InstallIPMI();
    // 0, the install script's exit status, or 3.
    int UnInstallIPMI();
    // The dlclose result, -1 when nothing is loaded.
    int FreeIPMILibrary();
    // Runs a command line, split at blanks into its words, without a shell:
    // 1 when it could not run or its exit status is nonzero, else 0
    // (ChangeDrive.cpp).
    int InstallFiles(const char* command);

    // Transport (IPMIRequest.cpp)
    // Frames command and subcommand into data bytes 0-2 and the header,
    // sends, and sorts the driver status and completion code: 0 success, 2
    // pending, 1 failure, 3 to 8 the controller's completion codes.
    int OEMIPMIRequest(eOEMIPMIRequestType command, uint8_t subcommand, IPMIBlock& block, uint16_t requestLength,
                       uint16_t responseLength);
    uint8_t IPMIRequest(uint8_t subcommand, IPMIBlock& block, uint16_t requestLength, uint16_t responseLength);
    bool PollTelmoCmdComplete(int maxPolls, uint8_t subcommand);

    // Session and controller queries (Session.cpp)
    bool BeginTelmoSession(uint16_t timeoutSeconds);
    bool EndTelmoSession();
    bool IsSessionActive();
    int GetTelmoType();
    bool IsTelmoEnabled();
    int IsTelmoPresent() const { return m_telmoType; }
    int regPowerCycle();

    // Host OS (HostOS.cpp), HAL policy (UdevHal.cpp), state flag
    // (setStateFlag.cpp), power supplies (psu.cpp)
    bool getLinuxOSVer();
    bool udevhalInstall();
    bool udevhalUninstall();
    uint8_t setStateFlag(uint8_t flag);
    // Flushes the host's file-system buffers; always 0.
    int syncAll(std::string unused);
    int getPSCount(int& count);
    int getPSUVersion(uint8_t index, uint32_t& version, std::string& text, uint32_t& flag);

    // Partition catalogue (Catalogue.cpp)
    uint16_t getPartIndexInfo();
    uint16_t getDynPartIndexInfo();
    bool getPartInfo(uint16_t staticBitmap);
    bool getDynPartInfo(uint16_t dynamicBitmap);
    uint16_t getPartIndex(std::string label);
    bool getPartDrive(std::string label, std::string& mountDir);
    bool getDynPartDrive(const char* name, char* mountDir);
    // The host's disk (sdb, sdc, ...) of an attached partition whose FAT
    // volume label begins with the expected one; empty when not found
    // (DeviceNode.cpp). firstPartition: the file system lies in the disk's
    // first partition. method 1 scans the disk list (ESX 3), any other the
    // kernel's block devices.
    std::string getDeviceNode(std::string label, int firstPartition, int method);
    // Attaches, measures and detaches a partition; 0 or the code (37) its
    // caller stores. The text is not used.
    uint8_t LxGetVolNameInfo(uint16_t index, const char* unused);
    bool CalculateTelmoPartitionSize(uint16_t index);

    // Attach and detach (AttachDetach.cpp)
    bool AttachPartition(uint16_t staticMask, uint16_t dynamicMask, uint16_t index);
    bool DetachPartition(uint16_t staticMask, uint16_t dynamicMask, uint16_t index);
    bool AttachTelmoPartition(uint16_t index);
    bool AttachTelmoPartition(std::string label);
    bool DetachTelmoPartition(uint16_t index);
    bool DetachTelmoPartition(std::string label);
    bool DetachAll();

    // Drop box (DropBox.cpp)
    bool CreateDropBox(const char* name, uint32_t size, uint32_t& granted);
    bool DeleteDropBox();

    // Host side of attached partitions (Mount.cpp)
    bool mountStatPartition(std::string label);
    bool mountDynPartition();
    bool unmountStatPartition(std::string label);
    bool unmountDynPartition();

    // Copy queue (StartCopyFile.cpp, AddFile.cpp, EndCopyFile.cpp)
    bool StartCopyFile();
    bool AddFile(std::string source, std::string destination, exmlMode mode);
    // The older form: always a file copy, numbered after advancing.
    bool AddFile(std::string source, std::string destination, bool plainCopy);
    bool DeleteTelmoFile(std::string repositoryPath);
    bool EndCopyFile();

    // Rollback layout (AddNFile.cpp)
    bool AddNFile(std::string filePath);
    bool get_comp_id(std::string& id);
    bool system_specific_list_dir(std::string dir, std::vector<std::string>& names);

    // Transfer through the drop box (CompleteCopyFile.cpp), hand-over
    // (SecureTelmoCopy.cpp), verification (VerifyCopyFiles.cpp)
    bool CompleteCopyFile();
    bool populateDynPart(std::string mountDir, std::ostringstream* manifest, unsigned& position, uint32_t granted);
    // Places one entry's file or directory in the drop box mounted at
    // mountDir: the exit status of the last command, negative when it could
    // not be started (DropBoxFiles.cpp).
    int doCopy(std::string mountDir, std::string repositoryPath, std::string hostSource, exmlMode mode);
    bool SecureTelmoCopy(sessionHandle session, std::string digest);
    bool VerifyCopyFiles();

    // Change log (UpdateTWL.cpp, QueryTWL.cpp, DepCheck.cpp)
    bool UpdateTWL(std::string componentID, exmlMode mode, std::string fragment);
    // The system identifier: four characters of what the package's
    // getSystemId prints, or empty (TwlRecord.cpp).
    std::string getSysID();
    bool QueryTWL(std::stringstream& answer, exmlMode mode);
    int isMonolithic();
    int isDepCheckSupported();
    bool doDepCheck(std::stringstream& answer, exmlMode mode);

    const std::vector<cfgEntry>& copyEntries() const { return m_copyEntries; }
    uint32_t copyState() const { return m_copyState; }

    // Read by tests and the operations of the other files.
    const sessionHandle& session() const { return m_session; }
    LinuxOSType osType() const { return m_osType; }
    uint8_t accessState() const { return m_accessState; }

private:
    friend class secureTelmoTestAccess;

    // An operation's own failure lines around an internal error, for the
    // operations that have them.
    struct FailureLines {
        const char* before = nullptr;
        const char* after = nullptr;
    };
    // Every operation's last resort, so that no exception leaves the
    // client: whatever its body throws and does not handle itself is an
    // internal error, logged "VRIM internal error" at the operation's site
    // (between the operation's own failure lines), stored as its code, and
    // the operation returns `failure`.
    template <typename Body>
    std::invoke_result_t<Body&> guarded(const telmolog::Site& site, std::invoke_result_t<Body&> failure, Body&& body)
    {
        return guarded(site, FailureLines(), failure, body);
    }
    template <typename Body>
    std::invoke_result_t<Body&> guarded(const telmolog::Site& site, const FailureLines& lines,
                                        std::invoke_result_t<Body&> failure, Body&& body)
    {
        try {
            return body();
        } catch (...) {
            reportInternalError(site, lines);
            return failure;
        }
    }
    void reportInternalError(const telmolog::Site& site, const FailureLines& lines);

    sessionHandle m_session;
    std::vector<cfgEntry> m_copyEntries;
    uint32_t m_copyState;
    uint8_t m_lastError;
    uint8_t m_accessState;
    etelmoSupport m_telmoType;
    int32_t m_entryOrder;
    std::string m_lastDynLabel;
    LinuxOSType m_osType;
    uint32_t m_restart;
    uint8_t m_ready;
    // The copy operations' own state.
    uint32_t m_firstPayloadAdded = 0;
    std::string m_rollbackComponentID;
    platform::Platform& m_platform;
    hostcmd::Host m_host;

    bool secureTelmoInitIPMI();
    // One partition-info request (subcommand 4) for a slot; true on success.
    bool requestPartInfo(uint8_t type, unsigned slot);
    // The attach and detach request (subcommand 5 or 6) with both masks.
    uint8_t requestAttachment(uint8_t subcommand, uint16_t staticMask, uint16_t dynamicMask);
    // A catalogue row within the catalogue and reported present; else 3.
    bool catalogueRowPresent(uint16_t index);
    // The ESX steps of a detach: the SCSI entry of the partition (ESX 3),
    // a rescan of every adapter (ESX 4).
    void removeScsiEntry(const std::string& label, const std::string& pattern);
    void rescanAdapters();
    // The mount and unmount steps both kinds share.
    bool mountPartition(const std::string& label, bool dropBox);
    bool unmountPartition(const std::string& label, bool dropBox);
    void dropCaches(bool thenLoad);
    void clearSession();
    // Fills the order, hash algorithm and transfer fields and queues.
    bool queueEntry(cfgEntry entry, bool advanceFirst);
    // The checks both AddFile forms make first: false, with the code
    // stored, when the entry is refused; `alreadyQueued` when the same pair
    // is in the queue (which counts as added).
    bool admitEntry(const std::string& source, const std::string& destination, bool needsPaths,
                    bool& alreadyQueued);
};

// The text read as a hexadecimal number; 0 when it holds none.
int Ascii2Hex(const std::string& text);

// Bounded copies for the drop box's paths: at most count characters of the
// destination including the terminator (strcpy_s), or count characters of
// the source appended before a terminator (strcat_s).
char* strcpy_s(char* destination, unsigned count, const char* source);
char* strcat_s(char* destination, unsigned count, const char* source);

#endif
