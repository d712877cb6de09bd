// Controller answers from the input (InputAnswers.h). A session's
// operations run on them. Beside not crashing: every poll is bounded, the
// codes stay in the client's table, the type is one of the four, and the
// power-supply text stays within the answer.
#include "tests/fuzz/repository/transport/InputAnswers.h"
#include "repository/secureTelmo.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzanswers::InputAnswers answers(data, size);
    secureTelmo client(answers.host);
    answers.bind();
    const int type = client.GetTelmoType();
    FUZZ_CHECK(type >= noTelmoPresent && type <= Liter);
    client.IsTelmoEnabled();
    client.BeginTelmoSession(1200);
    client.getPartInfo(client.getPartIndexInfo());
    client.getDynPartInfo(client.getDynPartIndexInfo());
    client.setStateFlag(5);
    int count = 0;
    client.getPSCount(count);
    FUZZ_CHECK(count >= 0 && count <= 255);
    uint32_t version = 0, flag = 0;
    std::string text;
    client.getPSUVersion(0, version, text, flag);
    FUZZ_CHECK(text.size() <= ipmiblock::DataSize - 13);
    FUZZ_CHECK(flag <= 1);
    client.EndTelmoSession();
    FUZZ_CHECK(fuzzanswers::knownCode(client.getVRIMError()));
    // Every exchange after the first consumes input or ends a poll.
    FUZZ_CHECK(answers.exchanges() <= answers.bound(32));
    FUZZ_CHECK(answers.sleeper.total() <= 3 * answers.bound(32));
    return 0;
}
