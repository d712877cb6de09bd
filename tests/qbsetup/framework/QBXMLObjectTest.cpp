/*
 * Pins the text search engine beneath the element classes, which finds elements and attributes by
 * searching for their names and does not parse the document. Most tests are tables of small texts,
 * and the rows with nesting, stray tags or unusual quoting record the exact results that callers
 * get. The static functions take the text as an argument, while the attribute lookups work on the
 * text an object received from setText or load. Later tests cover the writing side, where
 * buildElement makes an element, appendChild puts children into it and escape prepares text for
 * it.
 */
#include "qbsetup/framework/QBXMLObject.h"

#include "qbsetup/framework/QBException.h"
#include "tests/qbsetup/framework/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<std::wstring> Texts;

// Unwraps the list into standard strings, so that a whole result can be compared with a braced
// list in one step, order and count included.
Texts texts(const QBUStringList& list)
{
    Texts out;
    for (const QBUString& item : list)
        out.push_back(item.str());
    return out;
}

// An empty expected list means that the search finds nothing, which is also the result for cut-off
// text; no row expects an exception.
struct ListCase {
    const wchar_t* text;
    const wchar_t* name;
    Texts expected;
};

// An element runs from its start tag to the first end tag of that name, whatever is nested inside.
// In <a><a>x</a></a> the first </a> closes the outer element, giving <a><a>x</a>, and the search
// goes on behind it, where no start tag is left. The name must match as a whole, so DeviceList is
// no Device, and a tab behind the name does not end it.
TEST(XMLElements, GetElementsTable)
{
    const ListCase cases[] = {
        {L"<a><b/></a>", L"b", {L"<b/>"}},
        {L"<a><a>x</a></a>", L"a", {L"<a><a>x</a>"}},
        {L"<DeviceList></DeviceList>", L"Device", {}},
        {L"<E a=\"1\"/><E>t</E>", L"E", {L"<E a=\"1\"/>", L"<E>t</E>"}},
        // The end of an element is searched from where the search stood, so
        // a stray end tag in front makes the same element come twice.
        {L"</a><a>x</a>", L"a", {L"<a>x</a>", L"<a>x</a>"}},
        {L"<a>x</a><a>y", L"a", {L"<a>x</a>"}},
        {L"<a>x</a><a", L"a", {L"<a>x</a>"}},
        {L"<a>x</a><a b=\"", L"a", {L"<a>x</a>"}},
        {L"<E\ta=\"1\">x</E>", L"E", {}},
        // The start tag is looked for again from the search position, and
        // its text first occurs inside a passed-over tag.
        {L"<bx<b> <b>y</b>", L"b", {L"<b> <b>y</b>"}},
        {L"<R><D id=\"1\"></D><DX/><D id=\"2\"/></R>", L"D", {L"<D id=\"1\"></D>", L"<D id=\"2\"/>"}},
        {L"", L"a", {}},
        {L"<", L"a", {}},
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(c.expected, texts(QBXMLObject::getElements(QBUString(c.text), QBUString(c.name))))
            << "text: " << QBString::fromWide(c.text) << " name: " << QBString::fromWide(c.name);
    }
    QBXMLObject object;
    object.setText(QBString("<r><i>1</i><i>2</i></r>"));
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ((Texts{L"<i>1</i>", L"<i>2</i>"}), texts(object.getElements(QBUString(L"i"))));
}

struct TextCase {
    const wchar_t* text;
    const wchar_t* name;
    const wchar_t* expected;
};

// getElementValue returns what lies between the start tag and the first end tag, so
// <a><a>x</a></a> gives <a>x. Only the first element of the name counts. An absent element, an
// empty one and one that never ends all give the empty string, so a caller cannot tell them apart.
TEST(XMLElements, ValueAndDataTable)
{
    const TextCase values[] = {
        {L"<a><b/></a>", L"b", L""},
        {L"<a><a>x</a></a>", L"a", L"<a>x"},
        {L"<DeviceList><x/></DeviceList>", L"Device", L""},
        {L"<v>a &amp; b</v>", L"v", L"a &amp; b"},
        {L"<a </a>", L"a", L""},
        {L"<v>cut", L"v", L""},
        {L"<r><v>1</v><v>2</v></r>", L"v", L"1"},
    };
    for (const TextCase& c : values)
        EXPECT_EQ(c.expected, QBXMLObject::getElementValue(QBUString(c.text), QBUString(c.name)).str())
            << QBString::fromWide(c.text);

    // getElementData returns only the content of a CDATA section, so the x and y around it are
    // dropped. Blanks at both ends of the content are trimmed but a tab is kept. Without a
    // complete section the plain value comes back, with its references unresolved.
    const TextCase data[] = {
        {L"<d><![CDATA[  hello  ]]></d>", L"d", L"hello"},
        {L"<d>x<![CDATA[\tin ]]>y</d>", L"d", L"\tin"},
        {L"<d>plain &amp; x</d>", L"d", L"plain &amp; x"},
        {L"<d><![CDATA[ open</d>", L"d", L"<![CDATA[ open"},
        {L"<d/>", L"d", L""},
    };
    for (const TextCase& c : data)
        EXPECT_EQ(c.expected, QBXMLObject::getElementData(QBUString(c.text), QBUString(c.name)).str())
            << QBString::fromWide(c.text);
}

