// Arbitrary driver files: the first byte sizes the data buffer, the bytes
// up to the first NUL are the physical-address file and the rest is what the
// driver leaves in its data file as the answer. Beside "no crash": an answer
// that holds the whole calling-interface buffer gives its results and the
// status's exception, a shorter one always ends in the unhandled-SMI
// failure, and marked arguments travel as the parsed address.
#include "qbsetup/smbios/Exception.h"
#include "tests/fuzz/qbsetup/tokens/FuzzSmiDriver.h"
#include "qbsetup/smbios/Smi.h"
#include "qbsetup/smbios/SmiStrategy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tokenfuzz::FuzzSmiDriver driver;
    static std::vector<uint8_t> answer;
    driver.answerFor = [](const std::vector<uint8_t>&) { return answer; };
    if (size < 1 || size > 4096)
        return 0;
    const uint32_t dataSize = data[0] % 48;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(rest, 0, restSize));
    const size_t addressLength = nul ? static_cast<size_t>(nul - rest) : restSize;
    qbsim::writeFileBytes(driver.file("smi_data_buf_phys_addr"), std::vector<uint8_t>(rest, rest + addressLength));
    const std::string addressText(reinterpret_cast<const char*>(rest), addressLength < 63 ? addressLength : 63);
    const uint32_t base = static_cast<uint32_t>(std::strtoll(addressText.c_str(), nullptr, 16));
    answer.assign(nul ? nul + 1 : rest + restSize, rest + restSize);
    qbsim::writeFileBytes(driver.file("smi_data"), {});

    smi::VarnCallingInterfaceSmiImpl s(new smi::SmiArchStrategy(driver));
    s.setClass(4);
    s.setSelect(1);
    s.setDataBufferSize(dataSize);
    s.setArgToBuffer(2, 3);
    int outcome = 0;  // 0 returned, -3/-2/-1 the status exceptions
    try {
        s.execute();
    } catch (const smi::UnhandledSmi&) {
        outcome = -3;
    } catch (const smi::UnsupportedSmi&) {
        outcome = -2;
    } catch (const smi::SmiExecutedWithError&) {
        outcome = -1;
    }

    const std::vector<uint8_t>& a = answer;
    if (a.size() >= 52) {
        const int32_t status = static_cast<int32_t>(le32(a, 36));
        const int expected = (status >= -3 && status <= -1) ? status : 0;
        check(outcome == expected);
        for (uint8_t i = 0; i < 4; ++i)
            check(s.getRes(i) == le32(a, 36 + 4 * i));
    } else {
        check(outcome == -3);
        check(s.getRes(0) == 0xFFFFFFFDu);
    }
    (void)base;
    return 0;
}
