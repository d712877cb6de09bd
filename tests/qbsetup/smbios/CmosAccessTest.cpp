/*
 * Checks the two ways to reach CMOS bytes, through I/O ports and through a map file, and how
 * writes are announced to observers. SimCmos plays the ports and records each access in a trace,
 * while ScratchDir holds the map files. Both accessors must agree on the map layout, in which a
 * byte lies at index port * 256 + offset. The notification tests cover single writes, runs of
 * bytes, suspension, and failures in the middle of a run. The last test takes accessors from the
 * process-wide factory, whose state has to be reset afterwards.
 */
#include "qbsetup/smbios/CmosRW.h"
#include "qbsetup/smbios/CmosRWFactory.h"
#include "qbsetup/smbios/Exception.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"
#include "tests/qbsetup/smbios/support/SimParts.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace
{
    struct CountingObserver : observer::IObserver
    {
        void update(observer::IObservable *, void *argument) override
        {
            ++calls;
            lastArgument = argument;
        }
        int calls = 0;
        // Starts as a non-null value, so that finding nullptr later proves update was called with
        // it.
        void *lastArgument = reinterpret_cast<void *>(1);
    };

    // Gives the text of a Kind exception, so one comparison checks both the type and the message.
    // If nothing is thrown the placeholder text fails the comparison; an exception of another type
    // passes through and fails the test itself.
    template <class Kind>
    std::string failureOf(const std::function<void()> &action)
    {
        try
        {
            action();
        }
        catch (const Kind &e)
        {
            return e.what();
        }
        return "<no failure>";
    }
}

TEST(CmosPortAccessor, ReadsAndWritesThroughIndexDataAndDelayPorts)
{
    SimCmos sim;
    sim.at(0x70, 0x0E) = 0x3C;
    cmos::CmosRWIo io(sim);

    EXPECT_EQ(0x3C, io.readByte(0x70, 0x71, 0x10E)); // only the low 8 bits of the offset go out
    // The order matters: privilege first, then the offset to the index port, then the data access.
    // After each port access the same byte goes to port 0x80 as a delay.
    EXPECT_EQ((std::vector<std::string>{"iopl", "out 70 0e", "out 80 0e", "in 71 3c", "out 80 3c"}), sim.trace);

    sim.trace.clear();
    io.writeByte(0x72, 0x73, 0x14, 0x5A);
    EXPECT_EQ((std::vector<std::string>{"iopl", "out 72 14", "out 80 14", "out 73 5a", "out 80 5a"}), sim.trace);
    EXPECT_EQ(0x5A, sim.at(0x72, 0x14));
}

TEST(CmosPortAccessor, RefusedPrivilegeTouchesNoPortAndAnnouncesNothing)
{
    SimCmos sim;
    sim.permitted = false;
    cmos::CmosRWIo io(sim);
    CountingObserver o;
    io.attach(&o);

    EXPECT_EQ("iopl() failed. probably not root.",
              failureOf<smbios::InternalError>([&] { io.writeByte(0x70, 0x71, 1, 2); }));
    EXPECT_EQ("iopl() failed. probably not root.",
              failureOf<smbios::InternalError>([&] { io.readByte(0x70, 0x71, 1); }));
    // Privilege is asked for again on each access, and a refusal stops it before the index port is
    // written.
    EXPECT_EQ((std::vector<std::string>{"iopl", "iopl"}), sim.trace);
    EXPECT_EQ(0, o.calls);
}

TEST(CmosAccessors, PortAndFileAccessorsSeeTheSameBytes)
{
    struct Cell
    {
        uint16_t index;
        uint32_t offset;
        uint8_t value;
    };
    const Cell cells[] = {{0x70, 0x00, 0x11}, {0x70, 0x0E, 0x22}, {0x70, 0xFF, 0x33}, {0x72, 0x00, 0x44},
                          {0x72, 0x80, 0x55}};
    ScratchDir dir;

    // Written through the ports, read from the map file.
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    for (const Cell &c : cells)
        io.writeByte(c.index, static_cast<uint32_t>(c.index + 1), c.offset, c.value);
    writeFileBytes(dir.file("cmos.map"), sim.mapImage());
    cmos::CmosRWFile file(dir.file("cmos.map"));
    for (const Cell &c : cells)
    {
        // The map file has no use for a data port, so a meaningless one must not change the
        // result. Cell 0x72, 0x80 lies at 0x72 * 256 + 0x80 = 29312.
        EXPECT_EQ(c.value, file.readByte(c.index, 0x9999, c.offset)) << std::hex << c.index << " " << c.offset;
        EXPECT_EQ(c.value, readFileBytes(dir.file("cmos.map")).at(c.index * 256u + c.offset));
    }

    // Written to the map file, read through the ports.
    for (const Cell &c : cells)
        file.writeByte(c.index, 0, c.offset, static_cast<uint8_t>(~c.value));
    SimCmos other;
    other.loadMapImage(readFileBytes(dir.file("cmos.map")));
    cmos::CmosRWIo otherIo(other);
    for (const Cell &c : cells)
        EXPECT_EQ(static_cast<uint8_t>(~c.value), otherIo.readByte(c.index, c.index + 1u, c.offset));
}

