/*
 * Checks how exception messages are expanded from named parameters and how the exception classes
 * are caught. A message is a template in which "%(name)s" takes a string, "%(name)i" a number and
 * "%%" a percent sign, and what() expands it from the parameters held at that moment. The later
 * tests throw concrete classes and catch them through their family bases, so the inheritance tree
 * is pinned as well as the text.
 */
#include "qbsetup/smbios/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

using Plain = smbios::Exception<smbios::IException>;

// One row: the template given to the exception and the exact text what() must return.
struct Expansion {
    const char* message;
    const char* expected;
};

// Parameters every expansion case can use.
Plain withParameters(const char* message) {
    Plain e(message);
    e.setParameter("name", std::string("value"));
    e.setParameter("n", 42u);
    e.setParameter("zero", 0u);
    e.setParameter("max", 0xFFFFFFFFu);
    // Converts to 4294967295, the same as "max", because numeric parameters are unsigned.
    e.setParameter("minus", static_cast<uint32_t>(-1));
    // Strings and numbers are stored apart, so the next call does not replace this one and the
    // placeholder's last letter picks between them.
    e.setParameter("both", std::string("text"));
    e.setParameter("both", 7u);
    // Inserted text is scanned again, so this value comes out as "50%" and the placeholder inside
    // "ref" below becomes 42.
    e.setParameter("pct", std::string("50%%"));
    e.setParameter("ref", std::string("#%(n)i#"));
    // A name of 28 characters is still recognised as a placeholder. With 29 the placeholder stays
    // in the message as written, even though the parameter is set.
    e.setParameter(std::string(28, 'a'), std::string("long"));
    e.setParameter(std::string(29, 'b'), std::string("longer"));
    return e;
}

class ExpansionTest : public ::testing::TestWithParam<Expansion> {};

TEST_P(ExpansionTest, ExpandsAsWritten) {
    // Kept in a local because what() returns a pointer, which must stay valid during the
    // comparison.
    Plain e = withParameters(GetParam().message);
    EXPECT_STREQ(GetParam().expected, e.what());
}

// Text that is not a complete placeholder is kept unchanged, such as a wrong last letter or a
// missing ")". A percent sign made from "%%" is not scanned again, so "%%(name)s" ends as
// "%(name)s". In "%(a %(n)i" the name is "a %(n", which is unset, so the whole placeholder becomes
// 0.
const Expansion kExpansions[] = {
    {"", ""},
    {"no placeholders here", "no placeholders here"},
    {"a %(name)s b", "a value b"},
    {"%(n)i-%(zero)i-%(max)i-%(minus)i", "42-0-4294967295-4294967295"},
    {"100%%", "100%"},
    {"%%%%", "%%"},
    {"%%(name)s", "%(name)s"},
    {"ends with %", "ends with %"},
    {"%(name)s then %(n)i", "value then 42"},
    {"%(name)s then %(n)", "value then %(n)"},
    {"%(name)s and %(n", "value and %(n"},
    // The name runs to the first ")" even across another placeholder; such
    // names are never set.
    {"%(oops %(name)s)s", ")s"},
    {"%(a %(n)i", "0"},
    {"%(name)S %(name)I %(name)x %(n)i", "%(name)S %(name)I %(name)x 42"},
    {"%(aaaaaaaaaaaaaaaaaaaaaaaaaaaa)s", "long"},
    {"%(bbbbbbbbbbbbbbbbbbbbbbbbbbbbb)s", "%(bbbbbbbbbbbbbbbbbbbbbbbbbbbbb)s"},
    {"%(pct)s", "50%"},
    {"%(ref)s", "#42#"},
    {"%(both)s %(both)i", "text 7"},
    {"%x %(n)i", "%x 42"},
    {"%()s|%()i", "|0"},
    // The scan goes on after a "%(" that no ")" follows.
    {"%(name)s %( then 100%%", "value %( then 100%"},
};

// Test names may hold only letters, digits and underscores, so rows are named by index and not by
// message. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Messages, ExpansionTest, ::testing::ValuesIn(kExpansions),
                         [](const ::testing::TestParamInfo<Expansion>& info) { return "Row" + std::to_string(info.index); });

TEST(ExceptionTest, ParametersCanChangeBetweenCalls) {
    Plain e("%(x)s/%(y)i");
    e.setParameter("x", std::string("one"));
    e.setParameter("y", 1u);
    EXPECT_STREQ("one/1", e.what());
    // what() has already run once here, so the next call must expand afresh and not return the
    // earlier text.
    e.setParameter("x", std::string("two"));
    e.setParameter("y", 2u);
    EXPECT_STREQ("two/2", e.what());
    EXPECT_EQ("two", e.getParameterString("x"));
    EXPECT_EQ(2u, e.getParameterNumber("y"));
    // Replaces only the template; the parameters set before remain and are used by the new one.
    e.setMessageString("now %(x)s");
    EXPECT_STREQ("now two", e.what());
}

TEST(ExceptionTest, UnsetParametersReadAsEmptyAndZero) {
    // Unset names are not an error: the string form expands to nothing and the number form to 0,
    // matching what the getters return.
    Plain e("[%(missing)s][%(missing)i]");
    EXPECT_EQ("", e.getParameterString("missing"));
    EXPECT_EQ(0u, e.getParameterNumber("missing"));
    EXPECT_STREQ("[][0]", e.what());
}

TEST(ExceptionTest, CopyStartsWithEmptyOutputAndSameText) {
    smbios::ParseExceptionImpl source("at %(where)i: %(what)s");
    source.setParameter("where", 16u);
    source.setParameter("what", std::string("bad"));
    EXPECT_STREQ("at 16: bad", source.what());
    // Taken after what() has run on the source. The copy holds its own parameters, so the later
    // change to "what" must not reach it.
    smbios::ParseExceptionImpl copy(source);
    source.setParameter("what", std::string("changed"));
    EXPECT_STREQ("at 16: bad", copy.what());
    EXPECT_STREQ("at 16: changed", source.what());
}

