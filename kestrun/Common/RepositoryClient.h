// What the rollback step of an update run asks of the repository client on
// the management controller: prepare the repository, copy the run's images
// into its rollback area, write change-log records, stage a power cycle.
//
// The step obtains its client from the bound factory. Until the real client
// joins the program the bound one is never ready and reports
// VRIM_WEXONOTPRES, as the real client does on a machine without the IPMI
// library; tests bind a scripted client instead.
#ifndef KESTRUN_REPOSITORY_CLIENT_H
#define KESTRUN_REPOSITORY_CLIENT_H

#include "kestrun/Common/FWKTypes.h"

#include <memory>
#include <string>

// Repository type reported by the controller.
enum etelmoSupport { noTelmoPresent = 0, fullTelmoPresent = 1, TelmoLite = 2, Liter = 3 };

// Mode of a queued repository entry or change-log request.
// A fixed underlying type: modes read from outside (or out of range in a
// table) must stay well-defined values the writers can reject.
enum exmlMode : int {
    filecopy = 1,
    dircopy = 2,
    filemove = 3,
    dirmove = 4,
    filedelete = 5,
    dirdelete = 6,
    fileappend = 7,
    dirmake = 8,
    ssib = 9,
    twl_update_records = 10,
    twl_update_entire_inventory = 11,
    twl_query_current_records = 12,
    twl_query_history_records = 13,
    twl_query_event_records = 14,
    twl_query_dependency = 15
};

// IPMI library absent and its install script missing.
constexpr U8 VRIM_WEXONOTPRES = 16;

class RepositoryClient {
public:
    virtual ~RepositoryClient() = default;

    // The client can be used (the IPMI library is loaded).
    virtual bool isReady() const = 0;
    // The code left by the last operation that failed.
    virtual U8 getVRIMError() = 0;
    // An etelmoSupport value.
    virtual int IsTelmoPresent() = 0;
    // Opens a repository session and reads the partition catalogue.
    virtual bool secureTelmoInit() = 0;

    virtual bool StartCopyFile() = 0;
    // Queues one payload file (directory plus name) for the rollback area.
    virtual bool AddNFile(std::string fullPath) = 0;
    virtual bool CompleteCopyFile() = 0;
    virtual bool EndCopyFile() = 0;

    // One change-log record from fragment, or from componentID, the system
    // identifier and the package description when fragment is empty.
    virtual bool UpdateTWL(std::string componentID, exmlMode mode, std::string fragment) = 0;
    // 0 when the power-cycle flag was set, -1 otherwise.
    virtual int regPowerCycle() = 0;
};

class RepositoryClientFactory {
public:
    virtual ~RepositoryClientFactory() = default;
    // A new client; it lives only as long as the caller keeps it.
    virtual std::unique_ptr<RepositoryClient> create() = 0;
};

namespace repository {

// The factory in force.
RepositoryClientFactory& clientFactory();

// Binds another factory for its lifetime.
class ScopedClientFactory {
public:
    explicit ScopedClientFactory(RepositoryClientFactory* factory);
    ~ScopedClientFactory();
    ScopedClientFactory(const ScopedClientFactory&) = delete;
    ScopedClientFactory& operator=(const ScopedClientFactory&) = delete;

private:
    RepositoryClientFactory* m_saved;
};

}  // namespace repository

#endif
