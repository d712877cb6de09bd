/*
 * Follows an SMI request from the object that collects its class, select, arguments and data
 * buffer, through a transport, down to the files of the driver. ScratchSmiDriver keeps those files
 * in a directory of its own and records what was written to them. execute() hands the prepared
 * request to the transport and reads the answer back, after which the results can be fetched.
 * Further tests cover the mock transport that writes to a plain file, the factory that picks a
 * transport, and the file lock that keeps two processes apart.
 */
#include "qbsetup/smbios/Exception.h"
#include "tests/qbsetup/smbios/support/ScratchDir.h"
#include "tests/qbsetup/smbios/support/FactoryScope.h"
#include "tests/qbsetup/smbios/support/SimParts.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/smbios/Smi.h"
#include "qbsetup/smbios/SmiStrategy.h"

#include <cstring>
#include <functional>
#include <memory>

#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
    // Gives a request object with its command address and code already set, so a test adds just
    // class, select and arguments. The callers declare the driver before the object, so the driver
    // is destroyed after it.
    std::unique_ptr<smi::VarnCallingInterfaceSmiImpl> driverSmi(qbplatform::SmiDriver &driver)
    {
        std::unique_ptr<smi::VarnCallingInterfaceSmiImpl> s(new smi::VarnCallingInterfaceSmiImpl(new smi::SmiArchStrategy(driver)));
        s->setCommandIo(0xB2, 0x5A);
        return s;
    }

    // Returns the message of whatever derives from std::exception, or a marker in angle brackets
    // when the action ends normally.
    std::string failureText(const std::function<void()> &action)
    {
        try
        {
            action();
        }
        catch (const std::exception &e)
        {
            return e.what();
        }
        return "<no failure>";
    }

    std::vector<uint8_t> le32(uint32_t v)
    {
        // Low byte first whatever the host's order: 0x534D4931 becomes 31 49 4D 53.
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }
}

TEST(SmiTransport, RequestReachesTheDriverFilesByteForByte)
{
    ScratchSmiDriver driver;
    driver.bios.classFour[2] = 0xCAFE0001;
    auto s = driverSmi(driver);
    s->setClass(4);
    s->setSelect(2);
    s->setArg(0, 0x11223344);
    s->setArg(3, 0xA0B0C0D0);
    s->execute();

    ASSERT_EQ(1u, driver.requests.size());
    const SimSmiRequest &r = driver.requests[0];
    // The expected request is three 32-bit words, four 16-bit fields, four arguments and four
    // results: 12 + 8 + 16 + 16 = 52 bytes.
    std::vector<uint8_t> expected;
    for (uint32_t w : {0x534D4931u, 0u, 0x42534931u})
        for (uint8_t b : le32(w))
            expected.push_back(b);
    for (uint8_t b : {0xB2, 0x00, 0x5A, 0x00, 0x04, 0x00, 0x02, 0x00})
        expected.push_back(b);
    // Arguments 1 and 2 were not set and go out as 0. The first result is preset to 0xFFFFFFFD,
    // which is -3, the status that counts as unhandled if no answer replaces it.
    for (uint32_t w : {0x11223344u, 0u, 0u, 0xA0B0C0D0u, 0xFFFFFFFDu, 0u, 0u, 0u})
        for (uint8_t b : le32(w))
            expected.push_back(b);
    EXPECT_EQ(expected, r.raw);
    EXPECT_EQ("1", r.requestFile);
    // The size goes out as decimal text padded with zero bytes to 63 bytes.
    EXPECT_EQ(std::string("52") + std::string(61, '\0'), r.sizeFile);
    EXPECT_EQ(0u, s->getRes(0));
    EXPECT_EQ(0xCAFE0001u, s->getRes(1));
    EXPECT_EQ(nullptr, s->getDataBuffer());
}

TEST(SmiTransport, DataBufferArgumentsBecomeDriverAddresses)
{
    ScratchSmiDriver driver;
    auto s = driverSmi(driver);
    s->setClass(20);
    s->setSelect(0);
    s->setDataBufferSize(120);
    s->setArgToBuffer(0, 0);
    s->setArgToBuffer(2, 8);
    s->execute();
    const SimSmiRequest &r = driver.requests.at(0);
    // 52 bytes of request and 120 of data; three digits and 60 zeros again make 63 bytes.
    EXPECT_EQ(std::string("172") + std::string(60, '\0'), r.sizeFile);
    EXPECT_EQ(172u, r.raw.size());
    // An argument set to the buffer becomes the driver's physical base, plus the 52 bytes before
    // the data, plus the offset asked for.
    EXPECT_EQ(0x1F400000u + 52, r.args[0]);
    EXPECT_EQ(0x1F400000u + 52 + 8, r.args[2]);
    EXPECT_EQ(0, std::memcmp(s->getDataBuffer(), "fleet label", 12)) << "the answer's data buffer is read back";
}

