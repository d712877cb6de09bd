// The adapter reset through the Fusion-MPT control driver stand-in: opening
// the control node with its fallbacks, picking the adapter's IOC by PCI
// location, and the hard reset request, for both generations.
#include "kestrun/SASCtrl/SAS2ControllerFWKDevice.h"
#include "kestrun/SASCtrl/SASControllerFWKDevice.h"

#include "tests/kestrun/SASCtrl/SASAdapterRig.h"

#include <gtest/gtest.h>

using namespace testing_support;
using nlohmann::json;

namespace {

using Gen1Rig = AdapterUpdateRig<SASControllerFWKDevice>;
using Gen2Rig = AdapterUpdateRig<SAS2ControllerFWKDevice>;

// Returns a new rig that the caller must take into a unique_ptr. The IOC list is emptied so that
// each test states exactly which IOCs the driver knows; the arguments give the adapter's own PCI
// location.
Gen1Rig* gen1(int bus, int device, int function)
{
    Gen1Rig* rig = new Gen1Rig("libstorelibir.so", sasAdapter("0x01000000", "0x1F09", bus, device, function),
                               0x01000000);
    rig->mpt.iocs.clear();
    return rig;
}

// Same contract as gen1, but with the second generation's library and device class.
Gen2Rig* gen2(int bus, int device, int function)
{
    Gen2Rig* rig = new Gen2Rig("libstorelibir-2.so", sasAdapter("0x02000000", "0x1F1E", bus, device, function),
                               0x02000000);
    rig->mpt.iocs.clear();
    return rig;
}

// The runner's effect: a command that makes the control node appear.
void nodeAppearsAfter(RecordingRunner& runner, const std::string& command, FakeMptControl& mpt,
                      const std::string& node)
{
    // The node name is captured by value and the control by reference, so the control must outlive
    // the script; here both belong to the same rig.
    RecordingRunner::Script script;
    script.effect = [&mpt, node](const std::vector<std::string>&) { mpt.nodes.insert(node); };
    runner.script(command, script);
}

}  // namespace

TEST(MptReset, ControlNodeFallbacks)
{
    const struct {
        const char* node;
        const char* modprobe;
        const char* mknod;
        bool gen2;
    } drivers[] = {{"/dev/mptctl", "/sbin/modprobe mptctl", "/bin/mknod /dev/mptctl c 10 220", false},
                   {"/dev/mpt2ctl", "/sbin/modprobe mpt2ctl", "/bin/mknod /dev/mpt2ctl c 10 221", true}};
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.node);
        // Adding 5 skips "/dev/", so /dev/mptctl appears in the message as //dev//mptctl.
        const std::string cannotOpen =
            std::string("SASControllerFWKDevice::findports: Couldn't open //dev//") + (d.node + 5) + " O_RDWR!";
        // Which command makes the node: none, the module load, mknod, neither.
        for (int maker = 0; maker < 4; ++maker) {
            SCOPED_TRACE(maker);
            ScopedAdapterLog log;
            // Just one of the two rigs is created per pass; the other pointer stays null, and the
            // references below bind to the one that exists.
            std::unique_ptr<Gen1Rig> r1(d.gen2 ? nullptr : gen1(5, 0, 1));
            std::unique_ptr<Gen2Rig> r2(d.gen2 ? gen2(5, 0, 1) : nullptr);
            FakeMptControl& mpt = d.gen2 ? r2->mpt : r1->mpt;
            RecordingRunner& runner = d.gen2 ? r2->host->runner : r1->host->runner;
            // The node must be absent at the start, otherwise the first open would succeed and no
            // fallback would run.
            mpt.nodes.clear();
            // This IOC matches the adapter's location, so the outcome depends on the control node
            // alone.
            mpt.iocs.push_back({0, 5, 0, 1});
            if (maker == 0)
                mpt.nodes.insert(d.node);
            else if (maker == 1)
                nodeAppearsAfter(runner, d.modprobe, mpt, d.node);
            else if (maker == 2)
                nodeAppearsAfter(runner, d.mknod, mpt, d.node);

            const bool reset = d.gen2 ? r2->device->ResetController() : r1->device->ResetController();
            EXPECT_EQ(maker != 3, reset);
            // A fallback runs only after the open before it failed: no command for maker 0,
            // modprobe for 1, modprobe and then mknod for 2 and 3.
            std::vector<std::string> expected;
            if (maker >= 1)
                expected.push_back(d.modprobe);
            if (maker >= 2)
                expected.push_back(d.mknod);
            EXPECT_EQ(expected, runner.texts());
            // One open comes first and one more after each command, which gives 1, 2, 3 and 3
            // opens. When nothing creates the node, there is no further attempt after mknod.
            EXPECT_EQ(std::vector<std::string>(static_cast<size_t>(maker == 3 ? 3 : maker + 1), d.node), mpt.opens);
            // The first failed open is not logged with this message; only the retries are. Maker 2
            // fails one retry and maker 3 fails both.
            EXPECT_EQ(maker == 2 ? 1u : maker == 3 ? 2u : 0u, log.count(cannotOpen));
            EXPECT_EQ(maker == 3 ? 0u : 1u, mpt.requestsOf(d.gen2 ? MPT2HARDRESET : MPTHARDRESET).size());
            EXPECT_TRUE(mpt.allClosed());
        }
    }
}