// Declarations starting with "<?" are passed over, and the name then runs to the next blank, ">"
// or the end of the text. That is why a comment gives "!--", a blank right after "<" gives an
// empty name, and a tab stays in the name together with the attribute behind it. An end tag is no
// root.
TEST(XMLElements, RootNameTable)
{
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"<a><b/></a>", L"a"},
        {L"<?xml version=\"1.0\"?><Root>more", L"Root"},
        {L"<!-- note --><Root>", L"!--"},
        {L"no tags", L""},
        {L"<?a?><?b?>", L""},
        {L"<  Root>", L""},
        {L"<Root", L"Root"},
        {L"<?decl", L""},
        {L"x</a>", L""},
        {L"<Root\tx=\"1\">", L"Root\tx=\"1\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, QBXMLObject::getRootName(QBUString(c.text)).str()) << QBString::fromWide(c.text);
}

// The first tag is taken as the root and levels are counted from there: a start tag opens one, an
// end tag closes one, and a child is complete when its own level closes. A child's text begins
// where the one before it ended, so the line break in front of <M> belongs to the result. With a
// declaration in front, the declaration takes the root's place, so B itself is the child and M
// lies too deep to be found.
TEST(XMLElements, ChildElementsTable)
{
    const ListCase cases[] = {
        {L"<B><Model id=\"1\"><Display>x</Display></Model><Model id=\"2\"><Display>y</Display></Model></B>",
         L"Model",
         {L"<Model id=\"1\"><Display>x</Display></Model>", L"<Model id=\"2\"><Display>y</Display></Model>"}},
        // An empty-element child opens a level that never closes.
        {L"<B><Model id=\"1\"/><Model id=\"2\"/></B>", L"Model", {}},
        {L"<B><Other/><M>x</M></B>", L"M", {}},
        {L"<B>\n <M>x</M>\n</B>", L"M", {L"\n <M>x</M>"}},
        {L"<B><M>a</M><N>b</N><M>c</M></B>", L"M", {L"<M>a</M>", L"<M>c</M>"}},
        // "<!" opens no tag, but a "<" inside a comment is a tag.
        {L"<B><!-- <M> --><M>y</M></B>", L"M", {}},
        // The child text starts at the comment, whose name is "!--".
        {L"<B><!-- c --><M>y</M></B>", L"M", {}},
        {L"<?xml v?><B><M>x</M></B>", L"B", {L"<B><M>x</M></B>"}},
        {L"<?xml v?><B><M>x</M></B>", L"M", {}},
        {L"<B><M><M>x</M></M></B>", L"M", {L"<M><M>x</M></M>"}},
        {L"<B><M>x", L"M", {}},
        {L"<B", L"M", {}},
    };
    for (const ListCase& c : cases) {
        EXPECT_EQ(c.expected, texts(QBXMLObject::getChildElements(QBUString(c.text), QBUString(c.name))))
            << QBString::fromWide(c.text);
    }
}

