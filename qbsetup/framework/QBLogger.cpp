/*
 * Writes the logs of a run through one shared instance whose paths are fixed at construction. A
 * package message goes first to the support log, then to the package log, then to whichever user
 * logs have a path. A static flag, set at the end of a successful setup, gates the writing
 * methods, so calls made before that do nothing. The class also offers a text search in two-byte
 * little-endian files, which uses none of this state.
 */
#include "qbsetup/framework/QBLogger.h"

#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/platform/ProcessPlatform.h"

#include <cstdlib>
#include <cwchar>
#include <sys/stat.h>

const char crlf[2] = {'\n', '\0'};

QBLogger* QBLogger::m_qbPtr = nullptr;
bool QBLogger::m_bInitialized = false;

namespace {

// Closes the file at the end of the scope. A failed open is kept as null, so users test get()
// before writing. Copying is disabled because two owners would close the same stream twice.
class File {
public:
    File(const QBString& path, const char* mode) : m_file(std::fopen(path.c_str(), mode)) {}
    ~File()
    {
        if (m_file)
            std::fclose(m_file);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return m_file; }

private:
    std::FILE* m_file;
};

bool debugRequested()
{
    const char* value = std::getenv("FWK_DEBUG");
    // strtol reads leading digits only, so "1" and "1x" both switch debugging on, while "yes"
    // reads as 0 and does not.
    return value != nullptr && std::strtol(value, nullptr, 10) == 1;
}

// Empties a log; false when it cannot be created.
bool truncate(const QBString& path)
{
    File file(path, "w");
    return file.get() != nullptr;
}

}  // namespace

