// The process-wide logger of a package run: the package log (each message
// once), the support log (every package message marked, plus notes), the
// optional user logs and, with FWK_DEBUG=1, the debug log. Problems are
// printed as one line on standard output and never raised. Each write
// opens its file, writes one entry and closes it again.
#ifndef QBSETUP_FRAMEWORK_QBLOGGER_H
#define QBSETUP_FRAMEWORK_QBLOGGER_H

#include "qbsetup/framework/QBString.h"

#include <cstdio>
#include <vector>

class QBXMLData;

// The logger's line end: a line feed.
extern const char crlf[2];

class QBLogger {
public:
    static void initialize(const QBString& name, const QBString& directory, const QBString& userLog,
                           const QBString& userUnicodeLog, const QBString& description, bool append,
                           bool applicationUpdate);
    // The instance; an uninitialised one is made when there is none yet.
    static QBLogger* getInstance();

    QBLogger(const QBString& name, const QBString& directory, const QBString& userLog,
             const QBString& userUnicodeLog, const QBString& description, bool append, bool applicationUpdate);
    ~QBLogger();
    QBLogger(const QBLogger&) = delete;
    QBLogger& operator=(const QBLogger&) = delete;

    void logPackage(const QBUString& message);
    void logSupport(const QBUString& text, bool withTimestamp);
    void logDebug(const char* where, const char* what);
    QBUString timestamp(bool withTime);
    void logTimestamp(bool withTime);

    QBString getName() const { return m_name; }
    QBString getDirectory() const { return m_directory; }
    QBString getUserLog() const { return m_userLogPath; }
    QBString getUserUnicodeLog() const { return m_userUnicodeLogPath; }
    QBString getSupportLogPath() const { return m_supportLogPath; }
    QBString getNewVersion() const { return m_newVersion; }
    QBString getPackageLogPath() const { return m_packageLogPath; }
    QBString getDebugLogPath() const { return m_debugLogPath; }
    bool getFlag1() const { return m_bFlag1; }
    void setFlag1(bool value) { m_bFlag1 = value; }
    bool getFlag2() const { return m_bFlag2; }
    void setFlag2(bool value) { m_bFlag2 = value; }
    short getUpdateKind() const { return m_updateKind; }

    // Writes through the wide-character stream output; negative on failure.
    static int writeWide(QBUString text, std::FILE* file);
    // The byte offset of the next occurrence of the text in a UTF-16LE file
    // from its current position (left there), or -1.
    static long findInUnicodeFile(std::FILE* file, const QBUString& text);

    // Result evaluation and system log events, built beside the logger.
    void logResult(QBUString& document, bool sendEvents, const QBUString& detail);
    void reportFailure(bool sendEvents);
    void readVersions(QBXMLData document);
    int logEvent(int id, int count, const std::vector<QBString>* values);

    static QBLogger* m_qbPtr;
    static bool m_bInitialized;

private:
    static void report(const char* line);

    QBString m_packageLogPath;
    QBString m_supportLogPath;
    QBString m_debugLogPath;
    QBString m_name;
    QBString m_directory;
    QBString m_userLogPath;
    QBString m_userUnicodeLogPath;
    QBString m_description;
    QBString m_previousVersion;
    QBString m_newVersion;
    QBString m_eventDetail;
    QBUString m_lineEnd;
    bool m_bFlag1;
    bool m_bFlag2;
    short m_updateKind;
    std::vector<QBUString> m_loggedMessages;
    bool m_bResultLogged;
    bool m_bFailureReported;
};

#endif