TEST(CmosFileAccessor, ShortMissingAndUnopenableFiles)
{
    ScratchDir dir;
    // The file ends 10 bytes into bank 0x70: offset 9 is its last byte and offset 10 the first one
    // missing. Reading past the end gives 0xFF, not an error.
    writeFileBytes(dir.file("short.map"), std::vector<uint8_t>(0x70 * 256 + 10, 0xAB));
    cmos::CmosRWFile shortFile(dir.file("short.map"));
    EXPECT_EQ(0xAB, shortFile.readByte(0x70, 0x71, 9));
    EXPECT_EQ(0xFF, shortFile.readByte(0x70, 0x71, 10));
    EXPECT_EQ(0xFF, shortFile.readByte(0xFFFFFFFF, 0x71, 0xFFFFFFFF));

    // Making an accessor for a missing file succeeds; the failure comes with the first access,
    // with a different text for reading and for writing.
    cmos::CmosRWFile missing(dir.file("missing.map"));
    EXPECT_EQ("Internal Error: could not cmos file for reading.",
              failureOf<smbios::InternalError>([&] { missing.readByte(0x70, 0x71, 0); }));
    EXPECT_EQ("Internal Error: could not cmos file for writing.",
              failureOf<smbios::InternalError>([&] { missing.writeByte(0x70, 0x71, 0, 1); }));
    struct stat st;
    EXPECT_NE(0, stat(dir.file("missing.map").c_str(), &st)) << "a write must not create the file";

    cmos::CmosRWFile unnamed("");
    EXPECT_EQ("Internal Error: could not cmos file for reading.",
              failureOf<smbios::InternalError>([&] { unnamed.readByte(0x70, 0x71, 0); }));
}

TEST(CmosNotification, RunsAreAnnouncedOnceAfterTheirLastByte)
{
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    CountingObserver once, twice;
    io.attach(&once);
    io.attach(&twice);
    // Attaching the same observer again is not ignored: it is told once per attachment, hence 2
    // calls for one run.
    io.attach(&twice);

    const uint8_t bytes[] = {1, 2, 3, 4};
    cmos::writeBytes(io, 0x70, 0x71, 0x40, bytes, 4);
    EXPECT_EQ(1, once.calls);
    EXPECT_EQ(2, twice.calls);
    EXPECT_EQ(nullptr, once.lastArgument);
    EXPECT_EQ(4u, sim.dataWrites);
    EXPECT_FALSE(io.isNotifySuspended());

    // An empty run writes nothing but is still announced.
    cmos::writeBytes(io, 0x70, 0x71, 0x40, bytes, 0);
    EXPECT_EQ(2, once.calls);
    EXPECT_EQ(4u, sim.dataWrites);

    // A write made while suspended is silent, and resumeNotify(false) drops it for good. The count
    // therefore goes from 2 to 3 with the next write, not to 4.
    io.suspendNotify(true);
    io.writeByte(0x70, 0x71, 0x40, 9);
    EXPECT_EQ(2, once.calls);
    io.resumeNotify(false);
    io.writeByte(0x70, 0x71, 0x40, 9);
    EXPECT_EQ(3, once.calls);

    // One detach removes both attachments: twice stays at 6 while once goes on to 4.
    io.detach(&twice);
    io.writeByte(0x70, 0x71, 0x40, 9);
    EXPECT_EQ(6, twice.calls);
    EXPECT_EQ(4, once.calls);

    uint8_t back[4] = {0, 0, 0, 0};
    // Starts at 0x41 because 0x40 was overwritten with 9 above. The fourth element must stay 0,
    // which shows that no more than the three bytes asked for are stored.
    cmos::readBytes(io, 0x70, 0x71, 0x41, back, 3);
    EXPECT_EQ(2, back[0]);
    EXPECT_EQ(3, back[1]);
    EXPECT_EQ(4, back[2]);
    EXPECT_EQ(0, back[3]);
}

