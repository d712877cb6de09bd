// Tests of the document model run on a fixed kernel release (the process
// fake's), so that the OperatingSystem element every document writes does
// not depend on the machine running the tests.
#ifndef QBSETUP_TESTS_FRAMEWORK_KERNELFIXTURE_H
#define QBSETUP_TESTS_FRAMEWORK_KERNELFIXTURE_H

#include "tests/qbsetup/support/FakePlatform.h"

#include <gtest/gtest.h>

namespace testing_support {

// What a 2.6.18 kernel makes every document write.
inline const wchar_t* runningSystemElement()
{
    return L"<OperatingSystem majorVersion=\"2.6\"  minorVersion=\"18\"  spMajorVersion=\"0\"  "
           L"spMinorVersion=\"0\" ></OperatingSystem>";
}

class OnKernel : public ::testing::Test {
protected:
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
};

template <typename Param>
class OnKernelWithParam : public ::testing::TestWithParam<Param> {
protected:
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
};

}  // namespace testing_support

#endif
