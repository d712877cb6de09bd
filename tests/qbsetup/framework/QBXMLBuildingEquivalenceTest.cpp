// The engine builds and escapes in one pass over the text; the plain
// versions follow the documented steps literally and must give the same
// bytes on random and adversarial texts.
#include "tests/qbsetup/framework/PlainXMLSteps.h"
#include "qbsetup/framework/QBXMLApplication.h"
#include "qbsetup/framework/QBXMLDevice.h"
#include "qbsetup/framework/QBXMLObject.h"
#include "qbsetup/framework/QBXMLResult.h"
#include "qbsetup/framework/QBXMLScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::wstring Text;
using testing_support::plainAppendChild;
using testing_support::plainAttribute;
using testing_support::plainAttributeValues;
using testing_support::plainKeyedValues;
using testing_support::plainEscape;
using testing_support::plainGetElements;
using testing_support::plainUnescape;

// Joins count pieces drawn at random; a count of zero gives an empty text. The list must not be
// empty, because size() - 1 would then wrap round to a huge upper bound.
Text randomText(std::mt19937& random, const std::vector<Text>& pieces, std::size_t count)
{
    Text out;
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (std::size_t i = 0; i < count; ++i)
        out += pieces[pick(random)];
    return out;
}

// Holds whole entities as well as their broken parts, so that joining them makes nested ones: "&",
// "amp;" and "lt;" in a row give "&amp;lt;".
const std::vector<Text> kEntityPieces = {L"&", L"amp;", L"lt;", L"gt;", L"quot;", L"apos;", L"&amp;", L"&lt;",
                                         L"<", L">", L"\"", L"'", L"a", L";", L"&#38;", L"&am", L" ", L"\x00E9"};

// XY begins with the name X, one attribute value contains "/>", and several tags are cut short. A
// search that takes the first letters of a name, or the first "/>", for the real thing would be
// drawn out by these.
const std::vector<Text> kMarkupPieces = {L"<X>", L"</X>", L"<X/>", L"<X a=\"1\">", L"<X a=\"/>\">", L"<XY>",
                                         L"</XY>", L"<!--", L"-->", L"/>", L">", L"<", L"t", L" ", L"<Y>",
                                         L"</Y>", L"\"", L"<X", L"</X"};

TEST(XMLBuildingEquivalence, EscapeAndUnescapeOnRandomTexts)
{
    // The seed is fixed, so each run sees the same texts and a failure can be repeated.
    std::mt19937 random(20240305u);
    for (int round = 0; round < 2000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 40);
        const Text text = randomText(random, kEntityPieces, length(random));
        ASSERT_EQ(plainEscape(text), QBXMLObject::escape(QBUString(text)).str()) << QBString::fromWide(text.c_str());
        ASSERT_EQ(plainUnescape(text), QBXMLObject::unescape(QBUString(text)).str())
            << QBString::fromWide(text.c_str());
        // unescapeInPlace changes the text it is given, so it works on a copy and the original
        // stays available for the messages and the checks that follow.
        Text inPlace = text;
        QBXMLObject::unescapeInPlace(inPlace);
        ASSERT_EQ(plainUnescape(text), inPlace) << QBString::fromWide(text.c_str());
        // The appending forms leave what the buffer held in front.
        Text appended = L"x&";
        // The "&" already in the buffer would turn into "&amp;" if the call escaped the whole
        // buffer instead of just the new text.
        QBXMLObject::appendEscaped(appended, text);
        ASSERT_EQ(L"x&" + plainEscape(text), appended);
    }
}

TEST(XMLBuildingEquivalence, AdversarialEntityRuns)
{
    std::vector<Text> texts;
    // One "&" followed by fifty "amp;" forms a chain in which each decoded "&" can begin the next
    // entity, the hardest input for a decoder that makes a single pass.
    Text nested = L"&";
    for (int i = 0; i < 50; ++i)
        nested += L"amp;";
    texts.push_back(nested);
    texts.push_back(nested + L"lt;" + nested + L"gt;");
    // Text in which each character grows when escaped: 300 "&" become 1500 characters, which tests
    // any guess at the size of the result.
    texts.push_back(Text(300, L'&'));
    texts.push_back(Text(300, L'<') + Text(300, L'"'));
    Text mixed;
    for (int i = 0; i < 100; ++i)
        mixed += L"&amp;&lt;&&amp;amp;quot;";
    texts.push_back(mixed);
    // An entity without its semicolon, and a lone "&", both right at the end, where looking ahead
    // must not run past the text.
    texts.push_back(L"&amp");
    texts.push_back(L"&");
    texts.push_back(L"");
    for (const Text& text : texts) {
        EXPECT_EQ(plainEscape(text), QBXMLObject::escape(QBUString(text)).str());
        EXPECT_EQ(plainUnescape(text), QBXMLObject::unescape(QBUString(text)).str());
        Text inPlace = text;
        QBXMLObject::unescapeInPlace(inPlace);
        EXPECT_EQ(plainUnescape(text), inPlace);
        // Composed, as a value set and then rendered is.
        EXPECT_EQ(plainUnescape(plainEscape(text)), QBXMLObject::unescape(QBXMLObject::escape(QBUString(text))).str());
    }
}

