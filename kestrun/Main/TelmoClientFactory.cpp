/*
 * Lets the rollback step drive a secureTelmo through the RepositoryClient interface. The factory
 * keeps a reference to the host, which must outlive it, and create gives the caller sole ownership
 * of a new adapter. Each override hands its call and result straight on.
 */
#include "kestrun/Main/TelmoClientFactory.h"

#include "repository/secureTelmo.h"

namespace repository {

namespace {

static_assert(RepositoryClient::FULL_REPOSITORY == fullTelmoPresent, "the step's full repository type");
// UpdateTWL receives the mode as a plain int and casts it back to exmlMode, so both sides must use
// the same number; a mismatch stops the build here.
static_assert(RepositoryClient::CHANGE_LOG_RECORDS == twl_update_records, "the step's change-log mode");

class TelmoRepositoryClient : public RepositoryClient {
public:
    explicit TelmoRepositoryClient(platform::Platform& host) : m_client(host) {}
    bool isReady() const override { return m_client.isReady(); }
    U8 getVRIMError() override { return m_client.getVRIMError(); }
    int IsTelmoPresent() override { return m_client.IsTelmoPresent(); }
    bool secureTelmoInit() override { return m_client.secureTelmoInit(); }
    bool StartCopyFile() override { return m_client.StartCopyFile(); }
    bool AddNFile(std::string fullPath) override { return m_client.AddNFile(fullPath); }
    bool CompleteCopyFile() override { return m_client.CompleteCopyFile(); }
    bool EndCopyFile() override { return m_client.EndCopyFile(); }
    bool UpdateTWL(std::string componentID, int mode, std::string fragment) override
    {
        return m_client.UpdateTWL(componentID, static_cast<exmlMode>(mode), fragment);
    }
    int regPowerCycle() override { return m_client.regPowerCycle(); }

private:
    // Held by value, so it is built and destroyed together with its adapter.
    secureTelmo m_client;
};

} // namespace

std::unique_ptr<RepositoryClient> TelmoClientFactory::create()
{
    return std::unique_ptr<RepositoryClient>(new TelmoRepositoryClient(m_host));
}

} // namespace repository
