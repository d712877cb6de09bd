/*
 * Writes a whole result document as text and reads one back. The forms of writing all end in
 * write, which puts the children in a fixed order: System, operating system, devices, validations,
 * status and an optional last child. The forms of reading end in the readFrom for marked text,
 * which adds devices and validations to those already held.
 */
#include "qbsetup/framework/QBXMLData.h"

#include "qbsetup/framework/QBMemory.h"
#include "qbsetup/framework/QBUtility.h"
#include "qbsetup/framework/QBXMLElementWriter.h"
#include "qbsetup/framework/QBXMLReading.h"
#include "qbsetup/framework/QBXMLScan.h"

namespace {

// About the length of the System and OperatingSystem elements.
const std::size_t kSystemAndOSHint = 256;

// Devices let go between two hand-backs of their pages: often enough that
// the text grows into pages the devices left, seldom enough that the
// hand-backs cost little.
const std::size_t kDevicesPerPageReturn = 1024;

// Lets a device go once it is written.
void release(std::vector<QBXMLDevice>* devices, std::size_t index)
{
    if (devices == nullptr)
        return;
    {
        // The inner block ends this local's life before the pages are handed back. The list keeps
        // its slot, so later indexes do not shift.
        const QBXMLDevice gone(std::move((*devices)[index]));
    }
    if ((index + 1) % kDevicesPerPageReturn == 0)
        returnFreePages();
}

}  // namespace

QBXMLData::QBXMLData(const QBString& rootName, const QBString& lang, int systemID)
    : m_rootName(rootName.str()), m_lang("lang"), m_systemID(systemID)
{
    m_lang.setValue(QBUString(lang.str()));
}

QBXMLData::QBXMLData(const QBUString& text) : m_lang("lang") { fromXML(text); }

QBXMLData::QBXMLData(std::wstring_view text) : m_lang("lang") { readFrom(text); }

QBXMLData::~QBXMLData() {}

QBUString QBXMLData::toXML() const { return written(nullptr, nullptr); }

QBUString QBXMLData::toXMLWithLastChild(const QBUString& child) const { return written(&child, nullptr); }

QBUString QBXMLData::takeXMLWithLastChild(const QBUString& child) { return written(&child, &m_devices); }

// Const, yet it can empty m_devices through released. The hint therefore has to be counted before
// write starts.
QBUString QBXMLData::written(const QBUString* lastChild, std::vector<QBXMLDevice>* released) const
{
    // Reserved once for the whole text, a little more than the hint for
    // what escaping adds: growing a large text copies all of it each time
    // and for a while holds it twice.
    std::size_t hint = 2 * m_rootName.length() + 5 + m_lang.lengthHint() + kSystemAndOSHint + m_status.lengthHint();
    for (const QBXMLDevice& device : m_devices)
        hint += device.lengthHint();
    for (const QBXMLValidation& validation : m_validations)
        hint += validation.lengthHint();
    if (lastChild != nullptr)
        hint += lastChild->length();
    std::wstring out;
    out.reserve(hint + hint / 8);
    write(out, lastChild, released);
    return QBUString(std::move(out));
}

void QBXMLData::appendXML(std::wstring& out) const { write(out, nullptr, nullptr); }

// One more child is one more appendChild step, which the writer takes like
// the others.
void QBXMLData::write(std::wstring& out, const QBUString* lastChild, std::vector<QBXMLDevice>* released) const
{
    QBXMLElementWriter root(out, m_rootName.str());
    root.attribute(m_lang);
    // An empty identifier reads as -1 and "0000" as 0; both leave the System element out.
    if (hexToInt(m_systemID) > 0) {
        QBXMLAttribute systemID("systemID");
        // A document that was read holds the identifier and the model with their entity references
        // still in place. setValue decodes them here, so that the output is not escaped twice.
        systemID.setValue(m_systemID);
        QBXMLAttribute systemModel("systemModel");
        systemModel.setValue(m_systemModel);
        QBXMLElementWriter system(root.child(), L"System");
        system.attribute(systemID);
        system.attribute(systemModel);
        system.finish();
    }
    root.child(m_osInfo.toXML().str());
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        m_devices[i].appendXML(root.child());
        release(released, i);
    }
    if (released != nullptr) {
        // The swap also frees the list's storage, which clear would keep, before the rest of the
        // text is written.
        std::vector<QBXMLDevice>().swap(*released);
        returnFreePages();
    }
    for (const QBXMLValidation& validation : m_validations)
        validation.appendXML(root.child());
    m_status.appendXML(root.child());
    if (lastChild != nullptr)
        root.child(lastChild->str());
    root.finish();
}

void QBXMLData::fromXML(const QBUString& text) { readFrom(text.str()); }

void QBXMLData::readFrom(std::wstring_view text) { qbxml::readMarking(*this, text); }

void QBXMLData::readFrom(const qbxml::MarkedText& text)
{
    m_rootName = QBUString(std::wstring(qbxml::rootName(text.text())));
    // Looks for the root by the name just read, so m_rootName has to be set first.
    m_lang.setValueFrom(qbxml::ElementList(text, m_rootName.str()).firstValue(L"lang"));

    const qbxml::ElementList systems(text, L"System");
    m_systemID = QBUString(std::wstring(systems.firstValue(L"systemID")));
    m_systemModel = QBUString(std::wstring(systems.firstValue(L"systemModel")));

    const qbxml::ElementList operatingSystems(text, L"OperatingSystem");
    // The last OperatingSystem element counts, and back needs a list that is not empty.
    m_osInfo.fromXML(operatingSystems.empty() ? QBUString() : QBUString(std::wstring(operatingSystems.back())));

    const qbxml::ElementList devices(text, L"Device");
    m_devices.reserve(m_devices.size() + devices.size());
    for (std::wstring_view element : devices) {
        // Made in place and then filled, so no finished device is copied; ForReading leaves out
        // the starting numbers.
        m_devices.emplace_back(QBXMLDevice::ForReading());
        m_devices.back().readFrom(text.piece(element));
    }
    // With devices present, validations are left to the devices, each of which reads those in its
    // own element.
    if (devices.empty())
        qbxml::appendElements(m_validations, text, L"Validation");
    qbxml::readLastStatus(m_status, text);
}

QBUString QBXMLData::getMessages() const
{
    std::wstring text;
    m_status.appendMessages(text);
    text += L'\n';
    for (const QBXMLValidation& validation : m_validations)
        validation.appendMessages(text);
    // Goes to the validations directly: the device's own appendMessages would add its status
    // messages and a line feed.
    for (const QBXMLDevice& device : m_devices)
        for (const QBXMLValidation& validation : device.getValidations())
            validation.appendMessages(text);
    return QBUString(std::move(text));
}