TEST(XMLBuildingEquivalence, AppendChildOnRandomMarkup)
{
    std::mt19937 random(5u);
    // One child is itself the end tag </X> and another is an <X/> element, so the inserted text
    // looks like the markup being searched. The round number picks the child, which gives each of
    // them 400 texts.
    const Text children[] = {L"<C/>", L"</X>", L"", L"<X/>", L"c"};
    for (int round = 0; round < 2000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 14);
        const Text text = randomText(random, kMarkupPieces, length(random));
        const Text& child = children[round % 5];
        ASSERT_EQ(plainAppendChild(text, L"X", child),
                  QBXMLObject::appendChild(QBUString(text), QBUString(L"X"), QBUString(child)).str())
            << QBString::fromWide(text.c_str());
    }
}

// Copies the engine's list into plain texts, so that it can be compared with the reference list in
// one step.
std::vector<Text> engineElements(const Text& text, const Text& name)
{
    std::vector<Text> out;
    for (const QBUString& element : QBXMLObject::getElements(QBUString(text), QBUString(name)))
        out.push_back(element.str());
    return out;
}

TEST(XMLElementListEquivalence, IndexedListMatchesTheSteps)
{
    // Covers the ways in which a name can end: ">", "/", a blank, a tab, a NUL, another "<" or the
    // end of the text. The piece with the NUL needs its length of 4 spelled out, or it would stop
    // at "<a".
    const std::vector<Text> pieces = {L"<a>", L"</a>", L"<a/>", L"<a b=\"1\">", L"<ab>", L"<a\tb>", L"</a",
                                      L"<a", L"<a<a>", L"<ax<a>", L"/>", L">", L"<", L"x", L" ", L"<a ",
                                      std::wstring(L"<a\0>", 4), L"<a/", L"<!-- <a> -->", L"</ab>"};
    std::mt19937 random(77u);
    for (int round = 0; round < 5000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 16);
        const Text text = randomText(random, pieces, length(random));
        // "a" is the beginning of "ab", so looking up both in the same text shows any difference
        // in where a name is taken to end.
        for (const wchar_t* name : {L"a", L"ab"})
            ASSERT_EQ(plainGetElements(text, name), engineElements(text, name)) << QBString::fromWide(text.c_str());
    }
}

// Texts that are, or nearly are, one element of the name: the pieces a
// list hands out to the element readers.
TEST(XMLElementListEquivalence, TextsOfOneElement)
{
    // A text is one start, up to two inner pieces and one end. "<a>", "x" and "</a>" make a proper
    // element, while other draws leave it unclosed, close it twice, or put text before or after
    // it.
    const std::vector<Text> starts = {L"<a>", L"<a b=\"1\">", L"<a/>", L"<a b=\"/\"/>", L"<a", L"<ab>", L"<a/",
                                      std::wstring(L"<a\0>", 4), L"<a </a>", L" <a>"};
    const std::vector<Text> inner = {L"x", L"</a>", L"<a>", L"<a/>", L"</ab>", L"</a", L">", L"/>", L"<b/>", L""};
    const std::vector<Text> ends = {L"</a>", L"", L"</a> ", L"/>", L"</ab>", L"x"};
    std::mt19937 random(61u);
    for (int round = 0; round < 5000; ++round) {
        Text text = starts[random() % starts.size()];
        for (std::size_t i = random() % 3; i > 0; --i)
            text += inner[random() % inner.size()];
        text += ends[random() % ends.size()];
        ASSERT_EQ(plainGetElements(text, L"a"), engineElements(text, L"a")) << QBString::fromWide(text.c_str());
    }
}

TEST(XMLElementListEquivalence, NamesTheIndexLeavesToTheSteps)
{
    // The names asked for are not plain ones: they hold a question mark, a blank or a slash, or
    // are empty. The text has tags spelled to suit several of them, such as <a b/> for "a b" and
    // <>x</> for the empty name.
    const Text text = L"<?x a=\"1\"?><a b/><a b>t</a><>x</><? y?>";
    for (const wchar_t* name : {L"?x", L"a b", L"", L"a/", L"?"})
        EXPECT_EQ(plainGetElements(text, name), engineElements(text, name)) << QBString::fromWide(name);
}

