// Fuzz input as wide text: every byte one character, as the framework
// widens narrow files; the running kernel fixed so that nothing depends on
// the machine.
#ifndef QBSETUP_FUZZ_PACKAGE_FUZZTEXT_H
#define QBSETUP_FUZZ_PACKAGE_FUZZTEXT_H

#include "qbsetup/framework/QBKernelRelease.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_package {

inline std::wstring widen(const std::uint8_t* data, std::size_t size)
{
    std::wstring text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i]);
    return text;
}

inline void fixKernel()
{
    static qbsystem::FixedKernelRelease kernel("2.6.18-8.el5");
    static qbsystem::ScopedKernelRelease bound(kernel);
}

}  // namespace fuzz_package

#endif
