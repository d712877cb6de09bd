// Modules whose work is done by an entry function with a plain signature
// and a free function for the text it returns. Every entry is built into
// the program and exported by name; binding compares the configured entry
// name with the built-in names, loads no library and looks up no symbol.
#ifndef QBSETUP_PACKAGE_QBMODULELIBRARY_H
#define QBSETUP_PACKAGE_QBMODULELIBRARY_H

#include "qbsetup/framework/QBException.h"
#include "qbsetup/framework/QBModuleFile.h"
#include "qbsetup/framework/QBString.h"
#include "qbsetup/framework/QBXMLObject.h"

typedef wchar_t* (*QBInventoryEntry)(const char* packagePath);
typedef wchar_t* (*QBValidateEntry)(const wchar_t* packageText, const wchar_t* inventoryText, bool stopAfterSystem,
                                    bool stopAfterOS, bool acceptNoDevice);
typedef wchar_t* (*QBInstallEntry)(const wchar_t* packageText, const wchar_t* validationText, bool, bool, bool);
typedef void (*QBFreeEntry)(void* text);

class QBModuleLibrary : public QBModule {
public:
    QBModuleLibrary(const QBString& moduleName, const QBString& entryName, const QBString& freeEntryName,
                    const QBString& packagePath);
    ~QBModuleLibrary() override;

    virtual QBXMLObject getResults(bool, bool, bool) = 0;

    // Takes the built-in entry whose name equals the entry name exactly,
    // with the free function of its pair; any other name binds nothing.
    void bindEntries();

protected:
    QBString m_entryName;
    QBString m_freeEntryName;
    QBString m_packagePath;
    void* m_library;
    QBInventoryEntry m_inventoryEntry;
    QBFreeEntry m_freeEntry;
    QBValidateEntry m_validateEntry;
    QBInstallEntry m_installEntry;
    QBXMLObject m_results;
};

// Runs a call of an entry; a framework exception thrown as a pointer leaves
// as the by-value form every caller catches, and the pointer is freed.
template <typename Call>
auto callEntry(Call call) -> decltype(call())
{
    try {
        return call();
    } catch (QBException* raised) {
        const QBException copy(raised != nullptr ? *raised : QBException(0, ""));
        delete raised;
        throw copy;
    }
}

#endif