TEST(XMLElementListEquivalence, DocumentTruncatedAnywhere)
{
    const Text document =
        L"<?xml version=\"1.0\"?><KRXInventory lang=\"en\"><!-- note --><System systemID=\"04A1\" />"
        L"<Device componentID=\"7\" display=\"Tern &amp; bay\"><Application version=\"2.1\"/>"
        L"<QBStatus result=\"true\"><Message><![CDATA[ ok ]]></Message></QBStatus></Device>"
        L"<Device componentID=\"8\"/></KRXInventory>";
    // The bound is inclusive, so the first cut is the empty text and the last is the whole
    // document. In between, each tag, quote, entity and CDATA section is broken off at each of its
    // characters.
    for (std::size_t cut = 0; cut <= document.length(); ++cut) {
        const Text text = document.substr(0, cut);
        const QBUString wide(text);
        for (const wchar_t* name : {L"Device", L"KRXInventory", L"Application", L"Message"})
            ASSERT_EQ(plainGetElements(text, name), engineElements(text, name)) << cut;
        // There is no reference to compare the children with; the check is that each one is a
        // piece of the text, so nothing may be made up or read beyond the cut.
        for (const QBUString& child : QBXMLObject::getChildElements(wide, QBUString(L"Device")))
            ASSERT_NE(Text::npos, text.find(child.str())) << cut;
        ASSERT_EQ(plainAppendChild(text, L"Device", L"<C/>"),
                  QBXMLObject::appendChild(wide, QBUString(L"Device"), QBUString(L"<C/>")).str())
            << cut;
        QBXMLObject object;
        object.setText(wide);
        const Text display = object.getAttribute(QBUString(L"Device"), QBUString(L"display")).str();
        // The value is handed out as it is written, with "&amp;" still encoded, which is why it
        // can be looked for in the text itself.
        ASSERT_TRUE(display.empty() || text.find(display) != Text::npos) << cut;
        // The results of these two calls are not looked at; on a text cut anywhere they just have
        // to return.
        object.getElementData(QBUString(L"Message"));
        object.findAttribute(QBUString(L"Device"), QBUString(L"display"), QBUString(L"componentID"),
                             QBUString(L"7"));
    }
}

TEST(XMLElementListEquivalence, StrayEndTagsCostNoRescan)
{
    // Each stray end tag repeats the element after it; the list must still
    // come in time linear in the text.
    const int strays = 200000;
    Text text;
    for (int i = 0; i < strays; ++i)
        text += L"</a>";
    text += L"<a>x</a>";
    const QBUStringList list = QBXMLObject::getElements(QBUString(text), QBUString(L"a"));
    // One entry for each stray end tag plus the real element makes 200,001. The real one stands
    // last in the text and must be last in the list.
    ASSERT_EQ(static_cast<std::size_t>(strays) + 1, list.size());
    EXPECT_EQ(L"<a>x</a>", list.back().str());
}

// Attribute lookups hand out pieces of the text found with one search per
// element; the steps copy every element, clause and value. Texts where an
// attribute's name stands inside other names, values and nested elements,
// with and without quotes, ">" and "/".
const std::vector<Text> kAttributePieces = {L"<E", L"<F", L" a=\"1\"", L" ab=\"2\"", L" b=\"x\"", L" b=\"X/\"",
                                            L"a=", L"\"", L"/>", L">", L"</E>", L"</F>", L"<E a=\"3\">",
                                            L" ba=\"\"", L"=", L"/", L" ", L"a", L"b", L"<E b=\"a>\"/>", L"\x00E9"};
// The names lie inside each other: "a" is part of "ab" and of "ba". The empty name is asked for as
// well.
const wchar_t* const kAttributeNames[] = {L"a", L"ab", L"b", L"ba", L""};

