// The engine builds and escapes in one pass over the text; the plain
// versions follow the documented steps literally and must give the same
// bytes on random and adversarial texts.
#include "PlainXMLSteps.h"
#include "QBXMLObject.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::wstring Text;
using testing_support::plainAppendChild;
using testing_support::plainEscape;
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

}  // namespace
