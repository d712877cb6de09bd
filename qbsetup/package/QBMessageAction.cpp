#include "qbsetup/package/QBActions.h"

#include "qbsetup/package/QBOptions.h"
#include "qbsetup/package/QBPackageVersions.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <string>
#include <utility>

namespace {

// Verdicts, graded from the Validation types; the process exit status
// carries -1004 as 20.
enum { Clean = 0, Soft = 3, Hard = 4, Qualification = 5, InfoOnly = -1004 };

// A device's verdict yields to an earlier hard or soft one, "qualification"
// included. The type compares by its own mode (a status result stands
// without regard to case).
void gradeDevice(const QBUString& type, int& verdict)
{
    static const QBUString hard(L"hard");
    static const QBUString soft(L"soft");
    static const QBUString info(L"info");
    static const QBUString qualification(L"qualification");
    if (type == hard)
        verdict = Hard;
    else if (type == soft && verdict != Hard)
        verdict = Soft;
    else if (type == info && verdict != Hard && verdict != Soft)
        verdict = InfoOnly;
    else if (type == qualification && verdict != Hard && verdict != Soft)
        verdict = Qualification;
}

// The two characters "%n" in messages mean a line break. A line feed put in
// their place never forms a new "%n", so one pass leaves none; the text
// only shrinks, so the pass writes over what it has read.
void breakLines(std::wstring& text)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'n') {
            text[written++] = L'\n';
            ++i;
        } else {
            text[written++] = text[i];
        }
    }
    text.resize(written);
}

bool equalsIgnoringCase(const std::wstring& text, const wchar_t* word)
{
    QBUString left(text);
    left.setCompareMode(QBString::CaseInsensitive);
    return left.compare(QBUString(word)) == 0;
}

int extractFrom(const QBString& path)
{
    QBXMLObject raw;
    raw.load(path);
    // The TargetCompareState comes from the raw text; the document is read
    // from the text decoded in place, so that it is held only once.
    const QBUString targetCompareState =
        QBXMLObject::getElementValue(raw.text(), QBUString(L"TargetCompareState"));
    QBUString decoded = raw.takeText();
    QBXMLObject::unescapeInPlace(decoded.text());
    const QBXMLData document(decoded);

    // The lines are made of pieces of the document and mostly fit in the
    // document's own buffer, whose pages are in use already: room of their
    // own would be fresh pages.
    std::wstring out = std::move(decoded.text());
    out.clear();
    const QBXMLStatus& status = document.getStatus();
    out.append(status.extMessage().str());
    if (out.empty())
        status.appendMessages(out);
    out += L'\n';
    const int statusCode = equalsIgnoringCase(status.getResult().str(), L"false") ? Hard : Clean;

    // At document level "qualification" decides at once and ends the scan.
    int verdict = Clean;
    for (const QBXMLValidation& validation : document.getValidations()) {
        validation.appendMessages(out);
        const std::wstring type = validation.getType().str();
        if (type == L"qualification") {
            verdict = Qualification;
            break;
        }
        if (type == L"hard")
            verdict = Hard;
        else if (type == L"soft" && verdict != Hard)
            verdict = Soft;
        else if (type == L"info" && verdict != Hard && verdict != Soft)
            verdict = InfoOnly;
    }

    out += L"TargetCompareState=";
    out += targetCompareState.str();
    out += L'\n';

    for (const QBXMLDevice& device : document.getDevices()) {
        out += device.display().str();
        out += L'\n';
        if (!device.getStatus().result().empty()) {
            device.getStatus().appendMessages(out);
            out += L'\n';
        }
        for (const QBXMLApplication& application : device.getApplications()) {
            out += L"componentType=";
            out += application.componentType().str();
            out += L'\n';
            out += L"appargs=\"";
            out += application.display().str();
            out += L"\" ";
            out += application.version().str();
            out += L' ';
            out += lookupPackageVersion(application).str();
            out += L'\n';
        }
        const QBUString type = device.getValidationType();
        if (!type.empty()) {
            device.appendMessages(out);
            gradeDevice(type, verdict);
        }
    }

    breakLines(out);
    printLine(QBUString(std::move(out)));
    return statusCode != Clean ? statusCode : verdict;
}

}  // namespace

int extractMessage()
{
    return reportingFailures([] { return extractFrom(sMessageXmlFile); });
}

QBUString lookupPackageVersion(const QBXMLApplication& application)
{
    static QBPackageVersions package(QBString("package.xml"));
    return package.versionFor(application);
}
