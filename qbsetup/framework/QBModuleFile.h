// Modules are objects known by a name; a module file is the one way the
// framework reads a whole text file: as UTF-16 when it starts with FF FE,
// else as narrow text converted in the process locale.
#ifndef QBSETUP_FRAMEWORK_QBMODULEFILE_H
#define QBSETUP_FRAMEWORK_QBMODULEFILE_H

#include "qbsetup/framework/QBString.h"

class QBModule {
public:
    explicit QBModule(const QBString& name);
    QBModule(const QBModule&) = delete;
    QBModule& operator=(const QBModule&) = delete;
    virtual ~QBModule();

    QBString getName() const { return m_name; }

protected:
    QBString m_name;
};

class QBModuleFile : public QBModule {
public:
    // Reads the file at once; raises QBException 6047 when the path cannot
    // be examined or is a directory, 6046 when it cannot be opened.
    explicit QBModuleFile(const QBString& path);
    ~QBModuleFile() override;

    QBUString getText() const { return m_text; }
    // Hands the text over; the file object is left without it.
    QBUString takeText();
    bool isUnicode() const { return m_bUnicode; }

    // The byte-pair reading of a UTF-16LE file: the first two bytes are
    // skipped, a 0x0A byte gives a line feed and swallows the byte after
    // it, a zero byte gives nothing and any other byte the character of
    // its value. Empty when the file cannot be opened.
    static QBUString readUnicodeText(const QBString& path);

private:
    QBUString m_text;
    bool m_bUnicode;
};

#endif
