// The logger's second half: a run's result document judged success,
// partial or fail, the component's versions before and after the run, and
// the outcome sent to the system log as one notice-level event.
#include "qbsetup/framework/QBLogger.h"

#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/platform/ProcessPlatform.h"

#include <string>
#include <syslog.h>
#include <vector>

namespace {

// logEvent uses the id to choose the parts of the message; the number itself is not put into the
// text.
enum EventId {
    UpdateSucceeded = 6048,
    UpdateFailed = 6049,
    UpdatePartial = 6050,
    BiosUpdateSucceeded = 6078,
    CallerEventA = 6105,
    CallerEventB = 6106
};

const char* const eventIdentity = "qbsetup.bin";

// Tells whether a document is a run result at all; logResult treats another root name as a failed
// run.
bool isResultRoot(const QBUString& root)
{
    static const wchar_t* const roots[] = {L"KRXInventory", L"KRXValidation", L"KRXExecution"};
    for (const wchar_t* name : roots) {
        if (root.compare(QBUString(name), QBString::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first value of the attribute among the elements of that name, empty
// when there is none.
QBUString firstValue(const QBUString& text, const wchar_t* name, const wchar_t* attribute)
{
    const std::vector<QBUString> values = QBXMLObject::getAttributeValues(text, QBUString(name), QBUString(attribute));
    return values.empty() ? QBUString() : values.front();
}

}  // namespace

// Judges the document, reads the versions if it describes an execution, then sends at most one
// event. It works once per logger: an earlier result or reported failure makes it return at once.
// The caller's document is replaced by its unescaped text.
void QBLogger::logResult(QBUString& document, bool sendEvents, const QBUString& detail)
{
    if (!m_bInitialized || m_bResultLogged || m_bFailureReported)
        return;

    m_eventDetail = QBString::fromWide(detail.c_str());
    document = QBXMLObject::unescape(document);
    QBXMLData data(document);
    const QBUString root = QBXMLObject::getRootName(document);
    if (root.empty() || !isResultRoot(root)) {
        reportFailure(sendEvents);
        return;
    }

    enum { Success, Partial, Fail } outcome = Success;
    const QBUString result = data.getStatus().getResult();
    // Only the exact text "false" fails the run here; a missing result leaves it a success.
    if (!result.empty() && result == QBUString(L"false"))
        outcome = Fail;

    const QBUString hard(L"hard");
    // Devices decide when there are any, and validations are looked at only when there are none.
    // With three devices, one hard gives Partial and three hard give Fail. A Fail already set by
    // the status is not softened to Partial.
    if (!data.getDevices().empty()) {
        std::size_t hardDevices = 0;
        for (const QBXMLDevice& device : data.getDevices()) {
            if (device.getValidationType() == hard)
                ++hardDevices;
        }
        if (hardDevices != 0 && outcome == Success)
            outcome = hardDevices == data.getDevices().size() ? Fail : Partial;
    } else {
        const QBUString qualification(L"qualification");
        for (const QBXMLValidation& validation : data.getValidations()) {
            const QBUString type = validation.getType();
            // One such validation is enough to fail the run.
            if (type == hard || type == qualification)
                outcome = Fail;
        }
    }

    // Must run before the events below, which use both versions. An exception from it leaves this
    // method before an event is sent and before the result is marked as logged.
    if (root.compare(QBUString(L"KRXExecution"), QBString::CaseInsensitive) == 0)
        readVersions(data);

    const QBUString componentType = firstValue(data.toXML(), L"Application", L"componentType");

    if (sendEvents) {
        switch (outcome) {
        case Fail:
            logEvent(UpdateFailed, 0, nullptr);
            break;
        case Success:
            // Versions are filled in by readVersions, so a successful inventory or validation
            // normally sends nothing. The "?" placeholder is not empty and does let the event
            // through.
            if (!m_previousVersion.empty() && !m_newVersion.empty()) {
                const bool bios = componentType.compare(QBUString(L"BIOS"), QBString::CaseInsensitive) == 0;
                logEvent(bios ? BiosUpdateSucceeded : UpdateSucceeded, 0, nullptr);
            }
            break;
        case Partial:
            logEvent(UpdatePartial, 0, nullptr);
            break;
        }
    }
    // Set even when sendEvents is false, so a later call cannot send the event after all.
    m_bResultLogged = true;
}

// Shares its guards with logResult, so whichever of the two finishes first silences the other.
void QBLogger::reportFailure(bool sendEvents)
{
    if (!m_bInitialized || m_bResultLogged || m_bFailureReported)
        return;
    if (sendEvents)
        logEvent(UpdateFailed, 0, nullptr);
    m_bFailureReported = true;
}

void QBLogger::readVersions(QBXMLData document)
{
    // The placeholders stay wherever no value is found below, and also if loading the package
    // description throws.
    m_previousVersion = "?";
    m_newVersion = "?";
    const QBUString text = document.toXML();

    // A missing package description raises QBException, which the caller
    // lets pass.
    QBXMLObject package;
    package.load(QBString("package.xml"));
    // The component's own version is the fallback; a matching sub-component replaces it further
    // down.
    QBUString candidate = package.getAttribute(QBUString(L"SoftwareComponent"), QBUString(L"vendorVersion"));
    const std::vector<QBUString> subComponents = package.getElements(QBUString(L"SubComponent"));

    const std::vector<QBUString> applications = QBXMLObject::getElements(text, QBUString(L"Application"));
    // Returning here keeps both placeholders, even if a candidate version was found.
    if (applications.empty())
        return;
    const QBUString applicationName(L"Application");
    const std::vector<QBUString> versions =
        QBXMLObject::getAttributeValues(applications.front(), applicationName, QBUString(L"version"));
    const std::vector<QBUString> subComponentIDs =
        QBXMLObject::getAttributeValues(applications.front(), applicationName, QBUString(L"subComponentID"));

    // The new version comes from the first sub-component whose id equals the first application's
    // and whose version is not empty. With a fallback of 1.0 and a matching sub-component at 1.2,
    // the new version is 1.2.
    if (!subComponents.empty() && !subComponentIDs.empty()) {
        for (const QBUString& subComponent : subComponents) {
            const QBUString version = firstValue(subComponent, L"SubComponent", L"version");
            const QBUString id = firstValue(subComponent, L"SubComponent", L"subComponentID");
            if (!version.empty() && id == subComponentIDs.front()) {
                candidate = version;
                break;
            }
        }
    }
    if (!versions.empty())
        m_previousVersion = QBString::fromWide(versions.front().c_str());
    if (!candidate.empty())
        m_newVersion = QBString::fromWide(candidate.c_str());
}

// Builds the message from labelled parts, notes the event in the support log and sends it to the
// system log. An unknown id still sends a message, an empty one, and the result is always 0.
int QBLogger::logEvent(int id, int, const std::vector<QBString>* values)
{
    const std::string releaseId = "Package Release ID=" + m_name.str();
    const std::string description = "Package Description=" + m_description.str();
    const std::string previous = "Previous version=" + m_previousVersion.str();
    const std::string next = "New Version=" + m_newVersion.str();
    const std::string supportLog = "Support Log path=" + m_supportLogPath.str();

    std::vector<std::string> parts;
    switch (id) {
    case UpdateSucceeded:
    case BiosUpdateSucceeded:
        parts = {releaseId, description, previous, next, supportLog, m_eventDetail.str()};
        break;
    case UpdateFailed:
    case UpdatePartial:
        parts = {releaseId, description, supportLog, m_eventDetail.str()};
        break;
    case CallerEventA:
    case CallerEventB:
        // Values the caller did not supply count as empty.
        for (std::size_t i = 0; i < 2; ++i)
            parts.push_back(values != nullptr && i < values->size() ? (*values)[i].str() : std::string());
        break;
    default:
        break;
    }

    logSupport(QBUString(L"Registered system log event source"), false);

    std::string message;
    // Each part is followed by a space, even an empty one: the single caller value "x" gives "x"
    // and two spaces.
    for (const std::string& part : parts) {
        message += part;
        message += ' ';
    }
    qbplatform::SystemLog& log = qbplatform::processPlatform().systemLog();
    log.openLog(eventIdentity, LOG_PID, LOG_USER);
    log.send(LOG_NOTICE, message.c_str());
    log.closeLog();
    return 0;
}
