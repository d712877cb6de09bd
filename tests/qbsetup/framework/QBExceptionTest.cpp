/*
 * Checks that an exception keeps its code and message, whether built from narrow, wide or
 * QBUString text, and that one thrown by value is caught through a const reference.
 */
#include "qbsetup/framework/QBException.h"

#include <gtest/gtest.h>

namespace {

TEST(QBExceptionTest, CarriesCodeAndMessage)
{
    QBException narrow(6046, "abc");
    EXPECT_EQ(6046, narrow.getCode());
    EXPECT_EQ(L"abc", narrow.getMessage().str());
    EXPECT_EQ("abc", narrow.getNarrowMessage().str());
    EXPECT_EQ(L"w", QBException(1, L"w").getMessage().str());
    EXPECT_EQ(6133, QBException(6133, L"w").getCode());
    EXPECT_EQ(L"u", QBException(2, QBUString(L"u")).getMessage().str());
    EXPECT_EQ(6002, QBException(6002, QBUString(L"u")).getCode());
    // An empty message still gives a readable text, whose first character is the terminator.
    EXPECT_EQ(L'\0', QBException(0, L"").getMessageText()[0]);
}

TEST(QBExceptionTest, ThrownByValueReachesReferenceHandlers)
{
    try {
        throw QBException(6047, QBUString(L"missing x"));
    } catch (const QBException& caught) {
        EXPECT_EQ(6047, caught.getCode());
        EXPECT_STREQ(L"missing x", caught.getMessageText());
        return;
    }
    FAIL() << "not caught by reference";
}

}  // namespace