TEST(XMLElements, ScanningSteps)
{
    std::wstring name;
    bool isEnd = false;
    // scanTag returns the position of the tag's ">", here 6, and hands back the name and the kind
    // of tag through its last two arguments. The blank before ">" is not part of the name.
    EXPECT_EQ(6u, QBXMLObject::scanTag(L"x</ab >", 0, name, isEnd));
    EXPECT_EQ(L"ab", name);
    EXPECT_TRUE(isEnd);
    EXPECT_EQ(10u, QBXMLObject::scanTag(L"<!-- --><a>", 0, name, isEnd));
    EXPECT_EQ(L"a", name);
    EXPECT_FALSE(isEnd);
    // 0 reports that no complete tag was found. It cannot be mistaken for a position, since a "<"
    // has to come before any ">" that is returned.
    EXPECT_EQ(0u, QBXMLObject::scanTag(L"<a", 0, name, isEnd));
    EXPECT_EQ(0u, QBXMLObject::scanTag(L"<a b", 0, name, isEnd));
    EXPECT_EQ(0u, QBXMLObject::scanTag(L"<!", 0, name, isEnd));

    // The result is the position of the ">" of the matching end tag: the inner b opens and closes
    // a level first, and the last character of the text is at 13.
    EXPECT_EQ(13u, QBXMLObject::findElementClose(L"<a><b></b></a>", 0));
    EXPECT_EQ(0u, QBXMLObject::findElementClose(L"<a><b>", 0));
    EXPECT_EQ(0u, QBXMLObject::findElementClose(L"<a></a", 0));
    EXPECT_EQ(0u, QBXMLObject::findElementClose(L"<a", 0));
    // <b/> opens a level like any start tag, and the extra </b> closes it again, so </a> ends the
    // element at 14, and 14 - 2 is 12.
    EXPECT_EQ(12u, QBXMLObject::findElementClose(L"<a><b/></b></a>", 0) - 2);

    EXPECT_EQ(L"</Name>", QBXMLObject::makeEndTag(L"Name"));
    EXPECT_EQ(L"<D a=\"1\">", QBXMLObject::findStartTag(L"<DX><D a=\"1\">", L"D", 0));
    // The search starts at 1, behind the only "<", so there is no start tag left to find.
    EXPECT_EQ(L"", QBXMLObject::findStartTag(L"<D a=\"1\">", L"D", 1));
    EXPECT_EQ(QBXMLObject::npos, QBXMLObject::findElementEnd(L"<D>", L"D", 0));
    // findElementEnd returns the position one past the element, 8 here, whereas findElementClose
    // returns that of the ">" itself. When no end exists it gives npos and not 0.
    EXPECT_EQ(7u, QBXMLObject::findElementEnd(L"<x/><D/>", L"D", 2) - 1);
}

struct AttributeCase {
    const wchar_t* text;
    const wchar_t* name;
    const wchar_t* attribute;
    const wchar_t* expected;
};

// The lookup searches the whole element and not just its start tag, so Device reports the version
// of the Application inside it, and the name may match anywhere: "a" is found within Data and
// yields the 7 of id. In the type.so row the first match lies in another value and the result is
// empty; the real attribute behind it is not tried. An empty value moves the search on to the next
// element of the name.
TEST(XMLAttributes, GetAttributeTable)
{
    const AttributeCase cases[] = {
        {L"<E a=\"1\" b=\"2\"/>", L"E", L"a", L"1"},
        {L"<E a=\"1\" b=\"2\"/>", L"E", L"b", L"2"},
        {L"<E a=\"\"/><E a=\"x\"/>", L"E", L"a", L"x"},
        {L"<E a='x'/>", L"E", L"a", L"a='x'/"},
        {L"<E file=\"type.so\" type=\"v\"/>", L"E", L"type", L""},
        {L"<Device><Application version=\"2\"/></Device>", L"Device", L"version", L"2"},
        {L"<E a=\"x>y\">t</E>", L"E", L"a", L""},
        // A value running past the tag's ">" ends at a "/" before it.
        {L"<E a=\"xy/z>w\">t</E>", L"E", L"a", L"x"},
        {L"<E a=1>t</E>", L"E", L"a", L"a=1>t</E"},
        {L"<E a=\"v &amp; w\"/>", L"E", L"a", L"v &amp; w"},
        {L"<Eb=\"1\"/>", L"E", L"b", L""},
        {L"<E x=\"1\"/>", L"E", L"a", L""},
        {L"<Data id=\"7\"/>", L"Data", L"a", L"7"},
        {L"<E a=\"1\"", L"E", L"a", L""},
    };
    for (const AttributeCase& c : cases) {
        QBXMLObject object;
        object.setText(QBUString(c.text));
        EXPECT_EQ(c.expected, object.getAttribute(QBUString(c.name), QBUString(c.attribute)).str())
            << QBString::fromWide(c.text) << " / " << QBString::fromWide(c.attribute);
    }
}

