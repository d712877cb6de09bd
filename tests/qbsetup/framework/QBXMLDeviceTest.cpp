/*
 * Checks devices, their applications and the result elements, status and validation, one by one:
 * construction from values, reading, writing, copying and the verdict of a device. Reading
 * replaces attributes, so one missing from the text becomes empty, but it appends to lists and
 * leaves a missing status or package as it was. Copy construction and assignment differ on purpose
 * in these tests: a copy takes the reboot value along, while an assigned object keeps its own. A
 * device combines its status with its validations to give one verdict and one message text.
 */
#include "qbsetup/framework/QBXMLApplication.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLResult.h"

#include <gtest/gtest.h>

namespace {

// Sets only the type and the result. Reboot, extended message and messages stay empty, so a test
// that finds them filled knows it was by its own doing.
QBXMLValidation validation(const char* type, const wchar_t* result = L"true")
{
    QBXMLValidation v;
    v.setType(type);
    v.setResult(QBUString(result));
    return v;
}

TEST(DeviceValues, ConstructorFromNumbers)
{
    // The arguments do not follow the order of the written attributes: the subsystem vendor comes
    // before the device ID, so 0x1028 is the former and 0x0079 the latter. Swapping them would
    // compile without complaint.
    QBXMLDevice device("Array <1>", 0x1A2B, 0x1028, 0x0079, -1, 3, 0, -1);
    EXPECT_EQ(0x1A2B, device.getVendorID());
    EXPECT_EQ(0x1028, device.getSubVendorID());
    EXPECT_EQ(0x79, device.getDeviceID());
    EXPECT_EQ(-1, device.getSubDeviceID());
    EXPECT_EQ(3, device.getBus());
    EXPECT_EQ(0, device.getDevice());
    EXPECT_EQ(-1, device.getFunction());
    // The name is held as given and escaped only when written, as the text below shows.
    EXPECT_STREQ(L"Array <1>", device.getDisplay().c_str());
    // The subsystem identifier of eight F digits is no number, so no PCI
    // identifier is written at all.
    EXPECT_EQ(L"<Device display=\"Array &lt;1&gt;\" ></Device>", device.toXML().str());
}

TEST(DeviceValues, ConstructorFromNumbersWritesTheLocation)
{
    // Identifiers are written in hexadecimal but the location in decimal, both padded to four
    // digits: device number 10 becomes "0010", not "000A". The order in the text is vendor,
    // device, then the two subsystem identifiers.
    QBXMLDevice device("d", 0x1A2B, 0x1028, 0x0079, 0x1F01, 3, 10, 1);
    EXPECT_EQ(L"<Device vendorID=\"1A2B\"  deviceID=\"0079\"  subDeviceID=\"1F01\"  subVendorID=\"1028\"  "
              L"bus=\"0003\"  device=\"0010\"  function=\"0001\"  display=\"d\" ></Device>",
              device.toXML().str());
}

TEST(DeviceValues, ConstructorFromDisplayAndComponent)
{
    // Values that were not given leave no attribute behind, and the numeric getters report them as
    // -1, so -1 means "not there" to a caller.
    QBXMLDevice device("Backplane", "c-17");
    EXPECT_EQ(L"<Device componentID=\"c-17\"  display=\"Backplane\" ></Device>", device.toXML().str());
    EXPECT_EQ(-1, device.getVendorID());
    EXPECT_EQ(-1, device.getDeviceID());
    EXPECT_EQ(-1, device.getSubVendorID());
    EXPECT_EQ(-1, device.getSubDeviceID());
    EXPECT_EQ(-1, device.getBus());
    EXPECT_EQ(-1, device.getDevice());
    EXPECT_EQ(-1, device.getFunction());
    EXPECT_STREQ(L"c-17", device.getComponentID().c_str());
}

TEST(DeviceValues, NumericGettersOfReadTexts)
{
    // Identifiers are read as hexadecimal, with or without "0x", and the bus as decimal. The bus
    // skips leading blanks and stops at the first other character, so " 12abc" gives 12. Text
    // without digits gives -1. Too large values differ: "FFFFFFFF" and nine digits give -1 for the
    // vendor, while the bus stops at the largest int.
    const struct {
        const wchar_t* text;
        int vendor;
        int bus;
    } cases[] = {
        {L"<Device vendorID=\"0x1f\" bus=\" 12abc\"/>", 0x1F, 12},
        {L"<Device vendorID=\"zz\" bus=\"-3\"/>", -1, -3},
        {L"<Device vendorID=\"FFFFFFFF\" bus=\"\"/>", -1, -1},
        {L"<Device vendorID=\"123456789\" bus=\"99999999999\"/>", -1, 2147483647},
        {L"<Device/>", -1, -1},
    };
    for (const auto& c : cases) {
        const QBXMLDevice device{QBUString(c.text)};
        EXPECT_EQ(c.vendor, device.getVendorID()) << QBString::fromWide(c.text);
        EXPECT_EQ(c.bus, device.getBus()) << QBString::fromWide(c.text);
    }
}

TEST(DeviceReading, ListsAreAppendedAndAttributesReplaced)
{
    // The device is filled beforehand, so that what reading replaces can be told from what it
    // keeps.
    QBXMLDevice device("old", "c-1");
    device.addValidation(validation("info"));
    device.addApplication(QBXMLApplication(QBUString(L"held"), "FRMW", "", "0"));
    device.fromXML(QBUString(L"<Device display=\"new\"><Validation type=\"soft\"/><Application version=\"1\"/>"
                             L"<Application version=\"2\"/></Device>"));
    EXPECT_STREQ(L"new", device.getDisplay().c_str());
    // The text has no componentID, so the old "c-1" is gone; it is not kept as a default.
    EXPECT_TRUE(device.getComponentID().empty());
    EXPECT_EQ(-1, device.getVendorID());
    // The held entries stay in front and the ones read follow in the order of the text. Reading
    // the same text twice would therefore double them.
    ASSERT_EQ(2u, device.getValidations().size());
    EXPECT_STREQ(L"info", device.getValidations()[0].getType().c_str());
    EXPECT_STREQ(L"soft", device.getValidations()[1].getType().c_str());
    ASSERT_EQ(3u, device.getApplications().size());
    EXPECT_STREQ(L"held", device.getApplications()[0].getDisplay().c_str());
    EXPECT_STREQ(L"1", device.getApplications()[1].getVersion().c_str());
    EXPECT_STREQ(L"2", device.getApplications()[2].getVersion().c_str());
}

TEST(DeviceReading, WithoutStatusTheStatusStays)
{
    // Status is a child element, not an attribute, and here a missing child means no change. A
    // device that is read again can thus still report an earlier result.
    QBXMLDevice device;
    device.getStatus().setResult(QBUString(L"true"));
    device.fromXML(QBUString(L"<Device/>"));
    EXPECT_STREQ(L"true", device.getStatus().getResult().c_str());
}

struct VerdictCase {
    const char* name;
    const wchar_t* status;
    // The types are added to the device in this order, which matters to the verdict.
    std::vector<const char*> types;
    const wchar_t* verdict;
};

TEST(DeviceVerdict, Table)
{
    // A status that is neither empty nor "true" in some spelling gives "hard", whatever the
    // validations say. Otherwise the validations decide: a later "info" replaces "soft" but not
    // "hard". Without validations the status text itself is returned, so the verdict can be "True"
    // or empty instead of a type.
    const VerdictCase cases[] = {
        {"status TRUE, soft then info", L"TRUE", {"soft", "info"}, L"info"},
        {"status false", L"false", {"soft", "info"}, L"hard"},
        {"status false without validations", L"false", {}, L"hard"},
        {"status word", L"maybe", {}, L"hard"},
        {"hard then info", L"true", {"hard", "info"}, L"hard"},
        {"empty status, no validations", L"", {}, L""},
        {"empty status, one validation", L"", {"qualification"}, L"qualification"},
        {"status True, no validations", L"True", {}, L"True"},
        // Types compare case-sensitively: HARD is not hard.
        {"upper-case HARD", L"true", {"HARD"}, L"HARD"},
    };
    for (const VerdictCase& c : cases) {
        QBXMLDevice device;
        device.getStatus().setResult(QBUString(c.status));
        for (const char* type : c.types)
            device.addValidation(validation(type));
        EXPECT_STREQ(c.verdict, device.getValidationType().c_str()) << c.name;
    }
}

TEST(DeviceVerdict, StatusResultVerdictComparesWithoutCase)
{
    QBXMLDevice device;
    device.getStatus().setResult(QBUString(L"TRUE"));
    // The returned text brings its way of comparing with it. Taken from the status, "TRUE" equals
    // "true"; taken from a validation, as below, "Info" does not equal "info". Code that compares
    // verdicts has to allow for both.
    EXPECT_TRUE(device.getValidationType() == QBUString(L"true"));
    device.addValidation(validation("Info"));
    EXPECT_FALSE(device.getValidationType() == QBUString(L"info"));
}

TEST(DeviceMessages, StatusThenValidations)
{
    QBXMLDevice device;
    device.getStatus().addMessage(QBUString(L"s1"));
    QBXMLValidation first = validation("soft");
    first.addMessage(QBUString(L"v1"));
    first.addMessage(QBUString(L"v2"));
    QBXMLValidation second = validation("info");
    second.addMessage(QBUString(L"v3"));
    device.addValidation(first);
    device.addValidation(second);
    // The text is the status messages, one line break as a separator, then the messages of the
    // validations in their order. The separator is there even when there are no messages, so an
    // empty device gives "\n" and not an empty text.
    EXPECT_STREQ(L"s1\n\nv1\nv2\nv3\n", device.getMessages().c_str());
    const std::vector<QBUString> list = device.getMessageList();
    // The list has no entry for the separator: one status message and three from the validations
    // make four.
    ASSERT_EQ(4u, list.size());
    EXPECT_STREQ(L"s1", list[0].c_str());
    EXPECT_STREQ(L"v3", list[3].c_str());
    EXPECT_STREQ(L"\n", QBXMLDevice().getMessages().c_str());
}

TEST(DeviceLists, RemoveShiftsByAssignmentAndIgnoresBadIndexes)
{
    QBXMLDevice device;
    for (const char* type : {"a", "b", "c"})
        device.addValidation(validation(type));
    // Marks the first position in the list. Removal assigns "b" onto it and "c" onto the next,
    // then drops the last, so a value that assignment skips stays with the position and ends up on
    // "b".
    device.getValidations()[0].setReboot(QBUString(L"kept"));
    for (int index : {-1, 3, 100})
        device.removeValidation(index);
    ASSERT_EQ(3u, device.getValidations().size());

    device.removeValidation(0);
    ASSERT_EQ(2u, device.getValidations().size());
    EXPECT_STREQ(L"b", device.getValidations()[0].getType().c_str());
    EXPECT_STREQ(L"c", device.getValidations()[1].getType().c_str());
    // Assignment of a validation leaves the target's reboot value.
    EXPECT_STREQ(L"kept", device.getValidations()[0].getReboot().c_str());

    device.addApplication(QBXMLApplication(QBUString(L"x"), "FRMW", "1", "1.0"));
    // With one application held, index 1 is already past the end.
    device.removeApplication(1);
    EXPECT_EQ(1u, device.getApplications().size());
    device.removeApplication(0);
    EXPECT_TRUE(device.getApplications().empty());
    // Removing from an empty list must do nothing as well.
    device.removeApplication(0);
}

TEST(DeviceCopy, CopyKeepsTheStatusAssignmentKeepsTheTargetsReboot)
{
    QBXMLDevice source(QBUString(L"<Device display=\"s\"><QBStatus result=\"1\" reboot=\"true\"/></Device>"));
    const QBXMLDevice copy(source);
    EXPECT_STREQ(L"", copy.getStatus().getReboot().c_str());  // reboot is not read from a device's status

    // Reading did not bring the value in, so it is set by hand; otherwise the copy below could not
    // show whether it is carried along.
    source.getStatus().setReboot(QBUString(L"true"));
    const QBXMLDevice copied(source);
    EXPECT_STREQ(L"true", copied.getStatus().getReboot().c_str());
    // Declared first and assigned on its own line, because "QBXMLDevice assigned = source" would
    // call the copy constructor and not the assignment.
    QBXMLDevice assigned;
    assigned = source;
    EXPECT_STREQ(L"", assigned.getStatus().getReboot().c_str());
    EXPECT_STREQ(L"1", assigned.getStatus().getResult().c_str());
    EXPECT_STREQ(L"s", assigned.getDisplay().c_str());
}

TEST(ResultElements, MessagesAndValues)
{
    QBXMLStatus status;
    // Messages are decoded when added and escaped again when written, so "a &amp; b" is held as "a
    // & b" and its entity is not doubled in the text.
    status.addMessage(QBUString(L"a &amp; b"));
    status.addMessage(QBUString(L"x < y"));
    EXPECT_STREQ(L"a & b", status.getMessage(0).c_str());
    // An index past the last message gives an empty text, so it cannot be told from an empty
    // message; the count can tell them apart.
    EXPECT_STREQ(L"", status.getMessage(2).c_str());
    EXPECT_EQ(2u, status.getMessageCount());
    EXPECT_STREQ(L"a & b\nx < y\n", status.getMessages().c_str());
    // A status without a result writes nothing at all, not even the two messages it holds. They
    // appear once a result is set.
    EXPECT_TRUE(status.toXML().empty());
    status.setResult(QBUString(L"0"));
    EXPECT_EQ(L"<QBStatus result=\"0\" ><Message>a &amp; b</Message><Message>x &lt; y</Message></QBStatus>",
              status.toXML().str());

    QBXMLValidation v = validation("hard", L"false");
    v.addMessage(QBUString(L"x"));
    EXPECT_EQ(L"<Validation type=\"hard\"  result=\"false\" ><Message>x</Message></Validation>", v.toXML().str());
}

TEST(ResultElements, AssignmentKeepsTargetsRebootAndExtMessage)
{
    // Read on its own, a status does take the reboot attribute, unlike a status inside a device's
    // text.
    QBXMLStatus read(QBUString(L"<QBStatus result=\"1\"  reboot=\"true\" extMessage=\"e\"></QBStatus>"));
    EXPECT_STREQ(L"true", read.getReboot().c_str());
    QBXMLStatus fresh;
    fresh = read;
    EXPECT_STREQ(L"1", fresh.getResult().c_str());
    EXPECT_STREQ(L"", fresh.getReboot().c_str());
    // The status takes over the extended message on assignment and leaves out only the reboot
    // value.
    EXPECT_STREQ(L"e", fresh.getExtMessage().c_str());

    QBXMLValidation source = validation("soft");
    source.setReboot(QBUString(L"r"));
    source.setExtMessage(QBUString(L"e"));
    source.addMessage(QBUString(L"m"));
    QBXMLValidation target;
    target.setExtMessage(QBUString(L"mine"));
    target = source;
    EXPECT_STREQ(L"soft", target.getType().c_str());
    // A validation leaves out both values: the target keeps its "mine", and its reboot value stays
    // empty. The copy constructor below takes the reboot value along.
    EXPECT_STREQ(L"mine", target.getExtMessage().c_str());
    EXPECT_STREQ(L"", target.getReboot().c_str());
    EXPECT_EQ(1u, target.getMessageCount());
    const QBXMLValidation copy(source);
    EXPECT_STREQ(L"r", copy.getReboot().c_str());
}

TEST(ResultElements, ReadingAppendsMessagesBehindHeldOnes)
{
    QBXMLStatus status;
    status.addMessage(QBUString(L"first"));
    status.setReboot(QBUString(L"true"));
    // Messages are added behind the held one, but the reboot value is an attribute, so its absence
    // from this text clears it.
    status.fromXML(QBUString(L"<QBStatus result=\"0\"><Message>second</Message></QBStatus>"));
    EXPECT_STREQ(L"first\nsecond\n", status.getMessages().c_str());
    EXPECT_STREQ(L"", status.getReboot().c_str());

    // A type the text lacks is read as empty, not kept.
    QBXMLValidation held = validation("hard", L"false");
    held.addMessage(QBUString(L"first"));
    held.fromXML(QBUString(L"<Validation result=\"true\"><Message>second</Message></Validation>"));
    EXPECT_STREQ(L"", held.getType().c_str());
    EXPECT_STREQ(L"true", held.getResult().c_str());
    EXPECT_STREQ(L"first\nsecond\n", held.getMessages().c_str());
}

TEST(ApplicationValues, ConstructorAndSetters)
{
    // The empty third argument leaves no attribute in the text.
    QBXMLApplication application(QBUString(L"Ctl & Co"), "FRMW", "", "1.0");
    EXPECT_EQ(L"<Application componentType=\"FRMW\"  version=\"1.0\"  display=\"Ctl &amp; Co\" ></Application>",
              application.toXML().str());
    // The package version is not an attribute of the application but a child element of its own,
    // written only once it is set.
    application.setPackageVersion(QBUString(L"2.1"));
    application.setDisplay(QBUString(L"d"));
    EXPECT_EQ(L"<Application componentType=\"FRMW\"  version=\"1.0\"  display=\"d\" ><Package version=\"2.1\" >"
              L"</Package></Application>",
              application.toXML().str());
    // A text without a Package keeps the package version held.
    application.fromXML(QBUString(L"<Application version=\"3\"/>"));
    EXPECT_STREQ(L"2.1", application.getPackageVersion().c_str());
    // Attributes follow the other rule: "FRMW" and "d" were held, the text lacks them, and they
    // are now empty.
    EXPECT_TRUE(application.getComponentType().empty());
    EXPECT_TRUE(application.getDisplay().empty());
    EXPECT_TRUE(application.getSubComponentID().empty());
}

}  // namespace
