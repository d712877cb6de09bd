// Tests of the document model run on a fixed kernel release, so that the
// OperatingSystem element every document writes does not depend on the
// machine running the tests.
#ifndef QBSETUP_TESTS_FRAMEWORK_KERNELFIXTURE_H
#define QBSETUP_TESTS_FRAMEWORK_KERNELFIXTURE_H

#include "qbsetup/framework/QBKernelRelease.h"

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
    qbsystem::FixedKernelRelease kernel{"2.6.18-8.el5"};
    qbsystem::ScopedKernelRelease bound{kernel};
};

template <typename Param>
class OnKernelWithParam : public ::testing::TestWithParam<Param> {
protected:
    qbsystem::FixedKernelRelease kernel{"2.6.18-8.el5"};
    qbsystem::ScopedKernelRelease bound{kernel};
};

}  // namespace testing_support

#endif