TEST(XMLAttributes, ValuesNumbersAndNarrowForms)
{
    QBXMLObject object;
    object.setText(QBUString(L"<r><E n=\"0x10\"/><E n=\"12abc\"/><E n=\" -5\"/><E f=\"2.5\"/><E n=\"\"/></r>"));
    // Elements without the attribute and those with an empty value are left out, so five elements
    // give three values. The values come back as written, with the blank before -5.
    EXPECT_EQ((Texts{L"0x10", L"12abc", L" -5"}),
              texts(object.getAttributeValues(QBUString(L"E"), QBUString(L"n"))));
    // The first value, 0x10, is read as decimal and stops at the x, which gives 0.
    EXPECT_EQ(0, object.getAttributeInt(QBUString(L"E"), QBUString(L"n")));
    // An absent attribute gives 0 too, so the number alone does not show whether the attribute was
    // there.
    EXPECT_EQ(0, object.getAttributeInt(QBString("E"), QBString("missing")));
    // The first three E elements have no f, and the lookup passes over them to the one that has.
    EXPECT_FLOAT_EQ(2.5f, object.getAttributeFloat(QBString("E"), QBString("f")));
    EXPECT_FLOAT_EQ(0.0f, object.getAttributeFloat(QBUString(L"E"), QBUString(L"missing")));

    // The number lookups take the first value of the name, so 12abc needs a text of its own to be
    // reached.
    QBXMLObject second;
    second.setText(QBUString(L"<E n=\"12abc\"/>"));
    EXPECT_EQ(12, second.getAttributeInt(QBString("E"), QBString("n")));
    EXPECT_EQ("12abc", second.getAttribute(QBString("E"), QBString("n")).str());
}

TEST(XMLAttributes, KeyedLookups)
{
    QBXMLObject config;
    config.setText(QBUString(L"<QBConfig><Plugin type=\"validation\" file=\"v.so\"/>"
                             L"<Plugin type=\"Inventory\" file=\"i.so\"/>"
                             L"<Plugin type=\"VALIDATION\" file=\"w.so\"/><Plugin type=\"validation\"/></QBConfig>"));
    // The key's value is compared without regard to case. The third Plugin matches as well, but
    // findAttribute stops at the first one.
    EXPECT_EQ(L"v.so", config.findAttribute(QBUString(L"Plugin"), QBUString(L"file"), QBUString(L"type"),
                                            QBUString(L"VALIDATION")).str());
    EXPECT_EQ("i.so", config.findAttribute(QBString("Plugin"), QBString("file"), QBString("type"),
                                           QBString("inventory")).str());
    EXPECT_EQ(L"", config.findAttribute(QBUString(L"Plugin"), QBUString(L"file"), QBUString(L"type"),
                                        QBUString(L"execution")).str());
    // The last Plugin matches the key but has no file, so it adds no entry to the list.
    EXPECT_EQ((Texts{L"v.so", L"w.so"}),
              texts(config.findAttributes(QBUString(L"Plugin"), QBUString(L"file"), QBUString(L"type"),
                                          QBUString(L"validation"))));

    // The outer element's text reaches its end tag and holds the nested
    // one; the attributes found first are the outer element's.
    QBXMLObject nested;
    nested.setText(QBUString(L"<P k=\"a\" r=\"1\"><P k=\"b\" r=\"2\"/></P>"));
    EXPECT_EQ(L"1", nested.findAttribute(QBUString(L"P"), QBUString(L"r"), QBUString(L"k"), QBUString(L"A")).str());
    EXPECT_EQ(L"", nested.findAttribute(QBUString(L"P"), QBUString(L"r"), QBUString(L"k"), QBUString(L"b")).str());
}

// An attribute is written with a blank on either side, which gives two blanks between neighbours
// and one before ">". An element without attributes has no blank at all.
TEST(XMLBuilding, BuildElement)
{
    std::vector<QBXMLAttribute> attributes;
    attributes.push_back(QBXMLAttribute("type", "hard"));
    // An attribute made from a name alone has no value and must not show up in the result.
    attributes.push_back(QBXMLAttribute("empty"));
    attributes.push_back(QBXMLAttribute("result", "true"));
    EXPECT_EQ(L"<Validation type=\"hard\"  result=\"true\" ></Validation>",
              QBXMLObject::buildElement(QBUString(L"Validation"), attributes, QBUString()).str());

    std::vector<QBXMLAttribute> one;
    one.push_back(QBXMLAttribute("v", "a<b"));
    // The attribute's value is escaped but the content is inserted as it stands, which lets it
    // hold child elements. Plain text therefore has to go through escape before it is passed as
    // content.
    EXPECT_EQ(L"<M v=\"a&lt;b\" >x &amp; <y></M>",
              QBXMLObject::buildElement(QBUString(L"M"), one, QBUString(L"x &amp; <y>")).str());
    EXPECT_EQ(L"<M></M>", QBXMLObject::buildElement(QBUString(L"M"), {}, QBUString()).str());
}

