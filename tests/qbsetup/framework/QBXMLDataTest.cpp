/*
 * Checks how whole documents are built from values, read from text and written back. A text goes
 * through the constructor or fromXML() into devices, validations, status, system and operating
 * system values, and toXML() turns these into text again, which the tests compare literally or
 * against a slower reference that appends child by child. The randomised tests do the latter with
 * fixed seeds, for one-pass writing and for writing that gives the devices up. Order matters
 * there: the text of the kept devices has to be taken before takeXMLWithLastChild(), because that
 * call leaves the device list empty.
 */
#include "tests/qbsetup/framework/KernelFixture.h"
#include "qbsetup/framework/QBXMLData.h"
#include "qbsetup/framework/QBXMLElementWriter.h"
#include "qbsetup/framework/QBXMLObject.h"
#include "tests/qbsetup/framework/StepByStepDocument.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using testing_support::OnKernel;
using testing_support::runningSystemElement;

class NewDocument : public OnKernel {};

TEST_F(NewDocument, EachRootKindWithAndWithoutSystem)
{
    // The number becomes four upper-case hexadecimal digits, so 0x1A3 is written as 01A3. Neither
    // 0 nor -1 yields a System element, and an empty lang yields no attribute. The lang text is
    // decoded when it is taken in and escaped again when written, which is why "fr&amp;" comes out
    // unchanged instead of as "fr&amp;amp;".
    const struct {
        const char* root;
        const char* lang;
        int systemID;
        const wchar_t* startAndSystem;
    } cases[] = {
        {"KRXInventory", "en", 0, L"<KRXInventory lang=\"en\" >"},
        {"KRXValidation", "en", 1, L"<KRXValidation lang=\"en\" ><System systemID=\"0001\" ></System>"},
        {"KRXExecution", "", 0x1A3, L"<KRXExecution><System systemID=\"01A3\" ></System>"},
        {"KRXInventory", "fr&amp;", -1, L"<KRXInventory lang=\"fr&amp;\" >"},
    };
    for (const auto& c : cases) {
        // A document built from values also describes the system the test runs on, so the expected
        // text gets that part from runningSystemElement() instead of a literal.
        const QBXMLData document(c.root, c.lang, c.systemID);
        const std::wstring root = QBUString(c.root).str();
        EXPECT_EQ(std::wstring(c.startAndSystem) + runningSystemElement() + L"</" + root + L">",
                  document.toXML().str())
            << c.root << " " << c.systemID;
    }
    // The identifier is held as "0000" even though the first case above shows that 0 is not
    // written. A caller can therefore not tell from an empty getSystemID() that the System element
    // will be left out.
    EXPECT_STREQ(L"0000", QBXMLData("KRXInventory", "en", 0).getSystemID().c_str());
    EXPECT_STREQ(L"fr&", QBXMLData("KRXInventory", "fr&amp;", 0).getLang().c_str());
}

TEST_F(NewDocument, ChildrenInTheirOrderAndModelEscaped)
{
    // The status is set first and the validation last, yet the text has its own fixed order:
    // system, operating system, devices, validations, status. Readers of the text depend on that
    // order and not on the order of the calls.
    QBXMLData document("KRXValidation", "en", 0x10);
    // The entity already in the model is not escaped a second time, while the bare angle brackets
    // are: "R&amp;D <2>" is written as "R&amp;D &lt;2&gt;".
    document.setSystemModel(QBUString(L"R&amp;D <2>"));
    document.getStatus().setResult(QBUString(L"true"));
    QBXMLDevice device("d", "c");
    document.addDevice(device);
    QBXMLValidation validation;
    validation.setType("info");
    document.addValidation(validation);
    EXPECT_EQ(std::wstring(L"<KRXValidation lang=\"en\" ><System systemID=\"0010\"  systemModel=\"R&amp;D &lt;2&gt;\" >"
                           L"</System>") +
                  runningSystemElement() +
                  L"<Device componentID=\"c\"  display=\"d\" ></Device><Validation type=\"info\" ></Validation>"
                  L"<QBStatus result=\"true\" ></QBStatus></KRXValidation>",
              document.toXML().str());

    // Cleared operating system values drop their element. "zz" is no hexadecimal number, so the
    // whole System element goes, and the model that is still held goes with it. The root name is
    // used for both the start and the end tag, so one call renames the document.
    document.getOSInfo().clear();
    document.setSystemID(QBUString(L"zz"));
    document.setRootName(QBUString(L"KRXExecution"));
    EXPECT_EQ(L"<KRXExecution lang=\"en\" ><Device componentID=\"c\"  display=\"d\" ></Device>"
              L"<Validation type=\"info\" ></Validation><QBStatus result=\"true\" ></QBStatus></KRXExecution>",
              document.toXML().str());
}