TEST(XMLAttributeEquivalence, LookupsMatchTheSteps)
{
    std::mt19937 random(1703u);
    // These are views on the constant names above, which outlive them.
    const std::vector<qbxml::TextView> names(std::begin(kAttributeNames), std::end(kAttributeNames));
    for (int round = 0; round < 4000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 18);
        const Text text = randomText(random, kAttributePieces, length(random));
        QBXMLObject object;
        object.setText(QBUString(text));
        for (const wchar_t* element : {L"E", L"F"}) {
            const qbxml::ElementList list(text, element);
            // The views written here point into text, which stays alive and unchanged until the
            // round is over.
            std::vector<qbxml::TextView> firsts(names.size());
            // Looks up the first value of all the names in one call; the result for names[k] lands
            // in firsts[k].
            list.firstValues(names.data(), firsts.data(), names.size());
            for (std::size_t k = 0; k < names.size(); ++k) {
                const Text attribute = kAttributeNames[k];
                std::vector<Text> values;
                for (const QBUString& value :
                     QBXMLObject::getAttributeValues(QBUString(text), QBUString(element), QBUString(attribute)))
                    values.push_back(value.str());
                ASSERT_EQ(plainAttributeValues(text, element, attribute), values) << QBString::fromWide(text.c_str());
                // The same first value is reached in two ways, by a single lookup on the object
                // and from the batch above, and both must match the reference.
                const Text first = plainAttribute(text, element, attribute);
                ASSERT_EQ(first, object.getAttribute(QBUString(element), QBUString(attribute)).str());
                ASSERT_EQ(first, Text(firsts[k])) << QBString::fromWide(text.c_str()) << " " << k;
            }
            // The keys are compared with attribute b to choose the elements whose a is read. "X/"
            // has a slash that must not be mistaken for the end of the tag, and "" asks about
            // elements whose b is empty or absent.
            for (const wchar_t* key : {L"x", L"X/", L""}) {
                const std::vector<Text> keyed = plainKeyedValues(text, element, L"a", L"b", key);
                std::vector<Text> found;
                for (const QBUString& value :
                     object.findAttributes(QBUString(element), QBUString(L"a"), QBUString(L"b"), QBUString(key)))
                    found.push_back(value.str());
                ASSERT_EQ(keyed, found) << QBString::fromWide(text.c_str());
                // The single lookup gives the first entry of the list above, or an empty text when
                // the list is empty.
                ASSERT_EQ(keyed.empty() ? Text() : keyed.front(),
                          object.findAttribute(QBUString(element), QBUString(L"a"), QBUString(L"b"), QBUString(key))
                              .str());
            }
        }
    }
}

// A list over a piece of a marked text is the list over the piece alone.
TEST(XMLElementListEquivalence, PiecesOfAMarkedText)
{
    std::mt19937 random(99u);
    for (int round = 0; round < 3000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 16);
        const Text text = randomText(random, kMarkupPieces, length(random));
        // The tags of the whole text are marked once, and the pieces below are served from those
        // marks. The three objects build on each other, so text and marks have to live as long as
        // whole is used.
        const qbxml::TagMarks marks(text);
        const qbxml::MarkedText whole(marks);
        // Both ends are drawn from 0 to the length inclusive, so a piece can be empty, can be the
        // whole text, and can begin or stop in the middle of a tag.
        std::uniform_int_distribution<std::size_t> at(0, text.length());
        std::size_t begin = at(random);
        std::size_t end = at(random);
        // Puts the ends in order; otherwise end - begin would wrap round and the piece would run
        // on to the end of the text.
        if (begin > end)
            std::swap(begin, end);
        const qbxml::TextView piece = qbxml::TextView(text).substr(begin, end - begin);
        for (const wchar_t* name : {L"X", L"XY", L"Y"}) {
            // The reference gets a copy of the piece and so knows nothing of its surroundings. A
            // tag that is closed only after the end of the piece must therefore not be used, even
            // though the marks know about it.
            const qbxml::ElementList marked(whole.piece(piece), name);
            ASSERT_EQ(plainGetElements(Text(piece), name), std::vector<Text>(marked.begin(), marked.end()))
                << QBString::fromWide(text.c_str()) << " from " << begin << " to " << end;
        }
    }
}

// The device's attributes as held, open to a test through the derived view.
class HeldDevice : public QBXMLDevice {
public:
    // Takes a copy because a derived class may reach protected members only through an object of
    // its own type, not through any QBXMLDevice.
    explicit HeldDevice(const QBXMLDevice& device) : QBXMLDevice(device) {}
    std::vector<Text> values() const
    {
        std::vector<Text> out;
        // The order must be that of the names listed in ReadersMatchTheLookups, since the two
        // lists are compared place by place.
        for (const QBXMLAttribute* attribute : {&m_display, &m_componentID, &m_vendorID, &m_subVendorID, &m_deviceID,
                                                &m_subDeviceID, &m_enum, &m_bus, &m_device, &m_function})
            out.push_back(attribute->getValue().str());
        return out;
    }
};

