// Fuzz input as wide text: every byte one character, as the framework
// widens narrow files; the running kernel fixed so that nothing depends on
// the machine.
#ifndef QBSETUP_FUZZ_PACKAGE_FUZZTEXT_H
#define QBSETUP_FUZZ_PACKAGE_FUZZTEXT_H

#include "tests/qbsetup/support/FakePlatform.h"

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
    // The recording fake's kernel, 2.6.18-8.el5.
    qbtest::processFake();
}

}  // namespace fuzz_package

#endif