// The child goes in front of the end tag, and an empty-element form is opened up for it. Only the
// named elements survive: text before, between and behind them is dropped, and a text without such
// an element gives the empty string. An element nested in one of the same name ends at the first
// end tag, so <X><X>i</X></X> loses its outer </X>.
TEST(XMLBuilding, AppendChildTable)
{
    const struct {
        const wchar_t* text;
        const wchar_t* name;
        const wchar_t* child;
        const wchar_t* expected;
    } cases[] = {
        {L"<X a=\"1\"/>", L"X", L"<C/>", L"<X a=\"1\"><C/></X>"},
        {L"<X></X>", L"X", L"<C/>", L"<X><C/></X>"},
        {L"<X>1</X>junk<X/>", L"X", L"<C/>", L"<X>1<C/></X><X><C/></X>"},
        {L"lead<X>in</X>tail", L"X", L"c", L"<X>inc</X>"},
        {L"<Y></Y>", L"X", L"c", L""},
        {L"<X><X>i</X></X>", L"X", L"c", L"<X><X>ic</X>"},
        {L"<X>", L"X", L"c", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected,
                  QBXMLObject::appendChild(QBUString(c.text), QBUString(c.name), QBUString(c.child)).str())
            << QBString::fromWide(c.text);
    }
}

// escape leaves the five named references alone, so escaping twice changes nothing more, while
// "&#38;" and an "&amp" without its semicolon do get their "&" escaped. unescape reads its own
// result again after resolving &amp;, so &amp;lt; goes through &lt; to "<". The two are not exact
// inverses: a literal &lt; passes escape unchanged and comes back as "<".
TEST(XMLBuilding, EscapeAndUnescapeTables)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } escapes[] = {
        {L"a<b & c", L"a&lt;b &amp; c"},
        {L"&lt;", L"&lt;"},
        {L"&#38;", L"&amp;#38;"},
        {L"\"'>", L"&quot;&apos;&gt;"},
        {L"&amp", L"&amp;amp"},
        {L"&", L"&amp;"},
        {L"&quot;&apos;&gt;&amp;", L"&quot;&apos;&gt;&amp;"},
        {L"", L""},
    }, unescapes[] = {
        {L"&amp;lt;", L"<"},
        {L"&amp;amp;", L"&"},
        {L"&amp;amp;gt;", L">"},
        {L"&lt;&gt;&quot;&apos;", L"<>\"'"},
        {L"&lt", L"&lt"},
        {L"&&amp;;", L"&&;"},
        {L"&#38;", L"&#38;"},
        {L"&amp;&amp;", L"&&"},
        {L"a &amp; b", L"a & b"},
        {L"&lt;amp;", L"<amp;"},
    };
    for (const auto& c : escapes)
        EXPECT_EQ(c.out, QBXMLObject::escape(QBUString(c.in)).str()) << QBString::fromWide(c.in);
    for (const auto& c : unescapes)
        EXPECT_EQ(c.out, QBXMLObject::unescape(QBUString(c.in)).str()) << QBString::fromWide(c.in);
}

TEST(XMLObjectLoad, ReadsFilesAndKeepsTextOnFailure)
{
    testing_support::TempDir dir;
    dir.write("narrow.xml", "<r a=\"1\"/>");
    // The first two bytes are the UTF-16 little-endian byte order mark, and each character behind
    // it takes two bytes. The length of 10 must be given, because the string would otherwise end
    // at the first zero byte.
    dir.write("wide.xml", std::string("\xFF\xFE<\0r\0/\0>\0", 10));
    QBXMLObject object;
    object.load(QBString(dir.path("narrow.xml")));
    EXPECT_EQ(L"<r a=\"1\"/>", object.getText().str());
    EXPECT_EQ(L"1", object.getAttribute(QBUString(L"r"), QBUString(L"a")).str());
    object.load(QBString(dir.path("wide.xml")));
    EXPECT_EQ(L"<r/>", object.getText().str());

    // Written as a try block because EXPECT_THROW would check only the type and not the code. FAIL
    // reports and returns, so the handler does not catch it.
    try {
        object.load(QBString(dir.path("missing.xml")));
        FAIL() << "no exception";
    } catch (const QBException& e) {
        EXPECT_EQ(6047, e.getCode());
    }
    // The text of the last successful load must survive the failed one.
    EXPECT_EQ(L"<r/>", object.getText().str());

    QBXMLObject copy(object);
    EXPECT_EQ(L"<r/>", copy.getText().str());
    QBXMLObject assigned;
    assigned = copy;
    // Assigning an object to itself must not lose its text.
    assigned = assigned;
    EXPECT_EQ(L"<r/>", assigned.getText().str());
}

}  // namespace