class ReadDocument : public OnKernel {};

// A document whose root is itself a Device holds that device as a child,
// so the root's end tag stands inside a child: the text is then built as
// one appendChild per child builds it, and that loses the outer end tag,
// since each insertion takes the first end tag of the name.
TEST_F(ReadDocument, RootNamedLikeAChild)
{
    // The document's status is appended after the device, and the first </Device> it meets is the
    // inner one. That is why the device shows two QBStatus elements below and why a single
    // </Device> closes the text. The one-pass writer has to reproduce this exactly.
    const QBXMLData document(QBUString(L"<Device display=\"d\"><QBStatus result=\"1\"/></Device>"));
    ASSERT_EQ(1u, document.getDevices().size());
    const QBUString written = document.toXML();
    EXPECT_EQ(testing_support::stepByStepText(document).str(), written.str());
    EXPECT_EQ(std::wstring(L"<Device>") + runningSystemElement() +
                  L"<Device display=\"d\" ><QBStatus result=\"1\" ></QBStatus><QBStatus result=\"1\" ></QBStatus>"
                  L"</Device>",
              written.str());
}

TEST_F(ReadDocument, DocumentLevelStatusWinsOverDeviceStatuses)
{
    // Both statuses sit inside an Application, one level below the device. They still count as the
    // status of the device around them, which is how the second device comes to report "two".
    const std::wstring devices =
        L"<Device display=\"a\"><Application version=\"1\"><QBStatus result=\"one\"/></Application></Device>"
        L"<Device display=\"b\"><Application version=\"2\"><QBStatus result=\"two\"/></Application></Device>";
    const QBXMLData withOwn(QBUString(L"<KRXExecution>" + devices + L"<QBStatus result=\"true\"/></KRXExecution>"));
    EXPECT_STREQ(L"true", withOwn.getStatus().getResult().c_str());
    ASSERT_EQ(2u, withOwn.getDevices().size());
    EXPECT_STREQ(L"two", withOwn.getDevices()[1].getStatus().getResult().c_str());

    // With no status of its own, the document takes the last one found inside its devices: of
    // "one" and "two" it reports "two".
    const QBXMLData without(QBUString(L"<KRXExecution>" + devices + L"</KRXExecution>"));
    EXPECT_STREQ(L"two", without.getStatus().getResult().c_str());
    EXPECT_STREQ(L"KRXExecution", without.getRootName().c_str());
}

TEST_F(ReadDocument, ValidationsOnlyWithoutDevices)
{
    // The same finding is placed at root level and inside a device. As soon as the document has a
    // device, the root-level one is not taken over, so its message must not show up a second time.
    const std::wstring validation = L"<Validation type=\"hard\" result=\"false\"><Message>m</Message></Validation>";
    const QBXMLData withDevices(
        QBUString(L"<KRXValidation><Device display=\"d\">" + validation + L"</Device>" + validation +
                  L"</KRXValidation>"));
    EXPECT_TRUE(withDevices.getValidations().empty());
    ASSERT_EQ(1u, withDevices.getDevices().size());
    EXPECT_EQ(1u, withDevices.getDevices()[0].getValidations().size());
    // The text starts with a line break and each message is followed by one. A single "m" proves
    // that the root-level finding was left out; the document without devices below gives two.
    EXPECT_STREQ(L"\nm\n", withDevices.getMessages().c_str());

    const QBXMLData withoutDevices(QBUString(L"<KRXValidation>" + validation + validation + L"</KRXValidation>"));
    EXPECT_EQ(2u, withoutDevices.getValidations().size());
    EXPECT_STREQ(L"\nm\nm\n", withoutDevices.getMessages().c_str());
}

