/*
 * Runs the logger singleton against a temporary directory and checks the paths it derives, the
 * text each log file receives and the messages printed when a file cannot be opened. A typical
 * test initialises the logger through start(), logs through the instance and reads the files back.
 * The instance pointer and the initialised flag are static and outlive a test, so reset() has to
 * clear them before another initialisation can take effect. Time stamps come from the fixed clock
 * of the process-wide fake platform.
 */
#include "qbsetup/framework/QBLogger.h"

#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

using testing_support::TempDir;

// The logger is a process-wide singleton; each test starts without one and
// with FWK_DEBUG unset.
class LoggerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        reset();
        ::unsetenv("FWK_DEBUG");
    }
    void TearDown() override
    {
        reset();
        ::unsetenv("FWK_DEBUG");
    }
    // Puts the statics back to their state before any initialisation. Deleting a null pointer does
    // nothing, so this may run when no logger exists. A QBLogger pointer fetched earlier dangles
    // afterwards.
    static void reset()
    {
        delete QBLogger::m_qbPtr;
        QBLogger::m_qbPtr = nullptr;
        QBLogger::m_bInitialized = false;
    }
    // Makes the support directory first, because the logger does not create it and would print an
    // error for each support message. The result of mkdir is ignored, so a second call within one
    // test, when the directory is already there, works as well.
    QBLogger* start(const std::string& name, bool append = false, const std::string& userLog = "",
                    const std::string& userUnicodeLog = "")
    {
        ::mkdir(m_dir.path("support").c_str(), 0755);
        QBLogger::initialize(QBString(name), QBString(m_dir.path()), QBString(userLog), QBString(userUnicodeLog),
                             QBString("A package"), append, false);
        return QBLogger::getInstance();
    }
    // Takes a plain function pointer, so only a lambda without captures converts to it; the
    // fixture is handed over as an argument instead.
    std::string captured(void (*action)(LoggerTest&))
    {
        ::testing::internal::CaptureStdout();
        action(*this);
        return ::testing::internal::GetCapturedStdout();
    }

    TempDir m_dir;
};