TEST(MptReset, FirstGenerationAsksOnlyIocsWithProcFiles)
{
    std::unique_ptr<Gen1Rig> rig(gen1(5, 0, 1));
    rig->host->root.write("/proc/mpt/ioc2", "");
    // IOC 0 is another adapter on the same bus; IOC 2 is ours; IOC 1 would
    // match too but has no /proc file.
    rig->mpt.iocs = {{0, 5, 1, 1}, {1, 5, 0, 1}, {2, 5, 0, 1}};
    ASSERT_TRUE(rig->device->ResetController());

    // The two queries show that IOC 1 was skipped before any request was sent to it, even though
    // its location would have matched.
    std::vector<FakeMptControl::Request> queries = rig->mpt.requestsOf(MPTEVENTQUERY);
    ASSERT_EQ(2u, queries.size());
    EXPECT_EQ(0u, queries[0].ioc);
    EXPECT_EQ(2u, queries[1].ioc);
    EXPECT_EQ(20u, queries[0].maxDataSize);
    std::vector<FakeMptControl::Request> infos = rig->mpt.requestsOf(MPTIOCINFO);
    ASSERT_EQ(2u, infos.size());
    EXPECT_EQ(92u, infos[1].maxDataSize);
    std::vector<FakeMptControl::Request> resets = rig->mpt.requestsOf(MPTHARDRESET);
    ASSERT_EQ(1u, resets.size());
    EXPECT_EQ(2u, resets[0].ioc);
    EXPECT_EQ(0u, resets[0].port);
    EXPECT_EQ(0u, resets[0].maxDataSize);
    // The reset must go through the handle that is still open from the search, so closing has to
    // wait until after it.
    EXPECT_TRUE(resets[0].onOpenHandle);
    EXPECT_TRUE(rig->mpt.allClosed());

    // Searched again only after the requests have been counted, since this search sends requests
    // of its own.
    mpt::PortPtr port = rig->device->findPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(2, port->portNumber);
    EXPECT_STREQ("/proc/mpt/ioc2", port->portName);
}

TEST(MptReset, IocsThatDoNotAnswerArePassedOver)
{
    std::unique_ptr<Gen1Rig> rig(gen1(5, 0, 1));
    for (int n = 1; n < 4; ++n)
        rig->host->root.write("/proc/mpt/ioc" + std::to_string(n), "");
    // IOC 0 has the adapter's own location but does not answer the event query, so it must be
    // passed over and not reset.
    FakeMptControl::Ioc noQuery{0, 5, 0, 1};
    noQuery.answersQuery = false;
    FakeMptControl::Ioc noInfo{1, 5, 0, 1};
    noInfo.answersInfo = false;
    // IOC 2 answers but lies on bus 7, which leaves IOC 3 as the only one that both answers and
    // matches.
    rig->mpt.iocs = {noQuery, noInfo, {2, 7, 0, 1}, {3, 5, 0, 1}};
    ASSERT_TRUE(rig->device->ResetController());
    ASSERT_EQ(1u, rig->mpt.requestsOf(MPTHARDRESET).size());
    EXPECT_EQ(3u, rig->mpt.requestsOf(MPTHARDRESET)[0].ioc);
    // The single short request belongs to IOC 1; IOC 0 already dropped out at the event query.
    EXPECT_EQ(1u, rig->mpt.requestsOf(MPTIOCINFO1).size()) << "the short request follows a failed long one";
}

TEST(MptReset, ShortAnswerIsNeverTakenForTheAdapter)
{
    // The short record tells no location; the long record still holds zeros,
    // which equal this adapter's location, but its IOC is not taken.
    std::unique_ptr<Gen1Rig> rig(gen1(0, 0, 0));
    FakeMptControl::Ioc shortOnly{0, 0, 0, 0};
    shortOnly.answersInfo = false;
    shortOnly.answersShortInfo = true;
    rig->mpt.iocs = {shortOnly};
    ScopedAdapterLog log;
    EXPECT_FALSE(rig->device->ResetController());
    EXPECT_TRUE(rig->mpt.requestsOf(MPTHARDRESET).empty());
    // This line shows that the short answer was received and its zero location seen, so the
    // refusal is not simply caused by a missing answer.
    EXPECT_EQ(1u, log.count("SASControllerFWKDevice::findports: (2) bus=0 device=0 function=0"));
    EXPECT_TRUE(rig->mpt.allClosed());
}

