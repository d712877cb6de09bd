// The package's numbered message texts from a UTF-16LE catalogue in the
// message-compiler style ("MessageId=", "Language=", a "." line ending each
// block). Each file and language is parsed once per process into a cache;
// an object only names its cache entry.
#ifndef QBSETUP_FRAMEWORK_QBMESSAGEFILE_H
#define QBSETUP_FRAMEWORK_QBMESSAGEFILE_H

#include "qbsetup/framework/QBString.h"

#include <map>
#include <vector>

class QBMessageFile {
public:
    typedef std::map<int, QBUString> Catalogue;

    struct KeyOrder {
        bool operator()(const QBString& a, const QBString& b) const
        {
            return a.compare(b, QBString::CaseSensitive) < 0;
        }
    };
    typedef std::map<QBString, Catalogue, KeyOrder> Cache;

    // An empty language means "en".
    QBMessageFile(const QBString& fileName, const QBString& language);
    virtual ~QBMessageFile();

    QBString getKey() const { return m_key; }

    // The text of the id with "%n" turned into line feeds and the first
    // "%1".."%N" replaced by the arguments in turn; empty for an unknown id.
    // The variable arguments are "count" null-terminated wide texts.
    QBUString getMessage(int id, int count, ...) const;
    QBUString getMessage(int id, const std::vector<QBUString>& arguments) const;

    // The steps of parsing, open to tests.
    static std::vector<QBUString> splitMessageBlocks(const QBUString& text);
    static Catalogue parseCatalogue(const std::vector<QBUString>& blocks, const QBString& language);
    static QBUString substituteArguments(const QBUString& text, const std::vector<QBUString>& arguments);

    static Cache m_mapMsgFile;

private:
    QBString m_key;
};

#endif
