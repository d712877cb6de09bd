// The engine builds and escapes in one pass over the text; the plain
// versions follow the documented steps literally and must give the same
// bytes on random and adversarial texts.
#include "tests/qbsetup/framework/PlainXMLSteps.h"
#include "qbsetup/framework/QBXMLObject.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::wstring Text;
using testing_support::plainAppendChild;
using testing_support::plainEscape;
using testing_support::plainGetElements;
using testing_support::plainUnescape;

Text randomText(std::mt19937& random, const std::vector<Text>& pieces, std::size_t count)
{
    Text out;
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (std::size_t i = 0; i < count; ++i)
        out += pieces[pick(random)];
    return out;
}

const std::vector<Text> kEntityPieces = {L"&", L"amp;", L"lt;", L"gt;", L"quot;", L"apos;", L"&amp;", L"&lt;",
                                         L"<", L">", L"\"", L"'", L"a", L";", L"&#38;", L"&am", L" ", L"\x00E9"};

const std::vector<Text> kMarkupPieces = {L"<X>", L"</X>", L"<X/>", L"<X a=\"1\">", L"<X a=\"/>\">", L"<XY>",
                                         L"</XY>", L"<!--", L"-->", L"/>", L">", L"<", L"t", L" ", L"<Y>",
                                         L"</Y>", L"\"", L"<X", L"</X"};

TEST(XMLBuildingEquivalence, EscapeAndUnescapeOnRandomTexts)
{
    std::mt19937 random(20240305u);
    for (int round = 0; round < 2000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 40);
        const Text text = randomText(random, kEntityPieces, length(random));
        ASSERT_EQ(plainEscape(text), QBXMLObject::escape(QBUString(text)).str()) << QBString::fromWide(text.c_str());
        ASSERT_EQ(plainUnescape(text), QBXMLObject::unescape(QBUString(text)).str())
            << QBString::fromWide(text.c_str());
    }
}

TEST(XMLBuildingEquivalence, AdversarialEntityRuns)
{
    std::vector<Text> texts;
    Text nested = L"&";
    for (int i = 0; i < 50; ++i)
        nested += L"amp;";
    texts.push_back(nested);
    texts.push_back(nested + L"lt;" + nested + L"gt;");
    texts.push_back(Text(300, L'&'));
    texts.push_back(Text(300, L'<') + Text(300, L'"'));
    Text mixed;
    for (int i = 0; i < 100; ++i)
        mixed += L"&amp;&lt;&&amp;amp;quot;";
    texts.push_back(mixed);
    texts.push_back(L"&amp");
    texts.push_back(L"&");
    texts.push_back(L"");
    for (const Text& text : texts) {
        EXPECT_EQ(plainEscape(text), QBXMLObject::escape(QBUString(text)).str());
        EXPECT_EQ(plainUnescape(text), QBXMLObject::unescape(QBUString(text)).str());
        // Composed, as a value set and then rendered is.
        EXPECT_EQ(plainUnescape(plainEscape(text)), QBXMLObject::unescape(QBXMLObject::escape(QBUString(text))).str());
    }
}

TEST(XMLBuildingEquivalence, AppendChildOnRandomMarkup)
{
    std::mt19937 random(5u);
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

std::vector<Text> engineElements(const Text& text, const Text& name)
{
    std::vector<Text> out;
    for (const QBUString& element : QBXMLObject::getElements(QBUString(text), QBUString(name)))
        out.push_back(element.str());
    return out;
}

TEST(XMLElementListEquivalence, IndexedListMatchesTheSteps)
{
    const std::vector<Text> pieces = {L"<a>", L"</a>", L"<a/>", L"<a b=\"1\">", L"<ab>", L"<a\tb>", L"</a",
                                      L"<a", L"<a<a>", L"<ax<a>", L"/>", L">", L"<", L"x", L" ", L"<a ",
                                      std::wstring(L"<a\0>", 4), L"<a/", L"<!-- <a> -->", L"</ab>"};
    std::mt19937 random(77u);
    for (int round = 0; round < 5000; ++round) {
        std::uniform_int_distribution<std::size_t> length(0, 16);
        const Text text = randomText(random, pieces, length(random));
        for (const wchar_t* name : {L"a", L"ab"})
            ASSERT_EQ(plainGetElements(text, name), engineElements(text, name)) << QBString::fromWide(text.c_str());
    }
}

TEST(XMLElementListEquivalence, NamesTheIndexLeavesToTheSteps)
{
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
    for (std::size_t cut = 0; cut <= document.length(); ++cut) {
        const Text text = document.substr(0, cut);
        const QBUString wide(text);
        for (const wchar_t* name : {L"Device", L"KRXInventory", L"Application", L"Message"})
            ASSERT_EQ(plainGetElements(text, name), engineElements(text, name)) << cut;
        for (const QBUString& child : QBXMLObject::getChildElements(wide, QBUString(L"Device")))
            ASSERT_NE(Text::npos, text.find(child.str())) << cut;
        ASSERT_EQ(plainAppendChild(text, L"Device", L"<C/>"),
                  QBXMLObject::appendChild(wide, QBUString(L"Device"), QBUString(L"<C/>")).str())
            << cut;
        QBXMLObject object;
        object.setText(wide);
        const Text display = object.getAttribute(QBUString(L"Device"), QBUString(L"display")).str();
        ASSERT_TRUE(display.empty() || text.find(display) != Text::npos) << cut;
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
    ASSERT_EQ(static_cast<std::size_t>(strays) + 1, list.size());
    EXPECT_EQ(L"<a>x</a>", list.back().str());
}

}  // namespace
