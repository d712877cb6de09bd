// Both adapter generations: what each flash step's library result becomes,
// which steps follow a failed one, which codes the document keeps, and that
// only a fully flashed adapter is reset; the reset's own failure changes
// nothing.
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"
#include "kestrun/SASCtrl/SASFlashResult.h"

#include "tests/support/AdapterImageBuilder.h"
#include "tests/kestrun/SASCtrl/SASAdapterRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

// Makes one chosen flash step fail in the simulated library and checks what is left behind: the
// status, the steps that took, the reboot flag, the kept library code and the resets. A Generation
// row describes one adapter family, and flashWith turns it into a rig, a full image set and a
// single update run. The step index doubles as the number of flash commands let through before the
// fault. Tests loop over both rows, so a change to either family's step count has to be made in
// its row.
struct Generation {
    const char* name;
    const char* library;
    U32 ctrlId;
    unsigned steps;
    // Steps whose failure code the document shows.
    unsigned keptSteps;
};

const Generation FIRST = {"first", "libstorelibir.so", 0x01000000, 2, 0};
// With keptSteps at 2, a failure in step 0 or 1 leaves its code readable on the device, while a
// failure in step 2 leaves 0.
const Generation SECOND = {"second", "libstorelibir-2.so", 0x02000000, 3, 2};

// The flash steps share command type 1 and command 3, so only skipFirst tells them apart: 1 lets
// the firmware through and fails the BIOS.
json flashFault(const Generation& g, unsigned skip, U32 code)
{
    return {{"library", g.library}, {"cmdType", 1}, {"cmd", 3}, {"skipFirst", skip}, {"result", code}};
}

// Holds plain copies, because the rig and its device are gone once flashWith returns.
struct StepOutcome {
    int status;
    unsigned flashed;
    bool reboot;
    unsigned long storelibError;
    size_t resets;
};

// Flashes the generation's full image set with the given step failing with
// `code` (no step fails when step >= steps).
StepOutcome flashWith(const Generation& g, unsigned step, U32 code, int resetResult = 0)
{
    json faults = json::array();
    if (step < g.steps)
        faults.push_back(flashFault(g, step, code));
    StepOutcome out{};
    // A generic lambda, since the two rigs are separate template instances without a common base.
    auto drive = [&](auto& rig) {
        // Has to be set before updateDevice, because the reset is requested inside that call.
        rig.mpt.resetResult = resetResult;
        std::unique_ptr<ImageFiles> files = rig.load();
        // Both checks must pass here, otherwise the status below would not come from the flash
        // step under test.
        EXPECT_EQ(15, rig.device->populateFileVersion(files.get()));
        EXPECT_TRUE(rig.device->depCheck());
        out.status = rig.device->updateDevice(files.get());
        EXPECT_EQ(out.status, static_cast<int>(rig.device->getUpdateStatus()));
        out.flashed = 0;
        // Counts by result, so a command recorded with the injected code is not taken for a
        // completed flash.
        for (const SimCall& call : rig.flashes())
            if (call.result == 0)
                ++out.flashed;
        out.reboot = rig.device->getRebootRequired();
        out.storelibError = rig.device->getStorelibError();
        out.resets = rig.resets();
    };
    if (g.steps == 2) {
        // The sub-device id has to fit the model in the firmware image, or depCheck would refuse
        // the set before the first flash.
        AdapterUpdateRig<SASControllerFWKDevice> rig(g.library, sasAdapter("0x01000000", "0x1F09"), g.ctrlId, faults);
        rig.image("SAS7Q.FW", AdapterFirmwareBuilder().text());
        rig.image("dllsasir.rom", AdapterBiosBuilder().text());
        drive(rig);
    } else {
        AdapterUpdateRig<SAS2ControllerFWKDevice> rig(g.library, sasAdapter("0x02000000", "0x1F1E"), g.ctrlId,
                                                      faults);
        rig.image("J866I.FW", AdapterFirmwareBuilder().text());
        // Any bytes will do for these two parts, whereas the first generation's BIOS needs a
        // tagged version text and so comes from a builder.
        rig.image("mptsas2.rom", "bios");
        rig.image("x64sas2.rom", "bsd");
        drive(rig);
    }
    return out;
}

}  // namespace

