// The trio every family test stands on: a package directory with the
// stand-in libraries and a description of a simulated server, a fake host,
// and a talker on that host in that package (made on first use). The
// support-package script is there and leaves its marker, as an installed
// package would. The family rigs add their own views of the journals.
#ifndef KESTRUN_TESTS_SIM_RIG_H
#define KESTRUN_TESTS_SIM_RIG_H

#include "kestrun/Common/FWKStoreLibTalker.h"

#include "tests/support/FakePlatform.h"
#include "tests/support/SimPackage.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace testing_support {

class SimRig {
public:
    // `description` is the whole description ({"libraries": ..., "faults": ...}).
    explicit SimRig(const nlohmann::json& description);
    virtual ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    // The description of one controller `controller` (its "id" and
    // "devices" given) in `library`.
    static nlohmann::json oneController(const std::string& library, const nlohmann::json& controller,
                                        const nlohmann::json& faults = nlohmann::json::array());

    FWKStoreLibTalker* talker();
    FakePlatform& host() { return m_host; }
    SimPackage& package() { return m_package; }
    const SimPackage& package() const { return m_package; }

protected:
    FakePlatform m_host;
    SimPackage m_package;
    ScopedChdir m_cwd{m_package.dir()};
    std::unique_ptr<FWKStoreLibTalker> m_talker;
};

}  // namespace testing_support

#endif