TEST_F(ReadDocument, ReadingAgainAppendsBehindHeldDevicesAndValidations)
{
    QBXMLData devices(QBUString(L"<KRXInventory><Device display=\"a\"/></KRXInventory>"));
    // Reading does not clear the lists first. Code that wants only the new content needs a fresh
    // object, or it gets the devices of both texts, the older ones in front.
    devices.fromXML(QBUString(L"<KRXInventory><Device display=\"b\"/></KRXInventory>"));
    ASSERT_EQ(2u, devices.getDevices().size());
    EXPECT_STREQ(L"a", devices.getDevices()[0].getDisplay().c_str());
    EXPECT_STREQ(L"b", devices.getDevices()[1].getDisplay().c_str());

    QBXMLData validations(QBUString(L"<KRXValidation><Validation type=\"soft\"/></KRXValidation>"));
    validations.fromXML(QBUString(L"<KRXValidation><Validation type=\"info\"/></KRXValidation>"));
    ASSERT_EQ(2u, validations.getValidations().size());
    EXPECT_STREQ(L"soft", validations.getValidations()[0].getType().c_str());
    EXPECT_STREQ(L"info", validations.getValidations()[1].getType().c_str());
}

TEST_F(ReadDocument, LaterOperatingSystemIsUsed)
{
    // The second element replaces the values of the first instead of adding to them. The version
    // always has three parts, so "5.1" with nothing further is given as "5.1.0".
    const QBXMLData two(QBUString(L"<KRXInventory><OperatingSystem osVendor=\"V1\" majorVersion=\"1.0\"/>"
                                  L"<OperatingSystem osVendor=\"V2\" majorVersion=\"5.1\" display=\"D\"/></KRXInventory>"));
    EXPECT_STREQ(L"V2", two.getOSInfo().getVendor().c_str());
    EXPECT_STREQ(L"D", two.getOSInfo().getDisplay().c_str());
    EXPECT_STREQ("5.1.0", two.getOSInfo().getVersion().c_str());

    // Without an operating system element the getters still return usable values: "na" for the
    // architecture and zeros for the version, not empty texts.
    const QBXMLData none(QBUString(L"<KRXInventory/>"));
    EXPECT_STREQ(L"na", none.getOSInfo().getArchitecture().c_str());
    EXPECT_STREQ("0.0.0", none.getOSInfo().getVersion().c_str());
}

TEST_F(ReadDocument, SystemAndLangAsTheyStand)
{
    // The three values are treated differently. The lang is decoded, the model keeps its entity as
    // it stood in the text, and the identifier is not padded, so "0A" stays two digits long. The
    // XML declaration in front is passed over when the root is looked for.
    const QBXMLData document(QBUString(L"<?xml version=\"1.0\"?><KRXInventory lang=\"x&amp;y\">"
                                       L"<System systemID=\"0A\" systemModel=\"R&amp;D\"/></KRXInventory>"));
    EXPECT_STREQ(L"x&y", document.getLang().c_str());
    EXPECT_STREQ(L"0A", document.getSystemID().c_str());
    EXPECT_STREQ(L"R&amp;D", document.getSystemModel().c_str());
    // The copy has to carry along the values kept in their raw form too; comparing the written
    // texts covers them all at once.
    const QBXMLData copy(document);
    EXPECT_EQ(document.toXML().str(), copy.toXML().str());
}

// Texts that are no proper document give empty values, never a crash.
TEST_F(ReadDocument, BadInputGivesEmptyDocuments)
{
    // The texts break off at different depths: before a tag name, within an attribute value,
    // within a child's start tag. Others are complete but have an empty status, a device inside a
    // device, or only an end tag.
    const wchar_t* texts[] = {
        L"",
        L"no tags at all",
        L"<",
        L"<KRXInventory",
        L"<KRXInventory lang=\"en",
        L"<KRXInventory><Device display=\"d\"",
        L"<KRXInventory><System systemID=></System><Device vendorID=\"12",
        L"<KRXInventory><QBStatus></QBStatus></KRXInventory>",
        L"<KRXInventory><Device><Device></Device></KRXInventory>",
        L"<?xml?>",
        L"</KRXInventory>",
        L"<KRXExecution><Device vendorID=\"abc\" bus=\"text\"><Application/><QBStatus result=\"1\"",
    };
    for (const wchar_t* text : texts) {
        // The braces are needed: with parentheses this line would declare a function taking a
        // QBUString named text.
        QBXMLData document{QBUString(text)};
        const QBUString written = document.toXML();
        // Whatever was read is written as one element of the root name read.
        const std::wstring root = document.getRootName().str();
        // The text must begin with the start tag. For an input without any tag the root name is
        // empty, and the check then looks for a plain "<".
        EXPECT_EQ(0u, written.str().find(L"<" + root)) << QBString::fromWide(text);
        // An end tag is three characters longer than its name, so it must start that far before
        // the end: 15 characters for the 12 letters of KRXInventory. This shows that nothing
        // follows it.
        EXPECT_EQ(written.length() - root.size() - 3, written.str().rfind(L"</" + root + L">"));
        // Reading the written text must reach a fixed point: whatever was lost from the broken
        // input is lost in the first pass, and a second pass changes nothing more.
        QBXMLData again(written);
        EXPECT_EQ(written.str(), again.toXML().str()) << QBString::fromWide(text);
    }
    EXPECT_TRUE(QBXMLData(QBUString(L"plain")).getRootName().empty());
    EXPECT_TRUE(QBXMLData(QBUString(L"<KRXInventory><QBStatus/></KRXInventory>")).getStatus().getResult().empty());
}

