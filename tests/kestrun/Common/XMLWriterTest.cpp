/*
 * Compares the XML that XMLWriter produces, character by character, with the expected text for
 * inventories, update results, errors and change log fragments. Device doubles with fixed
 * identities go through inventoryOf or updateOf, which redirect std::cout into a string while a
 * writer runs. Because that stream is shared by the whole process, a capture has to outlive the
 * output it is meant to collect. The later tests also parse the documents with libxml2 to check
 * the escaping, and send output to files instead of standard output.
 */
#include "kestrun/Common/XMLWriter.h"

#include "tests/kestrun/Common/DeviceBaseDoubles.h"
#include "tests/support/FakePlatform.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// The number in a TEXT name is a status code, and the spacing counts: TEXT_1 has two spaces
// between its sentences. TEXT_23 is added behind another message, whose own id stays in place.
const std::string TEXT_0 = "The operation was successful.";
const std::string TEXT_1 =
    "The operation failed due to the occurrence of an unspecified error.  Run diagnostics to verify "
    "configuration and try again.";
const std::string TEXT_15 = "An update is not needed for this device.";
const std::string TEXT_23 = "System reboot required.";

// Collects what the writer sends to standard output.
class CoutCapture {
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_text.rdbuf())) {}
    // The old buffer must be back before m_text is destroyed, or std::cout would keep writing into
    // a dead buffer.
    ~CoutCapture() { std::cout.rdbuf(m_old); }
    // Returns a copy of what has arrived so far; elements that a living writer still holds back
    // are not in it.
    std::string text() const { return m_text.str(); }

private:
    // Declared before m_old because members are initialised in this order, and the initialiser of
    // m_old already uses this stream's buffer.
    std::ostringstream m_text;
    std::streambuf* m_old;
};

std::unique_ptr<doubles::Controller> raidController()
{
    std::unique_ptr<doubles::Controller> c(new doubles::Controller(0x2000003));
    // The third and fourth values come out as subDeviceID and subVendorID. Ids and bus are written
    // in hex without a prefix, so 0x60 becomes "0060" and bus 16 becomes "10".
    c->setPci(0x1000, 0x60, 0x1F0A, 0x1028, 16, 0, 0);
    c->setIdentity("RAID Adapter Controller 1", "12.10.0-0025");
    return c;
}

std::unique_ptr<doubles::Drive> sasDrive()
{
    std::unique_ptr<doubles::Drive> d(new doubles::Drive(0x2000003, 0x1A));
    // Identity values are component id, name and firmware version. Controller id and device id
    // together form the enum attribute, in hex: "CtrlId 2000003 DeviceId 1a".
    d->setIdentity("13402", "VLD300SA657", "ES62");
    return d;
}

std::unique_ptr<doubles::Expander> expander()
{
    std::unique_ptr<doubles::Expander> e(new doubles::Expander(0x1000000, 0x20));
    // An expander gets no name here, only component id and version; the display text "SAS BP
    // Expander" comes from the writer.
    e->setIdentity("21952", "0114");
    return e;
}

std::unique_ptr<doubles::Enclosure> enclosure()
{
    std::unique_ptr<doubles::Enclosure> e(new doubles::Enclosure(0x0, 0x40));
    e->setIdentity("11204", "Storage Enclosure");
    // The arguments are slot, module name, firmware version and status. The update output uses the
    // status as the message id of that module.
    e->setSim(0, "EMM-0", "A04", 15);
    e->setSim(1, "EMM-1", "A03", 15);
    return e;
}

// The tag is left open on purpose: an inventory adds one more attribute before closing it, an
// update closes it at once.
const std::string CONTROLLER_TAG_ATTRS =
    "<Device vendorID=\"1000\" deviceID=\"0060\" subDeviceID=\"1f0a\" subVendorID=\"1028\" bus=\"10\" "
    "device=\"0\" function=\"0\" display=\"RAID Adapter Controller 1\"";

