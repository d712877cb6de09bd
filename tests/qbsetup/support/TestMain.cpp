// The main of qbsetup's test programs: the process gets the recording fake
// as its platform before any test runs, and every test starts from a fresh
// fake, so no test sees what another set or recorded.
#include "tests/qbsetup/support/FakePlatform.h"

#include <gtest/gtest.h>

namespace {

class FreshFakeForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { qbtest::processFake().reset(); }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qbtest::processFake();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFakeForEachTest);
    return RUN_ALL_TESTS();
}