TEST_F(ReadDocument, UTF16FilesThroughTheEngine)
{
    testing_support::TempDir dir;
    const std::wstring text = L"<KRXInventory lang=\"en\"><Device componentID=\"c\"/></KRXInventory>";
    QBXMLObject little;
    // The engine does the decoding while loading, so the document gets ordinary wide text from
    // getText() and needs no knowledge of the file's encoding.
    little.load(QBString(dir.write("le.xml", testing_support::utf16le(text)).c_str()));
    const QBXMLData fromLittle(little.getText());
    EXPECT_STREQ(L"KRXInventory", fromLittle.getRootName().c_str());
    EXPECT_EQ(1u, fromLittle.getDevices().size());

    // A big-endian file is read as narrow text, which ends at its first
    // zero byte: nothing of the document is left.
    std::string big = "\xFE\xFF";
    // The text is plain ASCII, so the high byte of each character is zero and comes first. The
    // first zero therefore stands directly behind the two leading bytes, before even the opening
    // "<".
    for (wchar_t c : text) {
        big += '\0';
        big += static_cast<char>(c);
    }
    QBXMLObject bigEndian;
    bigEndian.load(QBString(dir.write("be.xml", big).c_str()));
    const QBXMLData fromBig(bigEndian.getText());
    EXPECT_TRUE(fromBig.getRootName().empty());
    EXPECT_TRUE(fromBig.getDevices().empty());

    // UTF-16 bytes taken as characters one by one: zero characters between
    // the letters, so no tag has a name that matches.
    std::wstring bytes;
    // Going through unsigned char keeps each byte in the range 0 to 255; a plain char can be
    // negative and would turn into a different wide character.
    for (char c : testing_support::utf16le(text, false))
        bytes += static_cast<wchar_t>(static_cast<unsigned char>(c));
    const QBXMLData fromBytes{QBUString(bytes)};
    EXPECT_TRUE(fromBytes.getDevices().empty());
}

TEST_F(ReadDocument, RemoveDeviceIgnoresBadIndexes)
{
    QBXMLData document(QBUString(L"<KRXInventory><Device display=\"a\"/><Device display=\"b\"/></KRXInventory>"));
    // With two devices held, 2 is the first index past the end. Such indexes must leave the list
    // untouched, so callers need no range check of their own.
    for (int index : {-1, 2, 1000})
        document.removeDevice(index);
    ASSERT_EQ(2u, document.getDevices().size());
    // The devices behind the removed one move up, so an index remembered from before the call now
    // means a different device.
    document.removeDevice(0);
    ASSERT_EQ(1u, document.getDevices().size());
    EXPECT_STREQ(L"b", document.getDevices()[0].getDisplay().c_str());
}

// Documents read from random texts and written again: every element is
// written in one pass into one buffer, which must give what the element
// rules' steps give (one buildElement and one appendChild per child for
// every element), also for roots named like a child or no plain name at
// all. A last child added while writing is one more appendChild.
class WriteDocument : public OnKernel {};