std::string inventoryOf(FWKDevice* device)
{
    // The capture is created before the writer and lives longer, so what the writer sends from its
    // destructor still lands in it.
    CoutCapture out;
    {
        XMLWriter writer;
        writer.addInventoryDeviceInfo(device);
    }  // the writer gathers device elements until it goes
    return out.text();
}

// Unlike inventoryOf, this reads the text while the writer is still alive, so an update element
// has to be written out before addUpdateDeviceInfo returns.
std::string updateOf(FWKDevice* device)
{
    CoutCapture out;
    XMLWriter writer;
    writer.addUpdateDeviceInfo(device);
    return out.text();
}

}  // namespace

TEST(XMLWriterFrame, DocumentsAreOneLineWithoutLineEnd)
{
    {
        CoutCapture out;
        XMLWriter writer;
        writer.addXMLHeader();
        writer.addInventoryHeader();
        writer.addInventoryFooter();
        EXPECT_EQ(DECL + "<KRXInventory lang=\"en\"></KRXInventory>", out.text());
    }
    {
        CoutCapture out;
        XMLWriter writer;
        writer.addXMLHeader();
        writer.addInventoryHeader();
        // The error goes between header and footer as a child of the root. Its attribute is
        // written with spaces round the equals sign, while the status inside a device element has
        // none; both forms are compared exactly.
        writer.addError(4);
        writer.addInventoryFooter();
        EXPECT_EQ(DECL +
                      "<KRXInventory lang=\"en\"><QBStatus result = \"false\"><Message id=\"4\">The operation "
                      "failed due to a problem with a required dll.</Message></QBStatus></KRXInventory>",
                  out.text());
    }
    {
        CoutCapture out;
        XMLWriter writer;
        writer.addXMLHeader();
        writer.addUpdateHeader();
        writer.addError(9);
        writer.addUpdateFooter(false);
        EXPECT_EQ(DECL +
                      "<KRXExecution lang=\"en\"><QBStatus result = \"false\"><Message id=\"9\">The operation "
                      "failed since the image file was not found.</Message></QBStatus>"
                      "<RebootRequired>0</RebootRequired></KRXExecution>",
                  out.text());
    }
    {
        CoutCapture out;
        XMLWriter writer;
        // The footer does not depend on an earlier header: called alone it still writes the reboot
        // flag, 1 for true, and the closing tag.
        writer.addUpdateFooter(true);
        EXPECT_EQ("<RebootRequired>1</RebootRequired></KRXExecution>", out.text());
    }
}

TEST(XMLWriterStatus, TableTextsAndResults)
{
    XMLWriter writer;
    EXPECT_EQ(TEXT_1, writer.statusMessage(1));
    // The std::string makes the macro compare text; a literal against a plain char pointer would
    // compare addresses.
    EXPECT_EQ("The operation failed due to the unavailability of sufficient memory to load the image file.  Run "
              "diagnostics to verify configuration and try again.",
              std::string(writer.statusMessage(11)));
    EXPECT_EQ("The operation failed because the device is not supported", std::string(writer.statusMessage(21)));
    EXPECT_EQ("The operation was aborted because the SED is locked and cannot be accessed through the controller.",
              std::string(writer.statusMessage(39)));
    // The range goes one step past the table at both ends, codes 0 to 39. Code 15, no update
    // needed, counts as a success just like 0.
    for (int code = -1; code <= 40; ++code)
        EXPECT_STREQ(code == 0 || code == 15 ? "true" : "false", writer.convertStatus(code)) << code;
}

// Codes outside the table never read past it: they show the unspecified
// error text with their own number.
TEST(XMLWriterStatus, OutOfRangeCodesShowTheUnspecifiedError)
{
    XMLWriter writer;
    EXPECT_EQ(TEXT_1, writer.statusMessage(40));
    EXPECT_EQ(TEXT_1, writer.statusMessage(-1));
    // This is a 32-bit -1 widened without its sign, 4294967295, so the upper bound has to catch it
    // and not the check for negatives.
    EXPECT_EQ(TEXT_1, writer.statusMessage(0xFFFFFFFFLL));
    {
        CoutCapture out;
        XMLWriter w;
        w.addError(40);
        EXPECT_EQ("<QBStatus result = \"false\"><Message id=\"40\">" + TEXT_1 + "</Message></QBStatus>", out.text());
    }
    auto drive = sasDrive();
    // The second argument is the library error. With 0 no RC part follows, but the blank that
    // would separate it stays in front of the closing tag.
    drive->setResult(99, 0, "ES64");
    EXPECT_NE(std::string::npos,
              updateOf(drive.get()).find("<QBStatus result=\"false\"><Message id=\"99\">" + TEXT_1 + " </Message>"));
}

