// Every element class read from a text and written again, byte for byte,
// including the quirks of the shared text form: two blanks between
// attributes, never "/>", attributes with empty values left out, and the
// engine's attribute lookup finding a name wherever it first occurs.
#include "tests/qbsetup/framework/KernelFixture.h"
#include "qbsetup/framework/QBXMLApplication.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLOSInfo.h"
#include "qbsetup/framework/QBXMLResult.h"

#include <cctype>
#include <functional>
#include <string>
#include <gtest/gtest.h>

namespace {

// Picks the class that rewrite builds from a row's text. A new enumerator needs its own case
// there; without one, rewrite returns an empty string.
enum Kind { Status, Validation, Application, Device, Document };

// One row of the table. Copying a row copies its pointers and not the characters, so name, input
// and output must point at storage that outlasts the tests, as string literals do.
struct RoundTrip {
    const char* name;
    Kind kind;
    const wchar_t* input;
    const wchar_t* output;  // null: the input itself
};

// Reads the text with a temporary object and returns what that object writes. No object is kept
// between calls, so in the second pass a class has only its own output to read from.
QBUString rewrite(Kind kind, const QBUString& text)
{
    switch (kind) {
    case Status:
        return QBXMLStatus(text).toXML();
    case Validation:
        return QBXMLValidation(text).toXML();
    case Application:
        return QBXMLApplication(text).toXML();
    case Device:
        return QBXMLDevice(text).toXML();
    case Document:
        return QBXMLData(text).toXML();
    }
    // Each enumerator returns above, so this is reached only with a value outside the enumeration.
    return QBUString();
}

// Document rows expect majorVersion 2.6 and minorVersion 18 even where the input holds no
// OperatingSystem element. Those numbers come from the kernel the base class provides and not from
// the row, so the rows depend on it.
class ElementRoundTrip : public testing_support::OnKernelWithParam<RoundTrip> {};

// The input may be reordered or expanded by the first pass, but the second pass must change
// nothing more. A row that writes nothing is covered too: the empty text is read again and has to
// stay empty.
TEST_P(ElementRoundTrip, WritesWhatItRead)
{
    const RoundTrip& c = GetParam();
    // A null output means the input must come back unchanged. An empty literal is a pointer that
    // is not null and means that nothing may be written, as for a QBStatus without a result.
    const std::wstring expected = c.output ? c.output : c.input;
    const QBUString written = rewrite(c.kind, QBUString(c.input));
    EXPECT_EQ(expected, written.str()) << c.name;
    // What the class writes it reads back to the same text.
    EXPECT_EQ(expected, rewrite(c.kind, written).str()) << c.name;
}

// Values are found by plain search, which explains the odder rows. In type=hard result="true" the
// next quoted text after type is true, so type reads as true; a version without a value takes the
// d of display in the same way. A device's four ids are written only when all of them read as
// hexadecimal numbers not below zero: a vendorID of FFFFFFFF counts as below zero and drops them
// all, while enum="7" stays. Bus xyz and function -1 are dropped one by one, and the device number
// beside them is kept.
const RoundTrip roundTrips[] = {
    {"status with messages", Status,
     L"<QBStatus result=\"0\" ><Message>a&lt;b</Message><Message>c</Message></QBStatus>", nullptr},
    {"status with reboot", Status, L"<QBStatus result=\"0\"  reboot=\"true\" ></QBStatus>", nullptr},
    {"status with every attribute", Status,
     L"<QBStatus result=\"1\"  reboot=\"false\"  extMessage=\"see &quot;log&quot;\" ></QBStatus>", nullptr},
    {"status message keeps its references", Status,
     L"<QBStatus result=\"0\" ><Message>a &amp; b</Message></QBStatus>", nullptr},
    {"status without result writes nothing", Status,
     L"<QBStatus reboot=\"true\"><Message>x</Message></QBStatus>", L""},
    {"status with an empty result writes nothing", Status, L"<QBStatus result=\"\"/>", L""},
    {"status in the empty-element form", Status, L"<QBStatus result=\"1\"/>",
     L"<QBStatus result=\"1\" ></QBStatus>"},
    {"status attribute order is fixed", Status, L"<QBStatus reboot=\"true\" result=\"0\">\n</QBStatus>",
     L"<QBStatus result=\"0\"  reboot=\"true\" ></QBStatus>"},
    {"status messages nested anywhere", Status,
     L"<QBStatus result=\"0\"><Group><Message>m1</Message></Group><Message>m2</Message></QBStatus>",
     L"<QBStatus result=\"0\" ><Message>m1</Message><Message>m2</Message></QBStatus>"},
    {"status not a status", Status, L"plain text", L""},

    {"validation with a message", Validation,
     L"<Validation type=\"hard\"  result=\"false\" ><Message>x</Message></Validation>", nullptr},
    {"validation is always written", Validation, L"<Validation/>", L"<Validation></Validation>"},
    {"validation of nothing", Validation, L"", L"<Validation></Validation>"},
    {"validation ignores reboot and extMessage", Validation,
     L"<Validation type=\"soft\" reboot=\"true\" extMessage=\"e\" result=\"true\"/>",
     L"<Validation type=\"soft\"  result=\"true\" ></Validation>"},
    {"validation value without quotes", Validation, L"<Validation type=hard result=\"true\"/>",
     L"<Validation type=\"true\"  result=\"true\" ></Validation>"},

    {"application with package", Application,
     L"<Application componentType=\"FRMW\"  subComponentID=\"7\"  version=\"1.0\"  display=\"Ctl &amp; Co\" >"
     L"<Package version=\"2.1\" ></Package></Application>",
     nullptr},
    {"application of nothing", Application, L"<Application/>", L"<Application></Application>"},
    {"application with every reference", Application,
     L"<Application display=\"a&quot;b&apos;c&gt;d&lt;e\"/>",
     L"<Application display=\"a&quot;b&apos;c&gt;d&lt;e\" ></Application>"},
    {"application in the empty-element form", Application, L"<Application componentType=\"BIOS\" version=\"1.2\"/>",
     L"<Application componentType=\"BIOS\"  version=\"1.2\" ></Application>"},
    {"application keeps the last package version", Application,
     L"<Application version=\"1\"><Package version=\"2\"/><Package version=\"3\"/></Application>",
     L"<Application version=\"1\" ><Package version=\"3\" ></Package></Application>"},
    // Without a version of its own, the application's version is found in
    // its Package child.
    {"application version found in its package", Application,
     L"<Application display=\"d\"><Package version=\"3\"/></Application>",
     L"<Application version=\"3\"  display=\"d\" ><Package version=\"3\" ></Package></Application>"},
    {"application attribute without a value", Application, L"<Application version display=\"d\"/>",
     L"<Application version=\"d\"  display=\"d\" ></Application>"},

    {"default device", Device,
     L"<Device vendorID=\"0000\"  deviceID=\"0000\"  subDeviceID=\"0000\"  subVendorID=\"0000\"  bus=\"0000\"  "
     L"device=\"0000\"  function=\"0000\" ></Device>",
     nullptr},
    {"device with every attribute and children", Device,
     L"<Device componentID=\"c1\"  vendorID=\"1A2B\"  deviceID=\"0079\"  subDeviceID=\"1F01\"  "
     L"subVendorID=\"1A2B\"  bus=\"0003\"  device=\"0079\"  function=\"0001\"  enum=\"ABC\"  display=\"Array\" >"
     L"<Application componentType=\"FRMW\"  version=\"1.0\" ></Application>"
     L"<Validation type=\"soft\"  result=\"true\" ><Message>ok</Message></Validation>"
     L"<QBStatus result=\"true\" ></QBStatus></Device>",
     nullptr},
    // "device" is first found inside "deviceID", so it reads that value.
    {"device number read from deviceID", Device,
     L"<Device vendorID=\"1\" deviceID=\"0079\" subVendorID=\"1\" subDeviceID=\"1\" bus=\"2\" device=\"5\" "
     L"function=\"0\"/>",
     L"<Device vendorID=\"1\"  deviceID=\"0079\"  subDeviceID=\"1\"  subVendorID=\"1\"  bus=\"2\"  device=\"0079\"  "
     L"function=\"0\" ></Device>"},
    {"device without vendor writes no PCI location", Device,
     L"<Device componentID=\"c\" deviceID=\"1\" subVendorID=\"1\" subDeviceID=\"1\" bus=\"1\" display=\"d\"/>",
     L"<Device componentID=\"c\"  display=\"d\" ></Device>"},
    {"device with vendor of eight F digits", Device,
     L"<Device vendorID=\"FFFFFFFF\" deviceID=\"1\" subVendorID=\"1\" subDeviceID=\"1\" enum=\"7\"/>",
     L"<Device enum=\"7\" ></Device>"},
    {"device numbers holding words", Device,
     L"<Device vendorID=\"1\" deviceID=\"1\" subVendorID=\"1\" subDeviceID=\"1\" bus=\"xyz\" function=\"-1\" "
     L"enum=\"plain\"/>",
     L"<Device vendorID=\"1\"  deviceID=\"1\"  subDeviceID=\"1\"  subVendorID=\"1\"  device=\"1\" ></Device>"},
    {"device keeps the later status", Device,
     L"<Device><QBStatus result=\"1\"/><Application version=\"2\"><QBStatus result=\"2\"/></Application></Device>",
     L"<Device><Application version=\"2\" ></Application><QBStatus result=\"2\" ></QBStatus></Device>"},
    {"device of nothing", Device, L"", L"<Device></Device>"},

    {"inventory without System", Document,
     L"<KRXInventory lang=\"en\" ><OperatingSystem majorVersion=\"2.6\"  minorVersion=\"18\"  "
     L"spMajorVersion=\"0\"  spMinorVersion=\"0\" ></OperatingSystem><Device componentID=\"c\" ></Device>"
     L"</KRXInventory>",
     nullptr},
    {"system model keeps its references", Document,
     L"<KRXExecution><System systemID=\"01A3\"  systemModel=\"R&amp;D\" ></System><OperatingSystem "
     L"majorVersion=\"2.6\"  minorVersion=\"18\"  spMajorVersion=\"0\"  spMinorVersion=\"0\" ></OperatingSystem>"
     L"<QBStatus result=\"true\" ></QBStatus></KRXExecution>",
     nullptr},
    {"document-level validations", Document,
     L"<?xml version=\"1.0\"?><KRXValidation lang=\"de\"><System systemID=\"0000\"/>"
     L"<Validation type=\"qualification\" result=\"false\"/></KRXValidation>",
     L"<KRXValidation lang=\"de\" ><OperatingSystem majorVersion=\"2.6\"  minorVersion=\"18\"  "
     L"spMajorVersion=\"0\"  spMinorVersion=\"0\" ></OperatingSystem><Validation type=\"qualification\"  "
     L"result=\"false\" ></Validation></KRXValidation>"},
};

// Turns a row's name into the letters and digits that googletest accepts in a test name, with a
// capital at the start of each word: "status in the empty-element form" becomes
// StatusInTheEmptyElementForm. Names must stay distinct after this step, since googletest refuses
// two tests of one name in a suite; "a-b" and "a b" would both become AB.
std::string caseName(const ::testing::TestParamInfo<RoundTrip>& info)
{
    std::string name;
    // Starts as true so that the first letter of the name gets a capital as well.
    bool upper = true;
    for (const char* p = info.param.name; *p; ++p) {
        // The cast is needed because isalnum and toupper are defined only for EOF and the values
        // of unsigned char, while a plain char may be negative.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            // A blank or punctuation mark is dropped and only sets the flag, so several in a row
            // count as one word break.
            upper = true;
        }
    }
    return name;
}

// ValuesIn copies the rows and caseName labels them, so a single row can be run by its name, for
// instance Table/ElementRoundTrip.WritesWhatItRead/DeviceOfNothing.
INSTANTIATE_TEST_SUITE_P(Table, ElementRoundTrip, ::testing::ValuesIn(roundTrips), caseName);

}  // namespace
