// A repository client whose every operation succeeds or fails with a code
// as a test scripts it, and which records what it was asked.
#ifndef KESTRUN_TESTS_SCRIPTED_REPOSITORY_CLIENT_H
#define KESTRUN_TESTS_SCRIPTED_REPOSITORY_CLIENT_H

#include "kestrun/Common/RepositoryClient.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// What a scripted client was asked, shared with the test so that it can be
// read after the step deleted the client.
struct ClientScript {
    bool ready = true;
    U8 creationError = 0;
    int telmoType = RepositoryClient::FULL_REPOSITORY;
    int powerCycleResult = 0;
    // Call text -> error code; an unlisted call succeeds.
    std::map<std::string, U8> failures;
    std::vector<std::string> calls;
    int created = 0;
    int deleted = 0;
};

class ScriptedClient : public RepositoryClient {
public:
    explicit ScriptedClient(ClientScript& script) : m_script(script), m_error(script.creationError) {}
    ~ScriptedClient() override { ++m_script.deleted; }

    bool isReady() const override { return m_script.ready; }
    U8 getVRIMError() override { return m_error; }
    int IsTelmoPresent() override { return m_script.telmoType; }
    bool secureTelmoInit() override { return call("secureTelmoInit"); }
    bool StartCopyFile() override { return call("StartCopyFile"); }
    bool AddNFile(std::string fullPath) override { return call("AddNFile " + fullPath); }
    bool CompleteCopyFile() override { return call("CompleteCopyFile"); }
    bool EndCopyFile() override { return call("EndCopyFile"); }
    bool UpdateTWL(std::string componentID, int mode, std::string fragment) override
    {
        return call("UpdateTWL " + componentID + " " + std::to_string(mode) + " [" + fragment + "]");
    }
    int regPowerCycle() override
    {
        m_script.calls.push_back("regPowerCycle");
        return m_script.powerCycleResult;
    }

private:
    bool call(const std::string& text)
    {
        m_script.calls.push_back(text);
        auto it = m_script.failures.find(text);
        if (it == m_script.failures.end())
            return true;
        m_error = it->second;
        return false;
    }

    ClientScript& m_script;
    U8 m_error;
};

class ScriptedFactory : public RepositoryClientFactory {
public:
    explicit ScriptedFactory(ClientScript& script) : m_script(script) {}
    std::unique_ptr<RepositoryClient> create() override
    {
        ++m_script.created;
        return std::unique_ptr<RepositoryClient>(new ScriptedClient(m_script));
    }

private:
    ClientScript& m_script;
};

// The repository of a machine without the IPMI library: every client is
// never ready and reports 16, as the real one does there. For runs that do
// not reach the repository, or that meet such a machine.
class UnavailableRepository : public ScriptedFactory {
public:
    // The factory, built before the script, only keeps its address.
    UnavailableRepository() : ScriptedFactory(script)
    {
        script.ready = false;
        script.creationError = 16;
    }
    ClientScript script;
};

}  // namespace testing_support

#endif