TEST(XMLWriterInventory, ElementPerDeviceKind)
{
    auto ctrl = raidController();
    // The impactsTPMmeasurements attribute belongs to the controller's inventory element; the
    // update tests expect the same tag without it.
    EXPECT_EQ(CONTROLLER_TAG_ATTRS +
                  " impactsTPMmeasurements=\"TRUE\"><Application componentType=\"FRMW\" version=\"12.10.0-0025\" "
                  "display=\"RAID Adapter Controller 1 Firmware\"/></Device>",
              inventoryOf(ctrl.get()));

    auto drive = sasDrive();
    EXPECT_EQ("<Device componentID=\"13402\" enum=\"CtrlId 2000003 DeviceId 1a\" display=\"VLD300SA657\">"
              "<Application componentType=\"FRMW\" version=\"ES62\" display=\"VLD300SA657 Firmware\"/></Device>",
              inventoryOf(drive.get()));

    auto exp = expander();
    EXPECT_EQ("<Device componentID=\"21952\" enum=\"CtrlId 1000000 DeviceId 20\" display=\"SAS BP Expander\">"
              "<Application componentType=\"FRMW\" version=\"0114\" display=\"SAS BP Expander Firmware\"/>"
              "</Device>",
              inventoryOf(exp.get()));

    auto encl = enclosure();
    // An enclosure has no element of its own. Each module gets a full Device element, with its
    // name added to both enum and display, and the elements follow each other without a separator.
    EXPECT_EQ("<Device componentID=\"11204\" enum=\"CtrlId 0 DeviceId 40 EMM-0\" display=\"Storage Enclosure "
              "EMM-0\"><Application componentType=\"FRMW\" version=\"A04\" display=\"Storage Enclosure EMM-0 "
              "Firmware\"/></Device>"
              "<Device componentID=\"11204\" enum=\"CtrlId 0 DeviceId 40 EMM-1\" display=\"Storage Enclosure "
              "EMM-1\"><Application componentType=\"FRMW\" version=\"A03\" display=\"Storage Enclosure EMM-1 "
              "Firmware\"/></Device>",
              inventoryOf(encl.get()));
}

TEST(XMLWriterInventory, AbsentModulesAndOtherDevicesWriteNothing)
{
    auto encl = enclosure();
    // An absent module is set up with an empty version and status 7 together; both the inventory
    // and the update then skip it.
    encl->setSim(0, "EMM-0", "", 7);
    encl->setSim(1, "EMM-1", "", 7);
    EXPECT_EQ("", inventoryOf(encl.get()));
    EXPECT_EQ("", updateOf(encl.get()));

    // Slot 0 stays absent here, so finding module 1 at position 0 shows that a gap is passed over
    // and does not end the walk through the slots.
    encl->setSim(1, "EMM-1", "A03", 15);
    const std::string one = inventoryOf(encl.get());
    EXPECT_EQ(0u, one.find("<Device componentID=\"11204\" enum=\"CtrlId 0 DeviceId 40 EMM-1\""));
    EXPECT_EQ(std::string::npos, one.find("EMM-0"));

    // A SIM count beyond the ten slots stops at the slots.
    doubles::Enclosure wide(0x0, 0x41, 50);
    // Slot 9 is the last of the ten, so its name in the output shows that the limit does not cut
    // off one slot too early.
    wide.setSim(9, "S9", "1", 15);
    EXPECT_NE(std::string::npos, inventoryOf(&wide).find("S9"));
}