// A parameter that leads back to its own placeholder, directly or through
// another, would rescan forever; the expansion stops after a bounded number
// of replacements and keeps the text before it.
TEST(ExceptionTest, SelfReferenceEnds) {
    // Each replacement puts in one more x followed by the same placeholder: "start x%(self)s",
    // then "start xx%(self)s", and so on until the limit.
    Plain direct("start %(self)s");
    direct.setParameter("self", std::string("x%(self)s"));
    std::string text = direct.what();
    EXPECT_EQ(0u, text.rfind("start x", 0));
    // Only characters from the template and the parameter may appear, so cutting the expansion
    // short adds nothing foreign to the text.
    EXPECT_EQ(std::string::npos, text.find_first_not_of("startx %(elf)", 0));
    // Each replacement makes the text one character longer, so its length is the replacement limit
    // plus a small constant for the fixed parts.
    EXPECT_LE(text.size(), 8 + smbios::kMaxMessageReplacements + 16);

    // Here the number of placeholders doubles with every round through "a" and "b". The text is
    // not pinned, only that what() returns.
    Plain mutual("%(a)s");
    mutual.setParameter("a", std::string("%(b)s%(b)s"));
    mutual.setParameter("b", std::string("%(a)s"));
    EXPECT_NE(nullptr, mutual.what());
}

// Checks one exception class twice: the static asserts fix its place in the tree at compile time,
// and the throw shows that a handler for the family catches it with its text and kind intact.
template <class Thrown, class Kind, class Family>
void expectCaughtAs() {
    static_assert(std::is_base_of<smbios::Exception<Kind>, Thrown>::value, "thrown class over its kind");
    static_assert(std::is_base_of<Family, Kind>::value, "kind under its family");
    static_assert(std::is_base_of<smbios::IException, Family>::value, "family under the root");
    try {
        Thrown t("kind %(k)i");
        t.setParameter("k", 3u);
        // Throws a copy of the local with its full type, so parameters set before the throw must
        // survive into the handler.
        throw t;
    } catch (const Family& e) {
        EXPECT_STREQ("kind 3", e.what());
        // The handler sees only the family, and the cast confirms that the more specific kind can
        // still be recovered from it.
        EXPECT_NE(nullptr, dynamic_cast<const Kind*>(&e));
        return;
    } catch (...) {
    }
    // Reached when another handler took the exception, since the expected one returns early.
    ADD_FAILURE() << "not caught through its family";
}

// The third argument is the nearest base a handler would name: the root for the first two, and an
// area's own family for the others. A new exception class needs its own line here to be covered.
TEST(ExceptionTest, EveryKindIsCaughtThroughItsFamily) {
    using namespace smbios;
    expectCaughtAs<InternalErrorImpl, InternalError, IException>();
    expectCaughtAs<NotImplementedImpl, NotImplemented, IException>();
    expectCaughtAs<ParameterExceptionImpl, ParameterException, SmbiosException>();
    expectCaughtAs<ParseExceptionImpl, ParseException, SmbiosException>();
    expectCaughtAs<StringUnavailableImpl, StringUnavailable, SmbiosException>();
    expectCaughtAs<DataOutOfBoundsImpl, DataOutOfBounds, SmbiosException>();
    expectCaughtAs<DerefNullPointerImpl, DerefNullPointer, TokenException>();
    expectCaughtAs<InvalidTokenTableModeImpl, InvalidTokenTableMode, TokenException>();
    expectCaughtAs<InvalidChecksumImpl, InvalidChecksum, TokenException>();
    expectCaughtAs<InvalidAccessModeImpl, InvalidAccessMode, TokenException>();
    expectCaughtAs<ParameterErrorImpl, ParameterError, TokenException>();
    expectCaughtAs<NeedAuthenticationImpl, NeedAuthentication, TokenException>();
    expectCaughtAs<smi::ParameterErrorImpl, smi::ParameterError, smi::SmiException>();
    expectCaughtAs<smi::UnsupportedSmiImpl, smi::UnsupportedSmi, smi::SmiException>();
    expectCaughtAs<smi::UnhandledSmiImpl, smi::UnhandledSmi, smi::SmiException>();
    expectCaughtAs<smi::SmiExecutedWithErrorImpl, smi::SmiExecutedWithError, smi::SmiException>();
    expectCaughtAs<smi::PasswordVerificationFailedImpl, smi::PasswordVerificationFailed, smi::SmiException>();
    expectCaughtAs<smi::InvalidSmiModeImpl, smi::InvalidSmiMode, smi::SmiException>();
    expectCaughtAs<cmos::InvalidCmosRWModeImpl, cmos::InvalidCmosRWMode, cmos::CmosException>();
    expectCaughtAs<memory::AccessErrorImpl, memory::AccessError, memory::MemoryException>();
    expectCaughtAs<memory::OutOfBoundsImpl, memory::OutOfBounds, memory::MemoryException>();
}

TEST(ExceptionTest, KindsOfOneNameInTwoAreasStayApart) {
    try {
        // Handlers are tried in order, so if the two ParameterError kinds were related, the first
        // handler would take this exception before the general one.
        throw smi::ParameterErrorImpl("smi");
    } catch (const smbios::ParameterError&) {
        ADD_FAILURE() << "smi kind caught as the token kind";
    } catch (const std::exception& e) {
        EXPECT_STREQ("smi", e.what());
    }
}

}  // namespace
