// What the rollback step of an update run asks of the repository client on
// the management controller: prepare the repository, copy the run's images
// into its rollback area, write change-log records, stage a power cycle.
//
// The step obtains its client from the factory main gave the run
// (kestrun/Main binds the repository client to this interface); tests give
// a scripted one.
#ifndef KESTRUN_REPOSITORY_CLIENT_H
#define KESTRUN_REPOSITORY_CLIENT_H

#include "kestrun/Common/FWKTypes.h"

#include <memory>
#include <string>

class RepositoryClient {
public:
    // The two values of the client's vocabulary the step relies on: the
    // repository type of a full repository, the only one it stores into,
    // and the change-log mode of a record update.
    static constexpr int FULL_REPOSITORY = 1;
    static constexpr int CHANGE_LOG_RECORDS = 10;

    virtual ~RepositoryClient() = default;

    // The client can be used (the IPMI library is loaded).
    virtual bool isReady() const = 0;
    // The code left by the last operation that failed.
    virtual U8 getVRIMError() = 0;
    // The repository type the controller reported.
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
    virtual bool UpdateTWL(std::string componentID, int mode, std::string fragment) = 0;
    // 0 when the power-cycle flag was set, -1 otherwise.
    virtual int regPowerCycle() = 0;
};

class RepositoryClientFactory {
public:
    virtual ~RepositoryClientFactory() = default;
    // A new client; it lives only as long as the caller keeps it.
    virtual std::unique_ptr<RepositoryClient> create() = 0;
};

#endif