TEST(XMLWriterUpdate, ControllerAndDriveCarryTheLibraryErrorSuffix)
{
    auto ctrl = raidController();
    ctrl->setResult(15, 0, "12.10.2-0004");
    EXPECT_EQ(CONTROLLER_TAG_ATTRS +
                  "><Application componentType=\"FRMW\" version=\"12.10.0-0025\" display=\"RAID Adapter Controller 1 "
                  "Firmware\"><Package version=\"12.10.2-0004\"/><QBStatus result=\"true\"><Message id=\"15\">" +
                  TEXT_15 + " </Message></QBStatus></Application></Device>",
              updateOf(ctrl.get()));

    // The library error is written in lower-case hex without a prefix, so 0x800F gives "RC= 800f".
    // It follows the table text after one blank.
    ctrl->setResult(3, 0x800F, "12.10.2-0004");
    EXPECT_NE(std::string::npos,
              updateOf(ctrl.get()).find("<QBStatus result=\"false\"><Message id=\"3\">The operation was not successful "
                                        "due to the failure of the firmware flash utility. RC= 800f</Message>"));

    auto drive = sasDrive();
    drive->setResult(0, 0, "ES64");
    EXPECT_EQ("<Device componentID=\"13402\" enum=\"CtrlId 2000003 DeviceId 1a\" display=\"VLD300SA657\">"
              "<Application componentType=\"FRMW\" version=\"ES62\" display=\"VLD300SA657 Firmware\">"
              "<Package version=\"ES64\"/><QBStatus result=\"true\"><Message id=\"0\">" +
                  TEXT_0 + " </Message></QBStatus></Application></Device>",
              updateOf(drive.get()));
    drive->setResult(18, 0x2, "ES64");
    EXPECT_NE(std::string::npos, updateOf(drive.get()).find("try again. RC= 2</Message>"));
}

TEST(XMLWriterUpdate, ExpanderMessageHasNoSuffix)
{
    auto exp = expander();
    // The library error 2 is set here too, yet the expander's message ends with the table text,
    // without an RC part or a trailing blank.
    exp->setResult(2, 2, "Z.ZZ");
    EXPECT_EQ("<Device componentID=\"21952\" enum=\"CtrlId 1000000 DeviceId 20\" display=\"SAS BP Expander\">"
              "<Application componentType=\"FRMW\" version=\"0114\" display=\"SAS BP Expander Firmware\">"
              "<Package version=\"Z.ZZ\"/><QBStatus result=\"false\"><Message id=\"2\">The operation failed due to "
              "an invalid image file.</Message></QBStatus></Application></Device>",
              updateOf(exp.get()));
}

TEST(XMLWriterUpdate, EnclosureModulesRebootAndAbortRules)
{
    auto encl = enclosure();
    // Reboot flag, library error and package version apply to the enclosure as a whole, while the
    // status comes from each module. Module 0 succeeds and so shows the reboot sentence and "RC=
    // 11" for 0x11. Module 1, with status 24, shows the abort text and neither of these, although
    // the same values are set.
    encl->setResult(true, 0x11, "A05");
    encl->setSim(0, "EMM-0", "A04", 0);
    encl->setSim(1, "EMM-1", "A03", 24);
    EXPECT_EQ("<Device componentID=\"11204\" enum=\"CtrlId 0 DeviceId 40 EMM-0\" display=\"Storage Enclosure "
              "EMM-0\"><Application componentType=\"FRMW\" version=\"A04\" display=\"Storage Enclosure EMM-0 "
              "Firmware\"><Package version=\"A05\"/><QBStatus result=\"true\"><Message id=\"0\">" +
                  TEXT_0 + " " + TEXT_23 +
                  " RC= 11</Message></QBStatus></Application></Device>"
                  "<Device componentID=\"11204\" enum=\"CtrlId 0 DeviceId 40 EMM-1\" display=\"Storage Enclosure "
                  "EMM-1\"><Application componentType=\"FRMW\" version=\"A03\" display=\"Storage Enclosure EMM-1 "
                  "Firmware\"><Package version=\"A05\"/><QBStatus result=\"false\"><Message id=\"24\">Device "
                  "Aborted. </Message></QBStatus></Application></Device>",
              updateOf(encl.get()));

    // Without a reboot a successful module shows the plain success text.
    encl->setResult(false, 0, "A05");
    EXPECT_NE(std::string::npos, updateOf(encl.get()).find("<Message id=\"0\">" + TEXT_0 + " </Message>"));
}

