// QBValidate on a package of 500 devices against inventories of 1,000,
// 4,000 and 16,000 devices (one in four of them a package device and the
// others unknown to the package, then every one a package device): time
// per size, the growth from each size to the next (linear is about 4), and
// every document checked for the devices it must hold.
#include "qbsetup/package/QBExports.h"
#include "tests/qbsetup/support/FakePlatform.h"
#include "tests/qbsetup/package/bench/BenchDocuments.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::size_t count(const std::wstring& text, const std::wstring& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

}  // namespace

int main()
{
    qbtest::FixedKernel& kernel = qbtest::processFake().kernel();
    kernel.text = "2.6.18-8.el5";
    const std::wstring description = wide(bench_documents::largePackage());
    const int sizes[] = {1000, 4000, 16000};
    std::printf("%10s %10s %12s %12s %10s\n", "devices", "matched", "seconds", "output chars", "growth");
    bool ok = true;
    for (int every : {4, 1}) {
        double previous = 0;
        for (int size : sizes) {
            const std::wstring text = wide(bench_documents::inventory(size, every));
            const auto start = std::chrono::steady_clock::now();
            wchar_t* document = QBValidate(description.c_str(), text.c_str(), false, false, false);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::wstring result(document);
            QBFreeValidationXML(document);
            const std::size_t matched = count(result, L"<Device ");
            const std::size_t expected = static_cast<std::size_t>((size + every - 1) / every);
            ok = ok && matched == expected && count(result, L"<TargetCompareState>1</TargetCompareState>") == 1;
            std::printf("%10d %10zu %12.3f %12zu %10s\n", size, matched, seconds, result.size(),
                        previous > 0 ? std::to_string(seconds / previous).c_str() : "-");
            previous = seconds;
        }
    }
    std::printf("%s\n", ok ? "documents checked" : "DOCUMENT MISMATCH");
    return ok ? 0 : 1;
}
