/*
 * Checks what an attribute holds after it is given a text or a number, and how it is written back
 * as markup.
 */
#include "qbsetup/framework/QBXMLAttribute.h"

#include <gtest/gtest.h>

namespace {

// Decoding goes on into its own result: "&amp;lt;" first becomes "&lt;" and then "<", so it
// renders as "&lt;". An empty value or name renders as nothing at all.
TEST(XMLAttribute, HeldDecodedRenderedEscaped)
{
    const struct {
        const wchar_t* given;
        const wchar_t* held;
        const wchar_t* rendered;
    } cases[] = {
        {L"a &amp; b", L"a & b", L" v=\"a &amp; b\" "},
        {L"x < y", L"x < y", L" v=\"x &lt; y\" "},
        {L"&amp;lt;", L"<", L" v=\"&lt;\" "},
        {L"say \"hi\"", L"say \"hi\"", L" v=\"say &quot;hi&quot;\" "},
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        QBXMLAttribute attribute("v");
        attribute.setValue(QBUString(c.given));
        EXPECT_EQ(c.held, attribute.getValue().str());
        EXPECT_EQ(c.rendered, attribute.render().str());
    }
    EXPECT_EQ(L"<", QBXMLAttribute("v", "&amp;lt;").getValue().str());
    EXPECT_EQ(L"", QBXMLAttribute("", "x").render().str());
}

// The type picks the form: an int becomes hex of at least four digits, so -1 is FFFFFFFF, while a
// long keeps its sign.
TEST(XMLAttribute, NumberForms)
{
    EXPECT_EQ(L"00FF", QBXMLAttribute("n", 255).getValue().str());
    EXPECT_EQ(L"FFFFFFFF", QBXMLAttribute("n", -1).getValue().str());
    EXPECT_EQ(L"-0007", QBXMLAttribute("n", -7L).getValue().str());
    EXPECT_EQ(L"0007", QBXMLAttribute("n", 7L).getValue().str());
}

TEST(XMLAttribute, CopyAndAssign)
{
    QBXMLAttribute a("a", "1");
    QBXMLAttribute b("b");
    b = a;
    // Assigning to itself must leave name and value in place.
    b = b;
    EXPECT_EQ("a", b.getName().str());
    EXPECT_EQ(L"1", b.getValue().str());
    QBXMLAttribute c(a);
    EXPECT_EQ(L" a=\"1\" ", c.render().str());
}

}  // namespace
