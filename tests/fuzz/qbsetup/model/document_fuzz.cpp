// Arbitrary text read as a result document and as each element of one.
// Whatever the text, every element is written in the shared text form: its
// own name first, its end tag last, and attribute values escaped, so no
// value can open or close a tag or a quoted value. A device's verdict is
// always "hard", the type of its last validation or its status result.
// Writing in one pass gives what one appendChild per child gives, a last
// child added while writing too.
#include "tests/qbsetup/support/FakePlatform.h"
#include "qbsetup/framework/QBXMLApplication.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLOSInfo.h"
#include "qbsetup/framework/QBXMLResult.h"
#include "tests/qbsetup/framework/StepByStepDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {


// The input's bytes as characters, with 0xFF followed by two bytes giving
// one character above 0xFF, so the text meets characters no locale narrows.
std::wstring wideText(const uint8_t* data, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text += static_cast<wchar_t>(0x100 + (data[i + 1] << 8 | data[i + 2]));
            i += 2;
        } else {
            text += static_cast<wchar_t>(data[i]);
        }
    }
    return text;
}

// The element starts with "<name", ends with "</name>", and its start tag
// has an even number of quotes and no "<" inside.
void checkElement(const QBUString& written, const std::wstring& name)
{
    const std::wstring& text = written.str();
    if (text.empty())
        return;
    const std::wstring endTag = L"</" + name + L">";
    if (text.compare(0, name.size() + 1, L"<" + name) != 0)
        std::abort();
    if (text.size() < endTag.size() || text.compare(text.size() - endTag.size(), endTag.size(), endTag) != 0)
        std::abort();
    const std::size_t close = text.find(L'>', name.size() + 1);
    if (close == std::wstring::npos)
        std::abort();
    std::size_t quotes = 0;
    for (std::size_t i = name.size() + 1; i < close; ++i) {
        if (text[i] == L'<')
            std::abort();
        if (text[i] == L'"')
            ++quotes;
    }
    if (quotes % 2 != 0)
        std::abort();
}

void checkVerdict(const QBXMLDevice& device)
{
    const std::wstring verdict = device.getValidationType().str();
    if (verdict == L"hard")
        return;
    if (!device.getValidations().empty()) {
        if (verdict != device.getValidations().back().getType().str())
            std::abort();
    } else if (verdict != device.getStatus().getResult().str()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A fixed kernel release (the fake's, 2.6.18-8.el5) for every document.
    qbtest::processFake();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QBUString text(wideText(data, size));

    QBXMLData document(text);
    const QBUString written = document.toXML();
    const std::wstring root = document.getRootName().str();
    if (root.find_first_of(L" <>/\"") == std::wstring::npos && !root.empty())
        checkElement(written, root);
    // Written in one pass, the text is what one appendChild per child gives
    // (checked for small documents, the reference being quadratic).
    if (document.getDevices().size() + document.getValidations().size() <= 32 &&
        testing_support::stepByStepText(document).str() != written.str())
        std::abort();
    for (const QBXMLDevice& device : document.getDevices()) {
        checkElement(device.toXML(), L"Device");
        checkVerdict(device);
    }
    const QBUString lastChild(L"<TargetCompareState>1</TargetCompareState>");
    if (document.toXMLWithLastChild(lastChild).str() !=
        QBXMLObject::appendChild(written, document.getRootName(), lastChild).str())
        std::abort();
    (void)document.getMessages();
    QBXMLData again(written);
    (void)again.toXML();

    checkElement(QBXMLStatus(text).toXML(), L"QBStatus");
    checkElement(QBXMLValidation(text).toXML(), L"Validation");
    checkElement(QBXMLApplication(text).toXML(), L"Application");
    QBXMLDevice device(text);
    checkElement(device.toXML(), L"Device");
    checkVerdict(device);
    (void)device.getVendorID();
    (void)device.getBus();
    QBXMLOSInfo os;
    os.fromXML(text);
    checkElement(os.toXML(), L"OperatingSystem");
    (void)os.getVersion();
    return 0;
}