// Lookups return the value as written while the readers hold it decoded, so the expected text
// needs this extra step: "d&amp;1" in the markup is held as "d&1".
Text decodedAttribute(const Text& text, const Text& name, const Text& attribute)
{
    return plainUnescape(plainAttribute(text, name, attribute));
}

// Every element reader takes each attribute's first value decoded, and the
// lists of the elements inside it, as one lookup per attribute would.
TEST(XMLAttributeEquivalence, ReadersMatchTheLookups)
{
    // Start tags are left open so that attributes can join them in any number and order, also
    // twice or on the wrong element. The bare "enum" and "functional" bring in text that equals or
    // contains a name being looked up without being that attribute.
    const std::vector<Text> pieces = {L"<Device", L"<Application", L"<QBStatus", L"<Validation", L"<Package",
                                      L" display=\"d&amp;1\"", L" componentID=\"7\"", L" deviceID=\"0079\"",
                                      L" vendorID=\"1A2B\"", L" bus=\"2\"", L" version=\"1.0\"",
                                      L" componentType=\"FRMW\"", L" result=\"true\"", L" type=\"hard\"",
                                      L" reboot=\"\"", L" subComponentID=\"s\"", L">", L"/>", L"</Device>",
                                      L"</Application>", L"</QBStatus>", L"</Validation>", L"</Package>",
                                      L"<Message>m &lt; n</Message>", L"\"", L" ", L"enum", L"functional=\"x\""};
    std::mt19937 random(4242u);
    for (int round = 0; round < 3000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 20);
        const Text text = randomText(random, pieces, length(random));
        const QBUString wide(text);
        const std::string shown = QBString::fromWide(text.c_str()).str();

        // The expected values, in the same order in which HeldDevice::values returns the held
        // ones.
        std::vector<Text> deviceValues;
        for (const wchar_t* name : {L"display", L"componentID", L"vendorID", L"subVendorID", L"deviceID",
                                    L"subDeviceID", L"enum", L"bus", L"device", L"function"})
            deviceValues.push_back(decodedAttribute(text, L"Device", name));
        const QBXMLDevice device(wide);
        ASSERT_EQ(deviceValues, HeldDevice(device).values()) << shown;
        // Only the number of entries is compared, and the expected count is taken over the whole
        // text, not just the part inside a Device element.
        ASSERT_EQ(plainGetElements(text, L"Application").size(), device.getApplications().size()) << shown;
        ASSERT_EQ(plainGetElements(text, L"Validation").size(), device.getValidations().size()) << shown;

        const QBXMLApplication application(wide);
        ASSERT_EQ(decodedAttribute(text, L"Application", L"display"), application.getDisplay().str()) << shown;
        ASSERT_EQ(decodedAttribute(text, L"Application", L"componentType"), application.getComponentType().str());
        ASSERT_EQ(decodedAttribute(text, L"Application", L"subComponentID"), application.getSubComponentID().str());
        ASSERT_EQ(decodedAttribute(text, L"Application", L"version"), application.getVersion().str()) << shown;
        // Each version found overwrites the one before, so with several packages the last one
        // counts, unlike the attributes above, where the first value does.
        Text packageVersion;
        for (const Text& package : plainGetElements(text, L"Package"))
            for (const Text& value : plainAttributeValues(package, L"Package", L"version"))
                packageVersion = plainUnescape(value);
        ASSERT_EQ(packageVersion, application.getPackageVersion().str()) << shown;

        std::vector<Text> messages;
        // The messages are found by the reference, but their text is read with the engine's own
        // getElementText. What this checks is which messages are listed and in what order, not how
        // their text is read.
        for (const Text& message : plainGetElements(text, L"Message"))
            messages.push_back(QBXMLObject::getElementText(message, L"Message", 0, false));
        const QBXMLStatus status(wide);
        ASSERT_EQ(decodedAttribute(text, L"QBStatus", L"result"), status.getResult().str()) << shown;
        ASSERT_EQ(decodedAttribute(text, L"QBStatus", L"reboot"), status.getReboot().str()) << shown;
        // No piece contains this name, so this covers an attribute that is absent.
        ASSERT_EQ(decodedAttribute(text, L"QBStatus", L"extMessage"), status.getExtMessage().str()) << shown;
        const QBXMLValidation validation(wide);
        ASSERT_EQ(decodedAttribute(text, L"Validation", L"type"), validation.getType().str()) << shown;
        ASSERT_EQ(decodedAttribute(text, L"Validation", L"result"), validation.getResult().str()) << shown;
        std::vector<Text> read;
        for (const QBUString& message : validation.getMessageList())
            read.push_back(message.str());
        ASSERT_EQ(messages, read) << shown;
    }
}

}  // namespace