TEST(XMLWriterUpdate, ChangeLogFragmentOnlyForControllers)
{
    XMLWriter writer;
    CoutCapture out;
    auto ctrl = raidController();
    ctrl->setResult(0, 0, "12.10.2-0004");
    writer.addTWLUpdateDeviceInfo(ctrl.get());
    // The fragment gives the new version, 12.10.2-0004, as the application version instead of the
    // installed 12.10.0-0025, and carries neither a Package nor a status element.
    EXPECT_EQ(CONTROLLER_TAG_ATTRS +
                  "><Application componentType=\"FRMW\" version=\"12.10.2-0004\" display=\"RAID Adapter Controller 1 "
                  "Firmware\"></Application></Device>",
              writer.xmlStr.str());

    auto drive = sasDrive();
    writer.addTWLUpdateDeviceInfo(drive.get());
    // The stream still held the controller's fragment before this call, so an empty result shows
    // that the old content is dropped even when the device adds nothing.
    EXPECT_EQ("", writer.xmlStr.str());
    auto encl = enclosure();
    writer.addTWLUpdateDeviceInfo(encl.get());
    EXPECT_EQ("", writer.xmlStr.str());
    // The fragments are handed over through xmlStr alone; up to here nothing has gone to standard
    // output.
    EXPECT_EQ("", out.text());
}

// Inquiry text with markup characters must still give a well-formed
// document whose reader sees the original value.
TEST(XMLWriterEscaping, MarkupInValuesKeepsTheDocumentWellFormed)
{
    CoutCapture out;
    {
        XMLWriter writer;
        auto drive = sasDrive();
        drive->setIdentity("13&02", "\"<&>", "E<6>");
        auto ctrl = raidController();
        ctrl->setIdentity("A \"B\" & <C>", "1.0&2");
        writer.addXMLHeader();
        writer.addInventoryHeader();
        writer.addInventoryDeviceInfo(drive.get());
        writer.addInventoryDeviceInfo(ctrl.get());
        writer.addInventoryFooter();
    }
    const std::string doc = out.text();
    EXPECT_NE(std::string::npos, doc.find("display=\"&quot;&lt;&amp;&gt;\""));
    // Without the recover option the parser returns null for a document that is not well-formed.
    // The two quiet flags only silence its messages, and the file name is just a label, as the
    // data comes from memory.
    xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "inventory.xml", nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(nullptr, parsed);
    xmlNodePtr root = xmlDocGetRootElement(parsed);
    ASSERT_NE(nullptr, root);
    // The drive was added first, so it is the first child of the root.
    xmlNodePtr device = xmlFirstElementChild(root);
    ASSERT_NE(nullptr, device);
    // xmlGetProp returns the value with its entities resolved, as a copy that the caller frees
    // with xmlFree; freeing the document does not release it.
    xmlChar* display = xmlGetProp(device, BAD_CAST "display");
    EXPECT_EQ("\"<&>", std::string(reinterpret_cast<const char*>(display)));
    xmlFree(display);
    xmlNodePtr app = xmlFirstElementChild(device);
    xmlChar* version = xmlGetProp(app, BAD_CAST "version");
    EXPECT_EQ("E<6>", std::string(reinterpret_cast<const char*>(version)));
    xmlFree(version);
    xmlFreeDoc(parsed);
}