TEST(SmiTransport, PhysicalAddressTexts)
{
    struct Case
    {
        const char *text;
        uint32_t base;
    };
    // The text is read as hexadecimal, with leading blanks, a prefix in either case and a trailing
    // newline allowed. Text without a number gives 0, and a number too large for 32 bits gives the
    // largest value.
    const Case cases[] = {{"1f400000", 0x1F400000}, {"0x2e000000\n", 0x2E000000}, {"  0X7ff\n", 0x7FF},
                          {"not a number", 0}, {"", 0}, {"123456789abcdef01", 0xFFFFFFFF}};
    for (const Case &c : cases)
    {
        ScratchSmiDriver driver;
        driver.setPhysicalAddressText(c.text);
        auto s = driverSmi(driver);
        s->setClass(4);
        s->setDataBufferSize(4);
        s->setArgToBuffer(1, 0);
        s->execute();
        // The sum wraps at 32 bits: a base of 0xFFFFFFFF plus 52 gives 0x33.
        EXPECT_EQ(c.base + 52u, driver.requests.at(0).args[1]) << c.text;
    }
}

TEST(SmiTransport, StatusesBecomeTheirExceptions)
{
    struct Case
    {
        int32_t status;
        const char *text; // empty: no failure
    };
    // Just the three statuses -1 to -3 throw; a positive status or -4 is left to the caller.
    const Case cases[] = {{-3, "Unhandled SMI call."}, {-2, "Unsupported SMI call."},
                          {-1, "BIOS returned error for SMI call."}, {0, ""}, {1, ""}, {-4, ""}};
    for (const Case &c : cases)
    {
        ScratchSmiDriver driver;
        driver.bios.forcedStatus[{4, 1}] = c.status;
        auto s = driverSmi(driver);
        s->setClass(4);
        s->setSelect(1);
        const std::string text = failureText([&] { s->execute(); });
        EXPECT_EQ(*c.text ? c.text : "<no failure>", text) << c.status;
    }
    ScratchSmiDriver driver;
    driver.bios.forcedStatus[{4, 1}] = -1;
    auto s = driverSmi(driver);
    s->setClass(4);
    s->setSelect(1);
    EXPECT_THROW(s->execute(), smi::SmiExecutedWithError);
    // The same object is executed again and must report the new status, not the one of the call
    // before.
    driver.bios.forcedStatus[{4, 1}] = -2;
    EXPECT_THROW(s->execute(), smi::UnsupportedSmi);
}

