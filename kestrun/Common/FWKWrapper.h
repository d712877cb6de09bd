// The driver of one kestrun run: owns every component, runs the command line
// once and keeps the exit code. main gives it the host to run on and the
// factory of repository clients for the rollback step.
#ifndef KESTRUN_FWK_WRAPPER_H
#define KESTRUN_FWK_WRAPPER_H

#include "kestrun/Common/FWKTypes.h"

#include <memory>
#include <string>
#include <vector>

class CLIParser;
class DebugLog;
class RepositoryClientFactory;
class DeviceEnumerator;
class FWKDevice;
class FWKStoreLibTalker;
class ImageFiles;
class XMLWriter;

namespace platform {
class Platform;
}

class FWKWrapper {
public:
    // Exit codes.
    enum { RC_SUCCESS = 0, RC_INVENTORY_FAILED = 1, RC_UPDATE_FAILED = 2, RC_COMMAND_LINE = 9 };

    FWKWrapper(platform::Platform& platform, RepositoryClientFactory& repositoryClients);
    virtual ~FWKWrapper();
    FWKWrapper(const FWKWrapper&) = delete;
    FWKWrapper& operator=(const FWKWrapper&) = delete;

    void runFwk(int argc, char** argv);
    int getRC() const { return m_returnCode; }

    // After runFwk ended with an exception: logs it, closes the document
    // (an unspecified-error element and the closing element of the run's
    // document, which is begun first when it was not) and sets the failure
    // exit code of the run's mode: 1 for an inventory, else 2.
    void endAfterException(const char* what);

    // Runs the action of the mode (update or inventory).
    void takeAction();
    // The inventory action (-i): exit code 0, or 1 when enumeration failed.
    void takeInventoryAction();
    // The update action (-u).
    void takeUpdateAction();
    // The template object of a family code, owned by the caller; null for a
    // code that names no family. Virtual so that tests can hand in their own.
    virtual FWKDevice* getFamilyDevice(int targetDeviceFamily);
    // Stores the run's images and change-log records in the management
    // controller's repository. True when done or when the system has no full
    // repository; the caller only logs a false result.
    bool UpdateRollBackRepository(ImageFiles* imageFiles, bool preformrollback, bool stagePowerCycleReboot);

private:
    // Tests reach the members through it to run one action on devices of
    // their own.
    friend class FWKWrapperTestAccess;

    // What the device loop of an update run leaves for the steps after it.
    struct UpdateOutcome {
        U8 deviceProcessWaitTime = 0;
        bool blRebootRequired = false;
        bool PreUpdateRun = false;
        bool blPowerCycleRebootRequired = false;
    };

    void enableDebugLog();

    // The steps of the update run.
    // Detects the family, checks and loads its images, runs the device loop
    // and the repository step, and the post-update actions on every way out
    // of them. False when the run ended early with its closing element
    // written (no family, failed prerequisite check).
    bool updateDetectedFamily();
    // The devices of the family in enumeration order; a failure of the
    // family's pre-update actions ends the loop at once.
    void updateFamilyDevices(FWKDevice& imageLoader, int targetDeviceFamily);
    // One device of the family; false when the loop must end.
    bool updateFamilyDevice(FWKDevice& imageLoader, FWKDevice& device, bool& firstDevice, bool& abortAllUpdates);
    // Flashes one device that needs an update; false when the pre-update
    // actions failed and the loop must end.
    bool flashDevice(FWKDevice& imageLoader, FWKDevice& device, bool& firstDevice, bool& abortAllUpdates);
    void storeInRepository(FWKDevice& imageLoader);
    // Unloads the StoreLib libraries; no device is used after this.
    void releaseStoreLibTalker(const char* extraLine);
    void waitForDeviceProcessing();

    // Owned components, declared in the reverse of the order the destructor
    // releases them, so that their own destruction (also of a wrapper whose
    // construction failed half-way) follows the same order: the devices use
    // the talker, so the enumerator that owns them goes first.
    std::unique_ptr<std::vector<std::string>> m_TWLDeviceVector;
    std::unique_ptr<FWKStoreLibTalker> m_FWKStoreLibTalker;
    std::unique_ptr<ImageFiles> m_imageFiles;
    std::unique_ptr<DeviceEnumerator> m_fwkDeviceEnumerator;
    std::unique_ptr<CLIParser> m_fwkCliParser;
    std::unique_ptr<XMLWriter> m_fwkXmlWriter;

    std::vector<FWKDevice*>* m_fwkDeviceVector;  // belongs to the enumerator
    DebugLog* m_DebugLog;
    std::string m_imageDir;
    int m_returnCode;
    bool AtLeastOneDeviceUpdatedSuccessfully;
    UpdateOutcome m_updateOutcome;
    platform::Platform& m_platform;
    RepositoryClientFactory& m_repositoryClients;
};

// main's whole work: one wrapper on the given host and repository clients,
// one run over the command line, the exit code. An exception that leaves the
// run still closes the document and ends in a failure code.
int runKestrun(int argc, char** argv, platform::Platform& platform, RepositoryClientFactory& repositoryClients);

#endif