TEST_F(LoggerTest, PathsFromNameAndDirectory)
{
    // The text from the last dot on is cut, so "a.b.c" gives "a.b". A dot in first position does
    // not start an extension, and ".hidden" stays whole.
    const struct {
        const char* name;
        const char* base;
    } cases[] = {{"pkg.bin", "pkg"}, {"a.b.c", "a.b"}, {".hidden", ".hidden"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        // Without this the second start() would find an instance in place and be refused, and the
        // first row's paths would be compared with the second row's name.
        reset();
        QBLogger* logger = start(c.name);
        EXPECT_EQ(m_dir.path() + "/" + c.base + ".txt", logger->getPackageLogPath().str());
        EXPECT_EQ(m_dir.path() + "/support/" + c.base + ".log", logger->getSupportLogPath().str());
        EXPECT_EQ("", logger->getDebugLogPath().str());
        EXPECT_EQ(c.name, logger->getName().str());
        EXPECT_EQ(m_dir.path(), logger->getDirectory().str());
    }
}

TEST_F(LoggerTest, DebugLogOnlyForFwkDebugOne)
{
    // Only the exact text "1" enables the debug log; being set to something else, even to an empty
    // value, is not enough.
    const char* notEnabling[] = {"0", "2", "yes", ""};
    for (const char* value : notEnabling) {
        reset();
        ::setenv("FWK_DEBUG", value, 1);
        start("pkg.bin");
        EXPECT_FALSE(m_dir.exists("debug")) << value;
        EXPECT_EQ("", QBLogger::getInstance()->getDebugLogPath().str());
    }
    reset();
    ::setenv("FWK_DEBUG", "1", 1);
    // With no umask to hide it, a directory made 0777 would show here.
    const mode_t previousMask = ::umask(0);
    // The mask is put back before the first assertion, so a failing ASSERT cannot leave the
    // process running with an empty one.
    QBLogger* logger = start("pkg.bin");
    ::umask(previousMask);
    EXPECT_EQ(m_dir.path() + "/debug/pkg_debug.log", logger->getDebugLogPath().str());
    struct stat status;
    ASSERT_EQ(0, ::stat(m_dir.path("debug").c_str(), &status));
    EXPECT_EQ(0755u, status.st_mode & 0777u);
    logger->logDebug("main", "start");
    logger->logDebug("main", "again");
    // Debug entries get no line end or other separator, so two calls run together in the file.
    EXPECT_EQ("main::startmain::again", m_dir.read("debug/pkg_debug.log"));
}

TEST_F(LoggerTest, PackageMessagesOnceEverywhere)
{
    QBLogger* logger = start("pkg.bin", false, m_dir.path("user.log"), m_dir.path("user-unicode.log"));
    logger->logPackage(QBUString(L"Done"));
    // A repeat of the message just logged is dropped, and so is the empty text on the next line.
    logger->logPackage(QBUString(L"Done"));
    logger->logPackage(QBUString(L""));
    // The entity is written as a plain "&", so this message and the next look alike in the files.
    // Both are still written: equal output does not make a message a repeat.
    logger->logPackage(QBUString(L"a &amp; b"));
    logger->logPackage(QBUString(L"a & b"));
    const std::string package = "Done\n\na & b\n\na & b\n\n";
    EXPECT_EQ(package, m_dir.read("pkg.txt"));
    EXPECT_EQ(package, m_dir.read("user.log"));
    EXPECT_EQ(package, m_dir.read("user-unicode.log"));
    // The support log receives the same messages, each with the marker directly in front of its
    // text.
    EXPECT_EQ("<< PACKAGE LOG >>Done\n\n<< PACKAGE LOG >>a & b\n\n<< PACKAGE LOG >>a & b\n\n",
              m_dir.read("support/pkg.log"));
}

TEST_F(LoggerTest, SupportLogEmptiedUnlessAppendingPackageLogGrows)
{
    m_dir.write("pkg.txt", "earlier\n\n");
    ::mkdir(m_dir.path("support").c_str(), 0755);
    m_dir.write("support/pkg.log", "old notes");
    QBLogger* logger = start("pkg.bin", false);
    // Read before anything is logged: initialising alone empties the support log when append is
    // false. The package log has no such step and keeps its earlier text.
    EXPECT_EQ("", m_dir.read("support/pkg.log"));
    logger->logPackage(QBUString(L"now"));
    EXPECT_EQ("earlier\n\nnow\n\n", m_dir.read("pkg.txt"));

    reset();
    // The old text must be in place before start(), since the append flag takes effect during
    // initialisation.
    m_dir.write("support/pkg.log", "old notes");
    start("pkg.bin", true);
    EXPECT_EQ("old notes", m_dir.read("support/pkg.log"));
}

TEST_F(LoggerTest, TimeStampsFromTheClock)
{
    qbtest::FixedClock& clock = qbtest::processFake().clock();
    clock.set(2024, 3, 5, 7, 8, 9);
    QBLogger* logger = start("pkg");
    EXPECT_EQ(L"2024-03-05 07:08:09", logger->timestamp(true).str());
    EXPECT_EQ(L"2024-03-05", logger->timestamp(false).str());
    // With true the full time stamp and " - " precede the text; with false the text stands alone.
    logger->logSupport(QBUString(L"note"), true);
    logger->logSupport(QBUString(L"plain"), false);
    EXPECT_EQ("2024-03-05 07:08:09 - note\n\nplain\n\n", m_dir.read("support/pkg.log"));
    logger->logTimestamp(false);
    // The second stamp has the same text as the first and is dropped like any repeated package
    // message.
    logger->logTimestamp(false);
    EXPECT_EQ("2024-03-05\n\n", m_dir.read("pkg.txt"));
}

TEST_F(LoggerTest, UninitialisedLoggerWritesNothing)
{
    // An empty name makes initialize() leave the flag false although the directory is usable.
    // Logging then does nothing, and ".txt", the file an empty name would lead to, must not
    // appear.
    QBLogger::initialize(QBString(""), QBString(m_dir.path()), QBString(m_dir.path("user.log")), QBString(""),
                         QBString("d"), false, false);
    QBLogger* logger = QBLogger::getInstance();
    EXPECT_FALSE(QBLogger::m_bInitialized);
    logger->logPackage(QBUString(L"x"));
    logger->logSupport(QBUString(L"x"), false);
    logger->logDebug("a", "b");
    EXPECT_FALSE(m_dir.exists("user.log"));
    EXPECT_FALSE(m_dir.exists(".txt"));
    // The uninitialised instance is kept, not replaced.
    EXPECT_EQ(logger, QBLogger::getInstance());
}

TEST_F(LoggerTest, InstanceBeforeInitialisationBlocksIt)
{
    // Asking for the instance creates an uninitialised one. A later initialize() sees it, prints
    // its message and leaves it as it is.
    QBLogger* early = QBLogger::getInstance();
    std::string out = captured([](LoggerTest& t) { t.start("pkg"); });
    EXPECT_EQ("QBLogger multiple initializations.\n", out);
    EXPECT_EQ(early, QBLogger::getInstance());
    EXPECT_FALSE(QBLogger::m_bInitialized);
}

TEST_F(LoggerTest, WriteProblemsArePrinted)
{
    // No support directory: the support log fails, the package log is written.
    QBLogger::initialize(QBString("pkg"), QBString(m_dir.path()), QBString(m_dir.path("no/user.log")),
                         QBString(m_dir.path("no/uu.log")), QBString("d"), false, false);
    QBLogger* logger = QBLogger::getInstance();
    // The expected lines follow the order of the attempts: support, user and user unicode log for
    // the package message, then the debug log. One failure does not stop the next attempt.
    // FWK_DEBUG is unset here, so the debug log has an empty path and cannot be opened.
    std::string out = captured([](LoggerTest&) {
        QBLogger::getInstance()->logPackage(QBUString(L"m"));
        QBLogger::getInstance()->logDebug("w", "x");
    });
    EXPECT_EQ("Error opening support log.\nError opening user log.\nError opening user unicode log.\n"
              "Error opening debug log.\n",
              out);
    EXPECT_EQ("m\n\n", m_dir.read("pkg.txt"));
    (void)logger;
}

TEST_F(LoggerTest, FindInUnicodeFile)
{
    // Three little-endian 16-bit units, A A B, without a mark. The length is given because the
    // literal contains zero bytes.
    const std::string path = m_dir.write("u.txt", std::string("A\0A\0B\0", 6));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    // The first A matches but is followed by another A, so the search has to start again at the
    // second one. The result is a byte offset, 2, and the file is left positioned at the match.
    EXPECT_EQ(2, QBLogger::findInUnicodeFile(file, QBUString(L"AB")));
    EXPECT_EQ(2, std::ftell(file));
    // The search goes on from the current position, so B is found at byte 4. The later searches
    // need the rewind before them to see the whole file.
    EXPECT_EQ(4, QBLogger::findInUnicodeFile(file, QBUString(L"B")) );
    std::fseek(file, 0, SEEK_SET);
    EXPECT_EQ(-1, QBLogger::findInUnicodeFile(file, QBUString(L"C")));
    std::fseek(file, 0, SEEK_SET);
    std::string out;
    ::testing::internal::CaptureStdout();
    // B matches at byte 4, but only two bytes are left there and "BAB" needs six. That is reported
    // as a read problem, with -1 as for text not found.
    long found = QBLogger::findInUnicodeFile(file, QBUString(L"BAB"));
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, found);
    EXPECT_EQ("Error trying to read search string.\n", out);
    std::fclose(file);
}

TEST_F(LoggerTest, FlagsAndKinds)
{
    QBLogger::initialize(QBString("pkg"), QBString(m_dir.path()), QBString(""), QBString(""), QBString("d"), true,
                         true);
    QBLogger* logger = QBLogger::getInstance();
    EXPECT_EQ(2, logger->getUpdateKind());
    EXPECT_FALSE(logger->getFlag1());
    logger->setFlag1(true);
    logger->setFlag2(true);
    EXPECT_TRUE(logger->getFlag1());
    EXPECT_TRUE(logger->getFlag2());
    EXPECT_EQ("", logger->getNewVersion().str());
    EXPECT_EQ("", logger->getUserLog().str());
}

}  // namespace