TEST(SASAdapterFlash, ResultMapping)
{
    // Calls the mapping directly, without an adapter. Neighbouring codes can differ: 0x810A gives
    // 2, 0x810B gives 22 and 0x810C gives 2 again.
    const struct {
        U32 code;
        int status;
    } rows[] = {{0, 0},       {0x800E, 1},  {0x800F, 2},  {0x8014, 2},  {0x8015, 1}, {0x8108, 1},
                {0x8109, 2},  {0x810A, 2},  {0x810B, 22}, {0x810C, 2},  {0x810E, 2}, {0x810F, 22},
                {0x8110, 22}, {0x8111, 1},  {0x8002, 1},  {0xFFFFFFFF, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(row.status, sasflash::statusOf(row.code)) << std::hex << row.code;
}

TEST(SASAdapterFlash, FailedStepStopsTheRest)
{
    // One code for each failure status in the mapping table: 22, 2 and 1.
    const struct {
        U32 code;
        int status;
    } codes[] = {{0x810B, 22}, {0x8014, 2}, {0x8015, 1}};
    for (const Generation* g : {&FIRST, &SECOND}) {
        for (unsigned step = 0; step < g->steps; ++step) {
            for (const auto& c : codes) {
                SCOPED_TRACE(std::string(g->name) + " step " + std::to_string(step) + " code " +
                             std::to_string(c.code));
                StepOutcome o = flashWith(*g, step, c.code);
                EXPECT_EQ(c.status, o.status);
                EXPECT_EQ(step, o.flashed) << "the steps before the failed one took, none after";
                // The BIOS (second step) sets the reboot flag; the firmware alone does not.
                EXPECT_EQ(step >= 2, o.reboot);
                // For the second generation, 0x8014 in step 1 is reported as 0x8014, but the same
                // code in step 2 reads as 0. The first generation reads 0 in both steps.
                EXPECT_EQ(step < g->keptSteps ? c.code : 0u, o.storelibError);
                // Holds even where the reboot flag is already set: a second-generation failure in
                // step 2 gives reboot true and no reset.
                EXPECT_EQ(0u, o.resets);
            }
        }
    }
}

TEST(SASAdapterFlash, AllStepsTakeThenOneReset)
{
    for (const Generation* g : {&FIRST, &SECOND}) {
        SCOPED_TRACE(g->name);
        // A step equal to the step count adds no fault, so the code passed here has no effect.
        StepOutcome o = flashWith(*g, g->steps, 0);
        EXPECT_EQ(0, o.status);
        EXPECT_EQ(g->steps, o.flashed);
        EXPECT_TRUE(o.reboot);
        EXPECT_EQ(1u, o.resets);

        // A refused reset is only logged.
        ScopedAdapterLog log;
        // The log is opened only after the first run, so the counts below belong to this refused
        // reset alone.
        StepOutcome refused = flashWith(*g, g->steps, 0, -1);
        EXPECT_EQ(0, refused.status);
        EXPECT_TRUE(refused.reboot);
        EXPECT_EQ(1u, refused.resets);
        const std::string cls = g->steps == 2 ? "SASControllerFWKDevice" : "SAS2ControllerFWKDevice";
        EXPECT_EQ(1u, log.count(cls + "::ResetController: Reset NOT successful"));
        EXPECT_EQ(1u, log.count(cls + "::updateDevice: Controller reset NOT successful"));
    }
}

TEST(SASAdapterFlash, StepDebugLines)
{
    // One log spans the four runs, so each count below is a total over both generations.
    ScopedAdapterLog log;
    // The four codes reach different message branches: 0x8014 maps to status 2, 0x8015 and 0x8111
    // to 1, and 0x810F to 22.
    flashWith(FIRST, 0, 0x8014);
    flashWith(FIRST, 1, 0x8015);
    flashWith(SECOND, 2, 0x810F);
    flashWith(SECOND, 0, 0x8111);
    EXPECT_EQ(1u, log.count("SASControllerFWKDevice::updateDevice: Error on  FW ProcessLibCommand.\n"));
    EXPECT_EQ(1u, log.count("SASControllerFWKDevice::updateDevice: Other Error on BIOS ProcessLibCommand.\n"));
    EXPECT_EQ(1u, log.count("SAS2ControllerFWKDevice::updateDevice: Downgrade not supported.\n"));
    EXPECT_EQ(1u, log.count("SAS2ControllerFWKDevice::updateDevice: unknown Error on FW ProcessLibCommand.\n"));
    // Matches only the start of the line, so the count does not depend on the status value printed
    // after it.
    EXPECT_EQ(2u, log.count("SASqControllerFWKDevice::updateDevice: m_UpdateStatus="));
}