TEST(CmosNotification, ARunIsAnnouncedWhileStillSuspended)
{
    // Records whether announcements were still held back when it was told.
    struct Watcher : observer::IObserver
    {
        explicit Watcher(cmos::Suppressable &subject) : subject(subject) {}
        void update(observer::IObservable *, void *) override { suspendedWhenTold.push_back(subject.isNotifySuspended()); }
        cmos::Suppressable &subject;
        std::vector<bool> suspendedWhenTold;
    };
    SimCmos sim;
    cmos::CmosRWIo io(sim);
    Watcher watcher(io);
    io.attach(&watcher);
    const uint8_t bytes[] = {1, 2};
    cmos::writeBytes(io, 0x70, 0x71, 0x40, bytes, 2);
    io.suspendNotify(true);
    io.resumeNotify(true);
    io.writeByte(0x70, 0x71, 0x40, 3);
    // The run and resumeNotify(true) both announce before they lift the suspension, the latter
    // even though nothing was written meanwhile. An observer that writes in response therefore
    // sets off no nested announcement. The plain write at the end is announced with no suspension
    // in force.
    EXPECT_EQ((std::vector<bool>{true, true, false}), watcher.suspendedWhenTold);
    EXPECT_FALSE(io.isNotifySuspended());
}

TEST(CmosNotification, AFailedRunDoesNotSilenceLaterWrites)
{
    ScratchDir dir;
    cmos::CmosRWFile file(dir.file("gone.map"));
    CountingObserver o;
    file.attach(&o);
    const uint8_t bytes[] = {1, 2};
    // The write fails because the file does not exist. The suspension set for the run must be
    // lifted on the way out, or later writes would go unannounced.
    EXPECT_THROW(cmos::writeBytes(file, 0x70, 0x71, 0, bytes, 2), smbios::InternalError);
    EXPECT_FALSE(file.isNotifySuspended());

    struct Failing : observer::IObserver
    {
        void update(observer::IObservable *, void *) override { throw std::runtime_error("observer failed"); }
    } failing;
    // 0x7200 bytes cover banks 0 to 0x71, so the bytes can now be written and the failure comes
    // from the observer during the announcement instead.
    writeFileBytes(dir.file("gone.map"), std::vector<uint8_t>(0x7200, 0));
    file.attach(&failing);
    EXPECT_THROW(cmos::writeBytes(file, 0x70, 0x71, 0, bytes, 2), std::runtime_error);
    EXPECT_FALSE(file.isNotifySuspended());
    file.detach(&failing);
}

class CmosFactoryTest : public ::testing::Test
{
protected:
    // The factory is one object for the whole process, so the mode, the parameter and the shared
    // accessor would otherwise carry over into the next test.
    void TearDown() override { cmos::CmosRWFactory::instance()->reset(); }
};

TEST_F(CmosFactoryTest, ModesMakeTheirAccessors)
{
    ScratchDir dir;
    writeFileBytes(dir.file("cmos.map"), std::vector<uint8_t>(0x7300, 0x5C));
    cmos::CmosRWFactory *f = cmos::CmosRWFactory::instance();
    EXPECT_EQ(0, f->getMode());
    EXPECT_EQ("", f->getParameterString("cmosMapFile"));

    std::unique_ptr<cmos::ICmosRW> ports(f->createCmosRW());
    EXPECT_NE(nullptr, dynamic_cast<cmos::CmosRWIo *>(ports.get()));
    // Without a simulated CMOS the tests' ports refuse every access.
    const unsigned attempts = qbtest::processFake().refusingPorts().attempts;
    EXPECT_EQ("iopl() failed. probably not root.",
              failureOf<smbios::InternalError>([&] { ports->writeByte(0x70, 0x71, 0x0E, 1); }));
    // The fake's counter also lives as long as the process, so the test compares it with the value
    // taken before the access.
    EXPECT_EQ(attempts + 1, qbtest::processFake().refusingPorts().attempts);

    // setMode accepts any number; an unknown one is reported when an accessor is asked for, and
    // that failure must leave no shared accessor behind.
    f->setMode(2);
    EXPECT_EQ("CmosRW Factory has been set to an invalid mode.",
              failureOf<cmos::InvalidCmosRWMode>([&] { f->sharedCmosRW(); }));
    EXPECT_EQ(nullptr, cmos::CmosRWFactoryImpl::_cmosPtr);

    f->setMode(1);
    f->setParameter("cmosMapFile", dir.file("cmos.map"));
    // The factory keeps ownership of the shared accessor, so the test holds a plain pointer. What
    // createCmosRW returns is a new object that belongs to the caller.
    cmos::ICmosRW *shared = f->sharedCmosRW();
    EXPECT_EQ(shared, f->sharedCmosRW());
    EXPECT_EQ(0x5C, shared->readByte(0x72, 0, 3));
    EXPECT_NE(nullptr, dynamic_cast<cmos::Suppressable *>(shared));
    std::unique_ptr<cmos::ICmosRW> fresh(f->createCmosRW());
    EXPECT_NE(shared, fresh.get());

    // A changed parameter does not reach the shared accessor that already exists.
    f->setParameter("cmosMapFile", std::string("/nonexistent"));
    EXPECT_EQ(0x5C, f->sharedCmosRW()->readByte(0x72, 0, 3)) << "the shared accessor keeps its file";
}