TEST(SmiTransport, ReleaseClosesTheRequestFileBeforeTheDataFile)
{
    ScratchSmiDriver driver;
    smi::SmiArchStrategy transport(driver);
    transport.acquire();
    EXPECT_EQ("0", readFileText(driver.file("smi_request"))) << "a request begins with 0";

    // The kernel reports every close of a file in the driver's directory,
    // in order.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch begins after acquire and after the read of smi_request above, so their own closes
    // are not reported.
    ASSERT_GE(inotify_add_watch(watch, driver.directory().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    transport.release();
    std::vector<std::string> closed;
    // Records are read in place through a cast below, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    // If the read fails, got is -1, the loop does not run and the empty list fails the comparison.
    for (ssize_t at = 0; at < got;)
    {
        const inotify_event *e = reinterpret_cast<const inotify_event *>(events + at);
        closed.push_back(e->len ? e->name : "");
        // A record is the fixed part and len bytes of name, so the step differs from one to the
        // next.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    close(watch);
    EXPECT_EQ((std::vector<std::string>{"smi_request", "smi_data"}), closed);
}

TEST(SmiTransport, UnansweredOrShortAnswersKeepThePresetStatus)
{
    // The first result begins at byte 12 + 8 + 16 = 36 and ends at 40, so even 39 bytes do not
    // deliver it whole and the preset -3 stays. The value -2 selects a driver that does not answer
    // at all.
    for (long length : {-2L, 0L, 20L, 36L, 39L})
    {
        ScratchSmiDriver driver;
        if (length == -2)
            driver.silent = true;
        else
            driver.answerLength = length;
        auto s = driverSmi(driver);
        s->setClass(4);
        EXPECT_THROW(s->execute(), smi::UnhandledSmi) << length;
    }
}

TEST(SmiTransport, MissingOrBrokenDriverFiles)
{
    struct Case
    {
        const char *file;
        bool makeDirectory; // else remove it
    };
    // A directory in place of a file cannot be opened for writing, whatever rights the user has.
    const Case cases[] = {{"smi_data", false}, {"smi_request", true}, {"smi_data_buf_size", true},
                          {"smi_data_buf_phys_addr", false}, {"smi_data", true}};
    for (const Case &c : cases)
    {
        ScratchSmiDriver driver;
        // The file has to go first, since mkdir fails while the name is taken.
        unlink(driver.file(c.file).c_str());
        if (c.makeDirectory)
            mkdir(driver.file(c.file).c_str(), 0700);
        auto s = driverSmi(driver);
        s->setClass(4);
        try
        {
            s->execute();
            ADD_FAILURE() << c.file << " accepted";
        }
        catch (const smbios::InternalError &e)
        {
            EXPECT_EQ("Could not open file " + driver.directory() + c.file +
                          ". Check that vyrtek driver is properly loaded.",
                      std::string(e.what()));
        }
        rmdir(driver.file(c.file).c_str());
        // An unusable file must be noticed before the request is triggered.
        EXPECT_TRUE(driver.requests.empty());
    }
}

TEST(SmiTransport, ArgumentIndexesAndDataBufferSizes)
{
    ScratchSmiDriver driver;
    auto s = driverSmi(driver);
    EXPECT_EQ("Internal programming error. Argument must be in range 0..3", failureText([&] { s->setArg(4, 1); }));
    EXPECT_EQ("Internal programming error. Argument must be in range 0..3",
              failureText([&] { s->setArgToBuffer(200, 1); }));
    EXPECT_EQ("Internal programming error. Result request must be in range 0..3", failureText([&] { s->getRes(4); }));
    EXPECT_THROW(s->getRes(4), smi::ParameterError);
    s->setArg(3, 7);
    // Before any execute the first result already holds the preset -3 and the others are 0.
    EXPECT_EQ(0xFFFFFFFDu, s->getRes(0));
    EXPECT_EQ(0u, s->getRes(3));

    s->setDataBufferSize(8);
    s->getDataBuffer()[3] = 0x99;
    // Asking for the size the buffer already has keeps its contents. Another size gives a zeroed
    // buffer, and 0 gives it up.
    s->setDataBufferSize(8);
    EXPECT_EQ(0x99, s->getDataBuffer()[3]);
    s->setDataBufferSize(9);
    EXPECT_EQ(0, s->getDataBuffer()[3]);
    s->setDataBufferSize(0);
    EXPECT_EQ(nullptr, s->getDataBuffer());
}

TEST(SmiMockTransport, AnswersWithTheRequestInAPrivateFile)
{
    ScratchDir dir;
    const std::string path = dir.file("smi.mock");
    // A file that already exists with wider rights must be emptied and narrowed to its owner, just
    // like one that is newly created.
    writeFileText(path, "left over from before");
    chmod(path.c_str(), 0644);
    smi::VarnCallingInterfaceSmiImpl s(new smi::SmiMockStrategy(path));
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(0, st.st_size);

    s.setClass(9);
    s.setArg(0, 0x64726f77); // a password travels in the arguments
    s.setDataBufferSize(4);
    s.setArgToBuffer(1, 2);
    // Nothing answers through the mock file, so the preset status stays and the call counts as
    // unhandled.
    EXPECT_THROW(s.execute(), smi::UnhandledSmi);
    const std::vector<uint8_t> file = readFileBytes(path);
    // 52 bytes of request and 4 of data.
    ASSERT_EQ(56u, file.size());
    // Bytes 24 to 27 are argument 1, after 20 bytes of header fields and argument 0. The mock uses
    // the fixed base 0xDEADBEEF, to which 52 and the offset 2 are added.
    EXPECT_EQ(le32(0xDEADBEEF + 54), std::vector<uint8_t>(file.begin() + 24, file.begin() + 28));

    ScratchDir fresh;
    const std::string created = fresh.file("new.mock");
    smi::SmiMockStrategy mock(created);
    ASSERT_EQ(0, stat(created.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);

    EXPECT_THROW(smi::SmiMockStrategy(fresh.file("no/such/dir")), smbios::InternalError);
}

// Drops the shared factory after each test, because a test may leave one in place that was built
// on a platform object local to its body.
class SmiFactoryTest : public ::testing::Test
{
protected:
    void TearDown() override { smi::SmiFactory::instance()->reset(); }
};

TEST_F(SmiFactoryTest, ModesChooseTheTransport)
{
    ScratchDir dir;
    // The factory instance() makes reaches the driver of the process's
    // platform, which the tests' fake has not loaded.
    smi::SmiFactory *made = smi::SmiFactory::instance();
    EXPECT_EQ(0, made->getMode());
    EXPECT_EQ("", made->getParameterString("smiFile"));
    // Creating the object succeeds without a driver; the files are first opened by execute.
    std::unique_ptr<smi::ISmi> absent(made->createSmi(1));
    EXPECT_EQ("Could not open file /absent/vyrtek/smi_data. Check that vyrtek driver is properly loaded.",
              failureText([&] { absent->execute(); }));
    // Opening stops at the first file that fails, so the other files are not tried.
    EXPECT_EQ(std::vector<std::string>{"smi_data"}, qbtest::processFake().absentDriver().attempts);

    ScratchSmiDriver driver;
    qbtest::FakePlatform platform(qbtest::processFake().refusingPorts(), driver);
    // Takes the place of the shared factory, as the next check confirms, and reaches the scratch
    // driver through its own platform.
    smi::SmiFactory *f = smbiostest::makeFactory<smi::SmiFactory, smi::SmiFactoryImpl>(platform);
    EXPECT_EQ(f, smi::SmiFactory::instance());
    EXPECT_EQ(0, f->getMode());
    std::unique_ptr<smi::ISmi> arch(f->createSmi(1));
    smi::IVarnCallingInterfaceSmi *ci = dynamic_cast<smi::IVarnCallingInterfaceSmi *>(arch.get());
    ASSERT_NE(nullptr, ci);
    ci->setClass(4);
    ci->execute();
    EXPECT_EQ(1u, driver.requests.size());

    f->setMode(1);
    f->setParameter("smiFile", dir.file("mock"));
    std::unique_ptr<smi::ISmi> mock(f->createSmi(1));
    EXPECT_THROW(mock->execute(), smi::UnhandledSmi);
    // Still the one request from mode 0: the mock transport does not touch the driver.
    EXPECT_EQ(1u, driver.requests.size());

    // The argument of createSmi and the mode are checked separately: first an unknown argument
    // with a valid mode, then an unknown mode with a valid argument.
    EXPECT_EQ("Unknown smi factory mode requested", failureText([&] { delete f->createSmi(2); }));
    f->setMode(2);
    EXPECT_THROW(delete f->createSmi(1), smi::InvalidSmiMode);
}

TEST(SmiTransportLock, RequestsOfTwoProcessesDoNotInterleave)
{
    ScratchSmiDriver driver;
    smi::SmiArchStrategy transport(driver);
    transport.acquire();

    // While this process holds the driver, another one cannot take it.
    auto childCanLock = [&]() {
        const pid_t pid = fork();
        if (pid == 0)
        {
            // The child opens the file itself. An flock belongs to the open file description, so a
            // descriptor inherited through fork would share the parent's lock and prove nothing.
            const int fd = ::open(driver.file("smi_data").c_str(), O_RDWR);
            // LOCK_NB reports a held lock at once instead of waiting. _exit ends the child without
            // running the destructors and exit handlers it copied from the parent.
            _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childCanLock());
    transport.release();
    EXPECT_TRUE(childCanLock());

    // A child holding the driver keeps this process's request waiting in
    // acquire until it lets go; the child's release comes first.
    int locked[2], letGo[2];
    ASSERT_EQ(0, pipe(locked));
    ASSERT_EQ(0, pipe(letGo));
    const pid_t child = fork();
    if (child == 0)
    {
        const int fd = ::open(driver.file("smi_data").c_str(), O_RDWR);
        flock(fd, LOCK_EX);
        char c = 'L';
        (void)!write(locked[1], &c, 1);
        (void)!read(letGo[0], &c, 1);
        // Written before the unlock, so a request that waited for the lock must find this text.
        writeFileText(driver.file("child.log"), "child done");
        flock(fd, LOCK_UN);
        _exit(0);
    }
    char c;
    // Blocks until the child reports that it has the lock; without this the request below could
    // get there first.
    ASSERT_EQ(1, read(locked[0], &c, 1));
    // The child now holds the lock; it is told to let go only after this
    // process is already waiting, which the kernel's lock list shows.
    // (Should the request get through without waiting, its trigger in the
    // request file ends the watch as well, and the order below is wrong.)
    const std::string waiting = "-> FLOCK  ADVISORY  WRITE " + std::to_string(getpid()) + " ";
    // The text searched for names this process, so it is built before the fork, where getpid()
    // still gives the parent's number.
    const pid_t helper = fork();
    if (helper == 0)
    {
        for (;;)
        {
            if (readFileText("/proc/locks").find(waiting) != std::string::npos ||
                readFileText(driver.file("smi_request")) == "1")
                break;
            sched_yield();
        }
        (void)!write(letGo[1], "g", 1);
        _exit(0);
    }
    auto s = driverSmi(driver);
    s->setClass(4);
    // Waits in acquire until the helper has seen it waiting and told the child to let go.
    s->execute();
    EXPECT_EQ("child done", readFileText(driver.file("child.log")))
        << "the request was served while the child held the driver";
    EXPECT_EQ(1u, driver.requests.size());
    int status = 0;
    // Both children are collected before the pipes are closed and the driver's directory goes
    // away.
    waitpid(child, &status, 0);
    waitpid(helper, &status, 0);
    for (int fd : {locked[0], locked[1], letGo[0], letGo[1]})
        close(fd);
}