TEST_F(WriteDocument, OnePassAsTheStepsForRandomDocuments)
{
    // The roots include a name that is also a child's name, an empty name, and names containing a
    // space or "<", because appending searches for the end tag by name and these are the names
    // that make the search go astray.
    const std::vector<std::wstring> roots = {L"<KRXInventory lang=\"en\">", L"<Device>", L"<R R>", L"<>",
                                             L"<Validation type=\"t\">", L"<a<b>", L"<QBStatus result=\"r\">"};
    // Start and end tags are separate pieces and are drawn independently, so most texts are
    // unbalanced. Entities in attributes and messages check that decoding and escaping agree
    // between the two ways of writing.
    const std::vector<std::wstring> pieces = {
        L"<Device display=\"d &amp; &lt;e&gt;\" vendorID=\"1A2B\" deviceID=\"0079\" subVendorID=\"1\" "
        L"subDeviceID=\"2\" bus=\"3\" enum=\"x\">",
        L"<Device componentID=\"\"/>", L"</Device>", L"<Application componentType=\"FRMW\" version=\"1&quot;\">",
        L"<Package version=\"2\"/>", L"</Application>", L"<Validation type=\"hard\" result=\"false\">",
        L"<Message>a &lt; b</Message>", L"<Message><x/></Message>", L"</Validation>",
        L"<QBStatus result=\"true\" reboot=\"r\" extMessage=\"e&apos;\">", L"</QBStatus>",
        L"<System systemID=\"1F3\" systemModel=\"M &amp;\"/>", L"<OperatingSystem/>", L"</KRXInventory>",
        L"</R>", L"</>", L"text", L"</a<b>"};
    const std::vector<std::wstring> lastChildren = {L"<TargetCompareState>1</TargetCompareState>", L"", L"</Device>",
                                                    L"</R>", L"<KRXInventory/>"};
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(31u);
    for (int round = 0; round < 600; ++round) {
        std::wstring text = roots[random() % roots.size()];
        // The count is drawn once, before the loop, and gives 0 to 11 pieces; 0 leaves a root
        // without children or an end tag.
        for (std::size_t i = random() % 12; i > 0; --i)
            text += pieces[random() % pieces.size()];
        QBXMLData document{QBUString(text)};
        // Every third document also gets a device made from values, since one read from text
        // cannot cover that path. Its name holds brackets, quotes and an ampersand, and its
        // message holds "</Device>", which must be written escaped so that it cannot pass for an
        // end tag.
        if (round % 3 == 0) {
            QBXMLDevice made("made <1> & \"2\"", 0x10, 0x20, 0x30, 0x40, 1, 2, 3);
            made.addApplication(QBXMLApplication(QBUString(L"app &"), "FRMW", "s1", "1.0"));
            QBXMLValidation finding;
            finding.setType("soft");
            finding.addMessage(QBUString(L"x &amp; y </Device>"));
            made.addValidation(finding);
            document.addDevice(made);
        }
        const std::string shown = QBString::fromWide(text.c_str()).str();
        const QBUString written = document.toXML();
        // This is the central comparison, and ASSERT ends the test at the first round that
        // differs, with the input text shown.
        ASSERT_EQ(testing_support::stepByStepText(document).str(), written.str()) << shown;
        for (const QBXMLDevice& device : document.getDevices())
            ASSERT_EQ(testing_support::DeviceSteps(device).text().str(), device.toXML().str()) << shown;
        // Binding the temporary to a const reference keeps it alive to the end of the round, so it
        // can be used in both comparisons below.
        const QBUString& child = QBUString(lastChildren[random() % lastChildren.size()]);
        // The expected text is made by appending to the finished document. The last child may be
        // empty or an end tag itself, and must land in the same place when it is added during
        // writing.
        ASSERT_EQ(QBXMLObject::appendChild(written, document.getRootName(), child).str(),
                  document.toXMLWithLastChild(child).str())
            << shown;
        // Letting the devices go while writing changes nothing written.
        QBXMLData taken = document;
        ASSERT_EQ(document.toXMLWithLastChild(child).str(), taken.takeXMLWithLastChild(child).str()) << shown;
        ASSERT_TRUE(taken.getDevices().empty()) << shown;
    }
}

