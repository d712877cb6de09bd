// One validation run: whether a package applies to the system an inventory
// describes, written as a KRXValidation document. The stages run in a fixed
// order (system, operating system, devices, then the per-device dependency
// and version checks); a failed stage ends the run with one document-level
// Validation, and the stop flags end it early after a successful stage.
#ifndef QBSETUP_PACKAGE_QBVALIDATION_H
#define QBSETUP_PACKAGE_QBVALIDATION_H

#include "qbsetup/framework/QBString.h"

#include <string_view>

class QBValidation {
public:
    QBValidation();
    QBValidation(const QBUString& packageXml, const QBUString& inventoryXml, bool acceptNoDevice);
    // The same, taking the texts over.
    QBValidation(QBUString&& packageXml, QBUString&& inventoryXml, bool acceptNoDevice);
    virtual ~QBValidation();

    void setStopAfterSystem(bool stop) { m_stopAfterSystem = stop; }
    void setStopAfterOS(bool stop) { m_stopAfterOS = stop; }
    void setPackageXml(const QBUString& text) { m_packageXml = text; }
    void setInventoryXml(const QBUString& text) { m_inventoryXml = text; }

    // Every outcome is a document; only the parsers' exceptions (and the
    // running system's operating-system information failing) pass out.
    QBUString validate() const;
    // The run of a validation made of these texts and flags, the inventory
    // read where it stands instead of from a copy of its own (it must not
    // change while the run reads it).
    static QBUString validate(const QBUString& packageXml, std::wstring_view inventoryXml, bool stopAfterSystem,
                              bool stopAfterOS, bool acceptNoDevice);

    // The brands and models of the package's first SupportedSystems, as the
    // system failure names them: "B1 M1, M2; B2 M3".
    static QBUString supportedSystems(const QBUString& packageXml);

private:
    QBUString m_packageXml;
    QBUString m_inventoryXml;
    bool m_stopAfterSystem;
    bool m_stopAfterOS;
    bool m_acceptNoDevice;
};

#endif