TEST(MptReset, SecondGenerationMatchesDeviceAndFunction)
{
    std::unique_ptr<Gen2Rig> rig(gen2(0x42, 17, 5));
    // Same bus, other device or function first; the rest of the record is
    // not cleared between requests.
    rig->mpt.iocs = {{0, 0x42, 17, 4}, {1, 0x42, 16, 5}, {4, 0x42, 17, 5}};
    ScopedAdapterLog log;
    ASSERT_TRUE(rig->device->ResetController());
    std::vector<FakeMptControl::Request> infos = rig->mpt.requestsOf(MPT2IOCINFO);
    ASSERT_EQ(5u, infos.size()) << "every IOC number up to the match";
    for (size_t i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(i, infos[i].ioc);
        EXPECT_EQ(92u, infos[i].maxDataSize);
    }
    std::vector<FakeMptControl::Request> resets = rig->mpt.requestsOf(MPT2HARDRESET);
    ASSERT_EQ(1u, resets.size());
    EXPECT_EQ(4u, resets[0].ioc);
    EXPECT_EQ(0u, resets[0].maxDataSize);
    // The log prints the location in decimal, so bus 0x42 appears as 66.
    EXPECT_EQ(1u, log.count("SASControllerFWKDevice::findports: bus=66 device=17 function=5"));
    EXPECT_EQ(1u, log.count("BDF matched"));
    // One message for each IOC from 0 to 3, whether it is absent or merely in another place.
    EXPECT_EQ(4u, log.count("SASControllerFWKDevice::findports:Did not find a port"));
    EXPECT_EQ(1u, log.count("SAS2ControllerFWKDevice::ResetController: File Handle: Port Number3:4"));
    EXPECT_EQ(1u, log.count("SAS2ControllerFWKDevice::ResetController: Reset successful"));
    EXPECT_TRUE(rig->mpt.allClosed());
}

TEST(MptReset, NoMatchingIocAmongAll32)
{
    for (int generation = 1; generation <= 2; ++generation) {
        SCOPED_TRACE(generation);
        std::unique_ptr<Gen1Rig> r1(generation == 1 ? gen1(5, 0, 1) : nullptr);
        std::unique_ptr<Gen2Rig> r2(generation == 2 ? gen2(5, 0, 1) : nullptr);
        FakeMptControl& mpt = r1 ? r1->mpt : r2->mpt;
        // All 32 IOCs answer with bus 6 instead of 5. The first generation also gets a /proc file
        // for each, since it would otherwise not ask them.
        for (unsigned n = 0; n < 32; ++n) {
            mpt.iocs.push_back({n, 6, 0, 1});
            if (r1)
                r1->host->root.write("/proc/mpt/ioc" + std::to_string(n), "");
        }
        // This IOC does match, so a search running one number too far would reset it and fail the
        // test.
        mpt.iocs.push_back({32, 5, 0, 1});  // beyond the numbers asked
        const bool reset = r1 ? r1->device->ResetController() : r2->device->ResetController();
        EXPECT_FALSE(reset);
        EXPECT_EQ(32u, mpt.requestsOf(r1 ? MPTIOCINFO : MPT2IOCINFO).size());
        EXPECT_TRUE(mpt.requestsOf(MPTHARDRESET).empty());
        EXPECT_TRUE(mpt.requestsOf(MPT2HARDRESET).empty());
        EXPECT_TRUE(mpt.allClosed()) << "control node closed";
        // Exactly one close, which rules out both a leaked handle and a second close of the same
        // one.
        EXPECT_EQ(1u, mpt.closed.size());
    }
}

TEST(MptReset, RefusedResetClosesTheHandle)
{
    std::unique_ptr<Gen1Rig> rig(gen1(5, 0, 1));
    rig->mpt.iocs = {{0, 5, 0, 1}};
    // The driver refuses the reset itself: the request is still sent once, ResetController returns
    // false, and the handle must be closed on this path too.
    rig->mpt.resetResult = -1;
    EXPECT_FALSE(rig->device->ResetController());
    EXPECT_EQ(1u, rig->mpt.requestsOf(MPTHARDRESET).size());
    EXPECT_TRUE(rig->mpt.allClosed());
}

// A template object has no talker, so no host whose control driver it could
// ask: it finds no port and resets nothing.
TEST(MptReset, WithoutATalkerThereIsNoPortToReset)
{
    SASControllerFWKDevice first;
    SAS2ControllerFWKDevice second;
    // Both steps have to cope with the missing talker: findPort gives back an empty pointer, and
    // ResetController reports failure.
    EXPECT_FALSE(first.findPort());
    EXPECT_FALSE(second.findPort());
    EXPECT_FALSE(first.ResetController());
    EXPECT_FALSE(second.ResetController());
}
