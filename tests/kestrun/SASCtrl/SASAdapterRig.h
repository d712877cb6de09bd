// One simulated SAS adapter of either generation with an image directory,
// a control driver stand-in that knows the adapter's IOC, and the family's
// operations driven in the order the update run calls them.
#ifndef KESTRUN_TESTS_SAS_ADAPTER_RIG_H
#define KESTRUN_TESTS_SAS_ADAPTER_RIG_H

#include "kestrun/Common/DebugLog.h"
#include "kestrun/Common/ImageFiles.h"

#include "tests/support/ControllerSimRig.h"
#include "tests/support/FakeMptControl.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

inline nlohmann::json sasAdapter(const std::string& id, const std::string& sub, int bus = 5, int device = 0,
                                 int function = 1)
{
    return {{"id", id},
            {"info",
             {{"vendorId", "0x1000"}, {"deviceId", "0x7E72"}, {"subVendorId", "0x1028"}, {"subDeviceId", sub},
              {"productName", "SAS Adapter"}, {"imageComponents", {{{"name", "APP"}, {"version", "00.10.00.00"}}}}}},
            {"pci", {{"bus", bus}, {"device", device}, {"function", function}}},
            {"driverVersion", "01.24.04.40"}};
}

// Enables the debug log into a file of its own for its lifetime.
class ScopedAdapterLog {
public:
    ScopedAdapterLog() { DebugLog::getInstance()->enable(m_dir.file("debug.log")); }
    ~ScopedAdapterLog() { DebugLog::getInstance()->disable(); }
    std::string text() const { return m_dir.read("debug.log"); }
    // How often `line` appears in the log.
    size_t count(const std::string& line) const
    {
        const std::string all = text();
        size_t n = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            ++n;
        return n;
    }

private:
    TempDir m_dir;
};

template <class Device>
struct AdapterUpdateRig {
    ControllerSimRig sim;
    std::unique_ptr<Device> device;
    // The host of the device's talker, and its control driver stand-in. The
    // commands are recorded afresh once the device read its identity, so
    // the stand-in libraries are already loaded; from here on the commands
    // are the test's.
    FakePlatform* host = &sim.host();
    FakeMptControl& mpt = sim.host().mpt;

    AdapterUpdateRig(const std::string& library, const nlohmann::json& adapter, U32 ctrlId,
                     const nlohmann::json& faults = nlohmann::json::array())
        : sim(library, adapter, faults)
    {
        device.reset(new Device(static_cast<int>(ctrlId), 0, sim.talker()));
        host->runner.clear();
        mpt.nodes = {"/dev/mptctl", "/dev/mpt2ctl"};
        const int bus = adapter["pci"]["bus"], dev = adapter["pci"]["device"], fn = adapter["pci"]["function"];
        mpt.iocs.push_back({0, static_cast<unsigned>(bus), static_cast<unsigned>(dev), static_cast<unsigned>(fn)});
        host->root.write("/proc/mpt/ioc0", "");
    }

    void image(const std::string& name, const std::string& bytes)
    {
        sim.package().tempDir().write("images/" + name, bytes);
    }

    std::unique_ptr<ImageFiles> load(int expected = 0)
    {
        std::unique_ptr<ImageFiles> files(new ImageFiles(sim.package().tempDir().file("images")));
        Device family;
        EXPECT_EQ(expected, family.getFWImageFiles(files.get()));
        return files;
    }

    std::vector<SimCall> flashes() const
    {
        std::vector<SimCall> out;
        for (const SimCall& call : sim.controllerCommands())
            if (call.is(1, 3))
                out.push_back(call);
        return out;
    }

    size_t resets() const { return mpt.requestsOf(MPTHARDRESET).size() + mpt.requestsOf(MPT2HARDRESET).size(); }
};

struct AdapterOutcome {
    int populate = -1;
    bool dep = false;
    int status = -1;
    bool reboot = false;
    std::string version;
};

// populateFileVersion, depCheck, updateDevice, each only after the previous
// one passed, as the update run does.
inline AdapterOutcome runAdapterUpdate(FWKDevice& device, ImageFiles* files)
{
    AdapterOutcome o;
    o.populate = device.populateFileVersion(files);
    o.version = device.getImageVersion();
    if (o.populate == 0 || o.populate == 15) {
        o.dep = device.depCheck();
        if (o.dep)
            device.updateDevice(files);
    }
    o.status = static_cast<int>(device.getUpdateStatus());
    o.reboot = device.getRebootRequired();
    return o;
}

inline std::vector<uint8_t> bytesOfImage(const ImageFile* image)
{
    return std::vector<uint8_t>(image->getBuffer(), image->getBuffer() + image->getSize());
}

}  // namespace testing_support

#endif
