// The framework's conversions are specified for the default locale, which
// qbsetup never changes; the tests run in it too.
#include <gtest/gtest.h>

#include <clocale>

namespace {

class CLocale : public ::testing::Environment {
public:
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
};

const ::testing::Environment* const kCLocale = ::testing::AddGlobalTestEnvironment(new CLocale);

}  // namespace
