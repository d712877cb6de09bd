// The driver of one kestrun run: owns every component, runs the command line
// once and keeps the exit code.
#ifndef KESTRUN_FWK_WRAPPER_H
#define KESTRUN_FWK_WRAPPER_H

#include <string>
#include <vector>

class CLIParser;
class DebugLog;
class DeviceEnumerator;
class FWKDevice;
class FWKStoreLibTalker;
class ImageFiles;
class XMLWriter;

class FWKWrapper {
public:
    // Exit codes.
    enum { RC_SUCCESS = 0, RC_INVENTORY_FAILED = 1, RC_UPDATE_FAILED = 2, RC_COMMAND_LINE = 9 };

    FWKWrapper();
    virtual ~FWKWrapper();
    FWKWrapper(const FWKWrapper&) = delete;
    FWKWrapper& operator=(const FWKWrapper&) = delete;

    void runFwk(int argc, char** argv);
    int getRC() const { return m_returnCode; }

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

    void enableDebugLog();

    XMLWriter* m_fwkXmlWriter;
    CLIParser* m_fwkCliParser;
    DeviceEnumerator* m_fwkDeviceEnumerator;
    std::vector<FWKDevice*>* m_fwkDeviceVector;  // belongs to the enumerator
    std::vector<std::string>* m_TWLDeviceVector;
    DebugLog* m_DebugLog;
    ImageFiles* m_imageFiles;
    std::string m_imageDir;
    int m_returnCode;
    FWKStoreLibTalker* m_FWKStoreLibTalker;
    bool AtLeastOneDeviceUpdatedSuccessfully;
};

#endif
