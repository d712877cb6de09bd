// One simulated enclosure behind one controller of a stand-in library, a
// talker bound to it, and what the enclosure received and what the result
// writer makes of a device built on it. Header only: the enclosure family
// tests share it.
#ifndef KESTRUN_TESTS_ENCLOSURE_SIM_RIG_H
#define KESTRUN_TESTS_ENCLOSURE_SIM_RIG_H

#include "kestrun/Common/FWKStoreLibTalker.h"
#include "kestrun/Common/ImageFiles.h"
#include "kestrun/Common/XMLWriter.h"

#include "tests/support/CaptureStdout.h"
#include "tests/support/ControllerSimRig.h"
#include "tests/support/SimRig.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class EnclosureSimRig : public SimRig {
public:
    // `device` is the enclosure's description (its "id" is the device id);
    // `faults` the description's fault list.
    EnclosureSimRig(const std::string& library, const std::string& ctrlId, const nlohmann::json& device,
                    const nlohmann::json& faults = nlohmann::json::array())
        : SimRig(oneController(library, {{"id", ctrlId}, {"devices", {device}}}, faults))
    {
        talker();
    }

    const RecordingSleeper& sleeper() const { return m_host.sleeper; }
    // The processor-time clock the busy waits read (the reading advances it).
    long ticks() { return m_host.sleeper.processorTicks(); }

    void clearJournals() const
    {
        m_package.clearJournal();
        std::remove(m_package.tempDir().file("storelib-sim.enclosures").c_str());
        std::remove(m_package.tempDir().file("storelib-sim.drives").c_str());
    }

    // What the enclosure took (the stand-ins' enclosure journal), without
    // the library, controller and device fields.
    std::vector<std::string> enclosureJournal() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_package.tempDir().file("storelib-sim.enclosures"));
        for (std::string line; std::getline(in, line);) {
            size_t cut = 0;
            for (int field = 0; field < 3 && cut != std::string::npos; ++field)
                cut = line.find(' ', cut + 1);
            lines.push_back(cut == std::string::npos ? line : line.substr(cut + 1));
        }
        return lines;
    }

    // The CDBs of the pass-through commands, in hexadecimal, in order.
    std::vector<std::string> cdbsSent() const
    {
        static const char digits[] = "0123456789abcdef";
        std::vector<std::string> cdbs;
        for (const SimCall& call : commandsOf(m_package.journal())) {
            if (!call.is(6, 0))
                continue;
            std::string hex;
            for (uint8_t b : call.cdb) {
                hex += digits[b >> 4];
                hex += digits[b & 15];
            }
            cdbs.push_back(hex);
        }
        return cdbs;
    }

    // The inventory elements the result writer writes for `device`.
    static std::string inventoryOf(FWKDevice* device)
    {
        return inventoryElementOf(device);
    }
};

typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> ImageSet;

// The images of an update run, written below the package and loaded the way
// the update run loads them, through the family's template object.
template <class Family>
std::unique_ptr<ImageFiles> loadEnclosureImages(const EnclosureSimRig& rig, const ImageSet& files)
{
    for (const auto& f : files)
        rig.package().tempDir().write("images/" + f.first, std::string(f.second.begin(), f.second.end()));
    std::unique_ptr<ImageFiles> images(new ImageFiles(rig.package().tempDir().file("images")));
    Family family;
    family.getFWImageFiles(images.get());
    return images;
}

struct EnclosureUpdate {
    int populated;
    bool passed;
    bool outOfDate;
    unsigned status;
};

// The update run's steps for one enclosure, on fresh journals.
inline EnclosureUpdate runEnclosureUpdate(const EnclosureSimRig& rig, FWKDevice& encl, ImageFiles* images)
{
    rig.clearJournals();
    EnclosureUpdate run{encl.populateFileVersion(images), false, false, 0};
    run.passed = run.populated == 0 && encl.depCheck();
    run.outOfDate = run.passed && encl.isOutOfDate();
    if (run.passed)
        encl.updateDevice(images);
    run.status = encl.getUpdateStatus();
    return run;
}

// The CDBs of the enclosure's identity reads.
const char* const STRING_IN_PAGE_READ = "1c0104008000";
const char* const STANDARD_INQUIRY = "120000003000";
const char* const IDENTIFICATION_PAGE_INQUIRY = "120183003000";

}  // namespace testing_support

#endif