void QBLogger::report(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void QBLogger::initialize(const QBString& name, const QBString& directory, const QBString& userLog,
                          const QBString& userUnicodeLog, const QBString& description, bool append,
                          bool applicationUpdate)
{
    // The first instance wins, including the uninitialised one getInstance makes. This call must
    // therefore come before the first getInstance, or its settings are dropped and logging stays
    // off.
    if (m_qbPtr != nullptr) {
        report("QBLogger multiple initializations.");
        return;
    }
    m_qbPtr = new QBLogger(name, directory, userLog, userUnicodeLog, description, append, applicationUpdate);
}

QBLogger* QBLogger::getInstance()
{
    // An uninitialised instance is kept rather than replaced (and leaked)
    // on every call.
    if (m_qbPtr == nullptr)
        m_qbPtr = new QBLogger(QBString(), QBString(), QBString(), QBString(), QBString(), false, false);
    return m_qbPtr;
}

QBLogger::QBLogger(const QBString& name, const QBString& directory, const QBString& userLog,
                   const QBString& userUnicodeLog, const QBString& description, bool append,
                   bool applicationUpdate)
    : m_description(description), m_bFlag1(false), m_bFlag2(false), m_updateKind(1), m_bResultLogged(false),
      m_bFailureReported(false)
{
    // Without a name or directory no path can be built, so the object stays inert and the
    // initialised flag is not set.
    if (name.empty() || directory.empty())
        return;
    m_lineEnd = QBUString(crlf);
    m_directory = directory;
    m_userLogPath = userLog;
    m_userUnicodeLogPath = userUnicodeLog;
    m_name = name;
    m_updateKind = applicationUpdate ? 2 : 1;

    std::string base = name.str();
    // Drops only the last extension: "a.b.bin" becomes "a.b". A dot in first place is kept, so
    // ".bin" does not turn into an empty name. The full name remains in m_name.
    std::string::size_type dot = base.rfind('.');
    if (dot != std::string::npos && dot != 0)
        base.resize(dot);
    m_packageLogPath = QBString(directory.str() + "/" + base + ".txt");
    m_supportLogPath = QBString(directory.str() + "/support/" + base + ".log");
    const bool debug = debugRequested();
    if (debug) {
        // The result of mkdir is ignored because the directory may already exist; a real failure
        // shows up when the debug log is opened.
        const std::string debugDirectory = directory.str() + "/debug";
        ::mkdir(debugDirectory.c_str(), 0755);
        m_debugLogPath = QBString(debugDirectory + "/" + base + "_debug.log");
    }
    // Only the support and debug logs are emptied for a fresh run; the package and user logs are
    // always added to. A failure here is reported but does not stop initialisation.
    if (!append) {
        if (!truncate(m_supportLogPath))
            report("Error creating support log.");
        if (debug && !truncate(m_debugLogPath))
            report("Error creating debug log.");
    }
    m_bInitialized = true;
}

QBLogger::~QBLogger() {}

int QBLogger::writeWide(QBUString text, std::FILE* file) { return std::fputws(text.c_str(), file); }

void QBLogger::logPackage(const QBUString& message)
{
    if (!m_bInitialized)
        return;
    std::wstring text = QBXMLObject::unescape(message).str();
    if (message.empty())
        return;
    // Duplicates are found by comparing the message as passed in, before unescaping. It is
    // remembered before any file is written, so a message whose write failed is not tried again.
    for (const QBUString& logged : m_loggedMessages) {
        if (logged == message)
            return;
    }
    m_loggedMessages.push_back(message);

    // Passed on without line ends, since logSupport adds its own two.
    logSupport(QBUString(L"<< PACKAGE LOG >>" + text), false);
    text += m_lineEnd.str();
    text += m_lineEnd.str();
    const QBUString entry(text);
    {
        // The logs are written independently: a failure is reported and the next one is still
        // tried.
        File file(m_packageLogPath, "ab");
        if (!file.get())
            report("Error opening package log.");
        else if (writeWide(entry, file.get()) < 0)
            report("Error writing to package log.");
    }
    if (!m_userLogPath.empty()) {
        File file(m_userLogPath, "a");
        const QBString narrow = QBString::fromWide(entry.c_str());
        if (!file.get())
            report("Error opening user log.");
        else if (std::fwrite(narrow.c_str(), 1, narrow.length(), file.get()) < narrow.length())
            report("Error writing to user log.");
    }
    if (!m_userUnicodeLogPath.empty()) {
        File file(m_userUnicodeLogPath, "ab");
        if (!file.get())
            report("Error opening user unicode log.");
        else if (writeWide(entry, file.get()) < 0)
            report("Error writing to user unicode log.");
    }
}

void QBLogger::logSupport(const QBUString& text, bool withTimestamp)
{
    if (!m_bInitialized)
        return;
    std::wstring entry;
    // A stamped entry starts like "2024-01-05 09:07:03 - ".
    if (withTimestamp)
        entry = timestamp(true).str() + L" - ";
    entry += text.str();
    entry += m_lineEnd.str();
    entry += m_lineEnd.str();
    File file(m_supportLogPath, "ab");
    if (!file.get())
        report("Error opening support log.");
    else if (writeWide(QBUString(entry), file.get()) < 0)
        report("Error writing to support log.");
}

void QBLogger::logDebug(const char* where, const char* what)
{
    if (!m_bInitialized)
        return;
    File file(m_debugLogPath, "a");
    if (!file.get()) {
        report("Error opening debug log.");
        return;
    }
    std::fputs(where ? where : "", file.get());
    std::fputs("::", file.get());
    std::fputs(what ? what : "", file.get());
}

QBUString QBLogger::timestamp(bool withTime)
{
    const std::tm now = qbplatform::processPlatform().clock().localNow();
    char buffer[80];
    // struct tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01.
    if (withTime)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return QBUString(buffer);
}

void QBLogger::logTimestamp(bool withTime)
{
    // Goes through the duplicate check of logPackage, so a date without time is logged only once
    // per day.
    if (m_bInitialized)
        logPackage(timestamp(withTime));
}

long QBLogger::findInUnicodeFile(std::FILE* file, const QBUString& text)
{
    const std::wstring& wanted = text.str();
    if (file == nullptr || wanted.empty())
        return -1;
    long position = std::ftell(file);
    if (position < 0)
        return -1;
    auto readUnit = [file](unsigned int& unit) {
        unsigned char bytes[2];
        if (std::fread(bytes, 1, 2, file) != 2)
            return false;
        // The low byte comes first: bytes 0x41 0x00 give 0x0041.
        unit = static_cast<unsigned int>(bytes[0]) | (static_cast<unsigned int>(bytes[1]) << 8);
        return true;
    };
    for (;;) {
        unsigned int unit = 0;
        if (!readUnit(unit))
            return -1;
        if (unit != static_cast<unsigned int>(wanted[0])) {
            position += 2;
            continue;
        }
        bool same = true;
        for (std::size_t i = 1; i < wanted.length(); ++i) {
            if (!readUnit(unit)) {
                report("Error trying to read search string.");
                return -1;
            }
            // Reading goes on after a mismatch; the seek below puts the file back in either case.
            same = same && unit == static_cast<unsigned int>(wanted[i]);
        }
        if (same) {
            std::fseek(file, position, SEEK_SET);
            return position;
        }
        // Resumes one unit after the failed start, so overlapping candidates are not missed.
        // Searching "ab" in "aab" fails at offset 0, goes back to offset 2 and matches there.
        position += 2;
        std::fseek(file, position, SEEK_SET);
    }
}
