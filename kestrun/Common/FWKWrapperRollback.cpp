// The rollback repository step of an update run: the only place where
// kestrun talks to the repository on the management controller. Its result
// is only logged by the caller; it never changes the document or the exit
// code.
#include "kestrun/Common/FWKWrapper.h"

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/ImageFile.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/RepositoryClient.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Takes the client through a fixed sequence: readiness, kind of repository, init, optional image
// copy, change-log records, optional power cycle. A failure up to the end of the copy ends the
// step with false; a failed record or power cycle request is only logged.
bool FWKWrapper::UpdateRollBackRepository(ImageFiles* imageFiles, bool preformrollback, bool stagePowerCycleReboot)
{
    m_DebugLog->Log() << "FWKWrapper::UpdateRollBackRepository:Attempting to update the rollback repository"
                      << std::endl;
    // Deleted on every path out of the step.
    std::unique_ptr<RepositoryClient> client = m_repositoryClients.create();

    // Codes are U8: written as numbers, not characters.
    auto failed = [&](const char* line) {
        // The code must be read before the reset, which deletes the client it comes from. The
        // client is null afterwards, so each use of this lambda has to return at once.
        const int code = client->getVRIMError();
        client.reset();
        m_DebugLog->Log() << line << std::dec << code << std::endl;
        return false;
    };

    if (!client->isReady())
        return failed("FWKWrapper::3: VRIM creation failed rc:");

    // A system without the full repository counts as done rather than failed, so the records and
    // the power cycle request are skipped as well.
    if (client->IsTelmoPresent() != RepositoryClient::FULL_REPOSITORY) {
        client.reset();
        m_DebugLog->Log() << "FWKWrapper::UpdateRollBackRepository: System does not support system rollback"
                          << std::endl;
        return true;
    }

    if (!client->secureTelmoInit())
        return failed("FWKWrapper::UpdateRollBackRepository: VRIM init failed rc:");

    if (preformrollback) {
        if (!client->StartCopyFile())
            return failed("FWKWrapper::UpdateRollBackRepository: StartCopyFile failed rc:");

        // A null imageFiles or a null vector gives a count of 0; the copy is then still started,
        // completed and ended, just with no file added.
        const std::vector<ImageFile*>* images = imageFiles ? imageFiles->getImageVector() : nullptr;
        const size_t count = images ? images->size() : 0;
        m_DebugLog->Log() << "FWKWrapper::UpdateRollBackRepository: imagefilecount = " << std::dec << count
                          << std::endl;
        for (size_t i = 0; i < count; ++i) {
            const std::string& path = (*images)[i]->getFullPath();
            m_DebugLog->Log() << "FWKWrapper::UpdateRollBackRepository:AddNFile adding:" << path << std::endl;
            // The first file that is refused ends the whole step: the copy is neither completed
            // nor ended, and no change-log record is written.
            if (!client->AddNFile(path))
                return failed("FWKWrapper::UpdateRollBackRepository:AddNFile failed rc:");
        }

        if (!client->CompleteCopyFile())
            return failed("FWKWrapper::UpdateRollBackRepository:CompleteCopyFile failed rc:");
        if (!client->EndCopyFile())
            return failed("FWKWrapper::UpdateRollBackRepository:EndCopyFile failed rc:");
    }

    // Runs with or without the image copy. A refused entry does not stop the ones after it and
    // does not turn the result into false.
    for (const std::string& entry : *m_TWLDeviceVector) {
        m_DebugLog->Log() << "FWKWrapper: In UPDATEROLL Str = " << entry << std::endl;
        if (!client->UpdateTWL("0", RepositoryClient::CHANGE_LOG_RECORDS, entry))
            m_DebugLog->Log() << "UpdRollBack: WriteTWL call failed" << std::endl;
    }

    if (stagePowerCycleReboot) {
        m_DebugLog->Log() << "FWKWrapper::UpdateRollBackRepository: calling to stage power cycle:" << std::endl;
        // The result code is only logged; the step still returns true.
        const int rc = client->regPowerCycle();
        m_DebugLog->Log() << "FWKWrapper::UpdateRollBackRepository: stage power cycle: rc=" << std::dec << rc
                          << std::endl;
    }

    client.reset();
    return true;
}