// Device text may hold bytes that are no XML character at all (control
// bytes, broken UTF-8); each becomes "?", well-formed UTF-8 stays as it is.
TEST(XMLWriterEscaping, BytesXmlDoesNotAllowBecomeQuestionMarks)
{
    // Each invalid byte gives its own question mark, so a three-byte surrogate becomes three. The
    // first literal is split because "\x01B" would be read as one longer hex escape. In the row
    // with a cut sequence before "<", that character must survive and be escaped, not be swallowed
    // as a missing byte.
    const struct {
        std::string value, shown;
    } rows[] = {
        {std::string("A\x01" "B\x1f" "C", 5), "A?B?C"},
        {"tab\tnew\nline\rend", "tab\tnew\nline\rend"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xfe", "??"},
        {"\xc3", "?"},                  // cut short
        {"\xc0\xaf", "??"},            // overlong
        {"\xed\xa0\x80", "???"},      // surrogate
        {"\xef\xbf\xbf", "???"},      // U+FFFF
        {"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
        {"\xe2\x82<", "??&lt;"},
        // Plain runs cut by escapes at either end, back to back, or between
        // multi-byte characters; a sequence cut short by the value's end.
        {"", ""},
        {"&", "&amp;"},
        {"<A>", "&lt;A&gt;"},
        {"\"\"&&", "&quot;&quot;&amp;&amp;"},
        {"\xc3\xa9&\xc3\xa9", "\xc3\xa9&amp;\xc3\xa9"},
        {"x\x7f\x01", "x\x7f?"},
        {"end\xe2\x82", "end??"},
        // Longer than the document's whole buffer: it grows in mid-value.
        {std::string(100000, 'w') + "&" + std::string(100000, 'z'),
         std::string(100000, 'w') + "&amp;" + std::string(100000, 'z')},
    };
    for (const auto& row : rows) {
        CoutCapture out;
        {
            XMLWriter writer;
            auto drive = sasDrive();
            drive->setIdentity("13402", row.value, "ES62");
            writer.addXMLHeader();
            writer.addInventoryHeader();
            writer.addInventoryDeviceInfo(drive.get());
            writer.addInventoryFooter();
        }
        const std::string doc = out.text();
        // The closing quote ties the match to the Device element, as the Application's display
        // goes on with " Firmware". The raw text is searched because a parser turns literal tabs
        // and line ends in attributes into blanks. Cutting to 40 characters keeps a failure on the
        // very long row readable.
        EXPECT_NE(std::string::npos, doc.find("display=\"" + row.shown + "\"")) << row.shown.substr(0, 40);
        xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "inventory.xml", nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        // A failed parse does not end the test, so the remaining rows still run; xmlFreeDoc
        // accepts the null pointer this leaves.
        EXPECT_NE(nullptr, parsed) << row.shown.substr(0, 40);
        xmlFreeDoc(parsed);
    }
}

TEST(XMLWriterOutput, FileWhenItOpensElseStandardOutput)
{
    testing_support::TempDir dir;
    {
        CoutCapture out;
        {
            XMLWriter writer;
            // The name is set before the first piece is added, and the file is read back after the
            // writer is gone, when its content is complete.
            writer.setFileName(dir.file("result.xml"));
            writer.addXMLHeader();
            writer.addInventoryHeader();
            writer.addInventoryFooter();
        }
        EXPECT_EQ("", out.text());
        EXPECT_EQ(DECL + "<KRXInventory lang=\"en\"></KRXInventory>", dir.read("result.xml"));
    }
    {
        // The old content is longer than the 15 characters written next, so a file opened without
        // truncation would keep a tail of it.
        dir.write("old.xml", "previous content that is longer than the new document");
        {
            XMLWriter writer;
            writer.setFileName(dir.file("old.xml"));
            writer.addInventoryFooter();
        }
        EXPECT_EQ("</KRXInventory>", dir.read("old.xml"));
    }
    {
        CoutCapture out;
        XMLWriter writer;
        // Opening a file does not create missing directories, so this open fails. The whole
        // document, from the declaration on, must then appear on standard output, and no file may
        // be left behind.
        writer.setFileName(dir.file("no/such/dir/result.xml"));
        writer.addXMLHeader();
        writer.addInventoryHeader();
        writer.addInventoryFooter();
        EXPECT_EQ(DECL + "<KRXInventory lang=\"en\"></KRXInventory>", out.text());
        EXPECT_FALSE(dir.exists("no/such/dir/result.xml"));
    }
}
