// The service tag, asset tag, state value and boot flag functions over CMOS
// bytes, SMI answers, token places and a "_UP_" structure that the input
// chooses. Beside "no crash": the queries never throw, their texts come
// stripped, an SMI tag reads as the answer's bytes, CMOS tags and the state
// value read back as written, a tag that would leave its bank leaves CMOS as
// it was, and the boot flag is found, set and cleared exactly when its
// structure is there.
#include "qbsetup/smbios/CmosRWFactory.h"
#include "tests/fuzz/qbsetup/smbios/FuzzImage.h"
#include "tests/fuzz/qbsetup/tokens/FuzzSmiDriver.h"
#include "tests/qbsetup/smbios/support/PlatformScope.h"
#include "qbsetup/smbios/Smi.h"
#include "qbsetup/smbios/SystemInfoTags.h"
#include "qbsetup/smbios/TokenTable.h"
#include "tests/qbsetup/support/FakePlatform.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const uint16_t kServiceBank = 0x70, kOtherBank = 0x72;

// The input read front to back; bytes past its end read as zero.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t byte() { return at < size ? data[at++] : (++at, 0); }
    uint16_t word() { return static_cast<uint16_t>(byte() | byte() << 8); }
    std::string text(size_t n)
    {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(static_cast<char>(byte()));
        return out;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// How the BIOS answers: a status per class-11 select, one for every other
// request, and the 12 tag bytes of the two reading selects.
struct Answers {
    int32_t tagStatus[4];
    int32_t otherStatus;
    uint32_t key;
    uint8_t assetTag[12], serviceTag[12];
};

int32_t statusOf(uint8_t bits)
{
    return bits == 0 ? 0 : -static_cast<int32_t>(bits);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> answer(const Answers& a, std::vector<uint8_t> request)
{
    if (request.size() < 52)
        return request;
    const uint16_t cls = static_cast<uint16_t>(request[16] | request[17] << 8);
    const uint16_t select = static_cast<uint16_t>(request[18] | request[19] << 8);
    if (cls == 11 && select < 4) {
        put32(request, 36, static_cast<uint32_t>(a.tagStatus[select]));
        const uint8_t* tag = select == 0 ? a.assetTag : select == 2 ? a.serviceTag : nullptr;
        if (tag)
            std::memcpy(&request[40], tag, 12);
    } else {
        put32(request, 36, static_cast<uint32_t>(a.otherStatus));
        put32(request, 40, a.key);
    }
    return request;
}

// The SMI tag text: the 12 answer bytes up to the first zero, cut at a 0xFF.
std::string smiTag(const uint8_t* bytes)
{
    std::string out;
    for (int i = 0; i < 12 && bytes[i] != 0 && bytes[i] != 0xFF; ++i)
        out.push_back(static_cast<char>(bytes[i]));
    return out;
}

std::string taken(char* text)
{
    check(text != nullptr);
    const std::string out(text);
    freeQueryString(text);
    return out;
}

void checkQueried(char* text)
{
    if (text != nullptr) {
        const size_t n = std::strlen(text);
        check(n == 0 || text[n - 1] != ' ');
    }
    freeQueryString(text);
}

std::vector<uint8_t> tableBytes(uint8_t service, uint8_t asset, uint8_t low, uint8_t high)
{
    using namespace smbiostest;
    const Structure structures[] = {
        systemInformation("Tarnwick Works", "Quayside 9", "SYS-77   "),
        chassis("CHS-41", "ASSET-CH"),
        smiTokenStructure(0xDA00, 0x00B2, 0x5A, {}),
        cmosTokenStructure(0xD400, kServiceBank, kServiceBank + 1, 1, 0, 0, 0, {{0xC003, service, 0, 5}}),
        cmosTokenStructure(0xD401, kOtherBank, kOtherBank + 1, 1, 0, 0, 0,
                           {{0xC000, asset, 0, 10}, {0x83, low, 0, 1}, {0x84, high, 0, 1}}),
        endOfTable(),
    };
    std::vector<uint8_t> out;
    for (const Structure& s : structures) {
        const std::vector<uint8_t> b = s.bytes();
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// The owner's part of the state value after the owner stored a value, by
// the rules of the setter and of the query.
int ownerPartAfterSetting(int value, int owner)
{
    const bool highByteOwner = (owner & 0xF000) == 0xF000;
    int stored = owner == 0 ? value & ~0x8000 : highByteOwner ? (value & ~0xFF00) | owner : (value & ~0xF000) | owner;
    stored &= 0xFFFF;
    if (owner == 0)
        return (stored & 0x8000) ? 0 : stored;
    if (highByteOwner)
        return (stored & 0xFF00) == owner ? stored & 0x00FF : 0;
    return (stored & 0xF000) == owner ? stored & 0x0FFF : 0;
}

std::vector<uint8_t> bank(SimCmos& cmos, uint16_t index)
{
    std::vector<uint8_t> out;
    for (uint32_t o = 0; o < 256; ++o)
        out.push_back(cmos.at(index, o));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static smbiosfuzz::FuzzImage image;
    static tokenfuzz::FuzzSmiDriver driver;
    // The factories instance() makes take the recording fake.
    qbtest::processFake();
    static uint32_t lastUp = 0xF8000;
    if (size > 1024)
        return 0;
    Input in(data, size);
    const uint8_t serviceAt = in.byte(), assetAt = in.byte(), lowAt = in.byte(), highAt = in.byte();
    const uint8_t ownerByte = in.byte();
    const int owners[] = {0, ((ownerByte >> 4) % 15 + 1) << 12, 0xF000 | (ownerByte >> 4) << 8, ownerByte << 8};
    const int owner = owners[ownerByte & 3];
    const int value = in.word();
    const uint8_t upOffset = in.byte(), upMask = in.byte();
    const uint32_t upAt = 0xF0100 + in.word() % (0xFFFF4 - 0xF0100 + 1);
    const uint8_t flags = in.byte();
    const bool withUp = flags & 1, setOn = flags & 2;
    const uint32_t serviceLength = flags >> 2 & 7, assetLength = (flags >> 5) * 2;
    const std::string serviceTag = in.text(7), assetTag = in.text(10);
    Answers answers;
    const uint8_t statuses = in.byte();
    for (int i = 0; i < 4; ++i)
        answers.tagStatus[i] = statusOf(statuses >> (2 * i) & 3);
    answers.otherStatus = statusOf(in.byte() & 3);
    answers.key = in.word();
    for (uint8_t& b : answers.assetTag)
        b = in.byte();
    for (uint8_t& b : answers.serviceTag)
        b = in.byte();

    SimCmos cmos;
    cmos.tracing = false;
    for (uint16_t index : {kServiceBank, kOtherBank})
        for (uint32_t o = 0; o < 256; ++o)
            cmos.at(index, o) = in.byte();
    qbtest::FakePlatform platform(cmos, driver);

    const std::vector<uint8_t> table = tableBytes(serviceAt, assetAt, lowAt, highAt);
    image.placeTable(table.data(), static_cast<uint16_t>(table.size()), 6);
    image.place(lastUp, nullptr, 0);
    const uint8_t up[10] = {'_', 'U', 'P', '_', 1, 0, upOffset, 0, 0, upMask};
    if (withUp)
        image.place(upAt, up, sizeof up);
    lastUp = upAt;

    smbiostest::resetPlatformFactories();
    smbiostest::resetSmbiosFactories();
    smbiostest::makeFactory<cmos::CmosRWFactory, cmos::CmosRWFactoryImpl>(platform);
    smbiostest::makeFactory<smi::SmiFactory, smi::SmiFactoryImpl>(platform);
    smbiostest::useMemoryImage(image.path(), 1, 0, smbiosfuzz::FuzzImage::kEntryAt);
    driver.answerFor = [&](const std::vector<uint8_t>& request) { return answer(answers, request); };

    // What is there before anything is written.
    checkQueried(queryServiceTag());
    checkQueried(queryAssetTag());
    if (answers.tagStatus[2] == 0)
        check(taken(readServiceTagSmi()) == smiTag(answers.serviceTag));
    if (answers.tagStatus[0] == 0)
        check(taken(readAssetTagSmi()) == smiTag(answers.assetTag));
    const int format = queryPasswordFormat();
    check(format >= 0 && format <= 2);

    // CMOS tags read back as written; one that would leave its bank is not
    // written at all.
    const std::vector<uint8_t> serviceBank = bank(cmos, kServiceBank);
    setServiceTag(nullptr, serviceTag.c_str(), serviceLength);
    if (serviceAt + 6u <= 256u) {
        char expected[8] = {0};
        for (uint32_t i = 0; i < serviceLength && i < 7 && serviceTag[i]; ++i)
            expected[i] = serviceTag[i];
        packServiceTag(expected, serviceLength);
        unpackServiceTag(expected);
        check(taken(readServiceTagCmos()) == expected);
    } else {
        check(bank(cmos, kServiceBank) == serviceBank);
    }
    const std::vector<uint8_t> otherBank = bank(cmos, kOtherBank);
    setAssetTag(nullptr, assetTag.c_str(), assetLength);
    if (assetAt + 11u <= 256u) {
        const std::string expected(assetTag.c_str(), std::min<size_t>(std::strlen(assetTag.c_str()),
                                                                      std::min<uint32_t>(assetLength, 10)));
        check(taken(readAssetTagCmos()) == expected);
    } else {
        check(bank(cmos, kOtherBank) == otherBank);
    }

    // The state value keeps the owner's part.
    check(hasStateBytes() == 1);
    const int before = queryStateBytes(owner);
    check(before >= 0 && before <= 0x7FFF);
    setStateBytes(value, owner);
    if (lowAt != highAt)
        check(queryStateBytes(owner) == ownerPartAfterSetting(value, owner));

    // The boot flag, only where its structure is.
    const std::vector<uint8_t> flagBank = bank(cmos, kOtherBank);
    const int raw = queryUpBootFlagRaw();
    check(raw == (withUp ? 2 + ((cmos.at(kOtherBank, upOffset) & upMask) == upMask) : 0));
    check(setUpBootFlag(setOn ? 1 : 0) == (withUp ? 1 : 0));
    if (withUp)
        check(queryUpBootFlag() == (setOn || upMask == 0 ? 1 : 0));
    else
        check(bank(cmos, kOtherBank) == flagBank);

    smbiostest::resetPlatformFactories();
    smbiostest::resetSmbiosFactories();
    return 0;
}