// A run's document of thousands of devices, with document-level findings
// written after them: letting each device go once written, and handing
// their pages back now and then, leaves the text as the kept devices give
// it.
TEST_F(WriteDocument, DevicesLetGoWhileWrittenForAManyDeviceDocument)
{
    QBXMLData document(QBString("KRXValidation"), QBString("en"), 0x1F3);
    // Each device carries its number in its name, its device ID and its application version, so a
    // device that was lost, repeated or written out of order would change the text.
    for (int i = 0; i < 2500; ++i) {
        QBXMLDevice device(("device " + std::to_string(i)).c_str(), 0x10, 0x20, i, 0x40, 1, 2, 3);
        device.addApplication(QBXMLApplication(QBUString(L"firmware"), "FRMW", "s1", std::to_string(i).c_str()));
        // The device is built anew in each pass and not used after this call, so its content can
        // be moved instead of copied.
        document.addDevice(std::move(device));
    }
    QBXMLValidation finding;
    finding.setType("hard");
    finding.addMessage(QBUString(L"after the devices"));
    // Validations are written behind the devices, so this finding is reached only after the
    // devices have been let go and must still be intact.
    document.addValidation(finding);
    const QBUString child(L"<TargetCompareState>2</TargetCompareState>");
    // The comparison text has to be made first, while the devices are still there.
    const QBUString kept = document.toXMLWithLastChild(child);
    EXPECT_EQ(kept.str(), document.takeXMLWithLastChild(child).str());
    EXPECT_TRUE(document.getDevices().empty());
    // Only the devices are given up by taking; the document-level finding stays in the document.
    EXPECT_EQ(1u, document.getValidations().size());
}

// The element classes write their children in one pass into one buffer;
// that must give exactly what one engine appendChild per child gives, also
// for children that hold the parent's end tag or look like it, and for
// names that are no plain tag names.
TEST(AppendChildren, SameAsOneAppendChildPerChild)
{
    // Some pieces are halves of a tag: "</" and "R>" form an end tag when they meet, either within
    // one child or where two children touch. The writer has to notice the second case as well,
    // although neither child contains the end tag.
    const std::wstring pieces[] = {L"<C/>", L"</R>", L"<R>", L"x", L"</", L"R>", L"", L"<R a=\"1\"/>", L"&lt;",
                                   L"<Device></Device>", L"/>", L">", L"</R"};
    // The values hold "/", "/>" and a whole end tag, so the search for the end of the start tag or
    // for the end tag may meet them inside an attribute.
    const char* const values[] = {"1", "", "/", "a/>b", "</R>"};
    // The plain name is listed three times among nine, so about a third of the rounds use it and
    // the rest use odd ones.
    const std::wstring names[] = {L"R", L"R", L"R", L"", L"?R", L"R>", L"R R", L"R/", L"<R"};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        const std::wstring name = names[random() % (sizeof names / sizeof *names)];
        std::vector<QBXMLAttribute> attributes;
        // Draws none to two attributes, counting down, so with two of them "b" comes before "a".
        for (int i = static_cast<int>(random() % 3); i > 0; --i)
            attributes.push_back(QBXMLAttribute(i == 1 ? "a" : "b", values[random() % 5]));
        std::vector<std::wstring> children;
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) {
            std::wstring child;
            // A child consists of up to two pieces; with none it is empty, and appending it must
            // add nothing of its own.
            const int parts = static_cast<int>(random() % 3);
            for (int p = 0; p < parts; ++p)
                child += pieces[random() % (sizeof pieces / sizeof *pieces)];
            children.push_back(child);
        }
        // The reference builds the empty element first and then inserts one child at a time,
        // searching the whole text again each time.
        QBUString expected = QBXMLObject::buildElement(QBUString(name), attributes, QBUString());
        for (const std::wstring& child : children)
            expected = QBXMLObject::appendChild(expected, QBUString(name), QBUString(child));

        // Written behind text already in the buffer, which stays.
        std::wstring out = L"<R>before";
        // The writer works directly on the caller's buffer. Attributes have to be given before the
        // first child, because they belong to the start tag, and finish() has to come before the
        // buffer is compared.
        QBXMLElementWriter element(out, name);
        for (const QBXMLAttribute& attribute : attributes)
            element.attribute(attribute);
        for (const std::wstring& child : children)
            element.child(child);
        element.finish();
        // The leading text holds a start tag of the same name, so a writer that searched from the
        // beginning of the buffer instead of from its own element would be caught here.
        EXPECT_EQ(L"<R>before" + expected.str(), out)
            << " name " << QBString::fromWide(name.c_str()) << " round " << round;
    }
}

}  // namespace
