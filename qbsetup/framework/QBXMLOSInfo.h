// The OperatingSystem element of the result documents: an operating-system
// description that reads the element's attributes into its numbers,
// vendor, architecture and display name, and writes an element describing
// the running system (not the values it holds, which only decide whether
// anything is written: a cleared object writes nothing).
#ifndef QBSETUP_FRAMEWORK_QBXMLOSINFO_H
#define QBSETUP_FRAMEWORK_QBXMLOSINFO_H

#include "qbsetup/framework/QBOSInfo.h"
#include "qbsetup/framework/QBXMLAttribute.h"
#include "qbsetup/framework/QBXMLGenerator.h"

class QBXMLOSInfo : public QBOSInfo, public QBXMLGenerator {
public:
    // The running system; throws like QBOSInfo's default constructor.
    QBXMLOSInfo();
    QBXMLOSInfo(const QBXMLOSInfo& other) = default;
    QBXMLOSInfo& operator=(const QBXMLOSInfo& other) = default;
    ~QBXMLOSInfo() override;

    QBUString toXML() const override;
    void fromXML(const QBUString& text) override;

    QBUString getDisplay() const { return m_display.getValue(); }
    // Major version -1.0 and the three integers -1: nothing is written.
    void clear();

private:
    QBXMLAttribute m_display;
};

#endif
