// The capability queries over controller answers from the input
// (InputAnswers.h). Beside not crashing: the system kind is asked twice and
// only the second answer counts; the support query asks once and, after a
// supporting answer, asks the system kind; its result follows the firmware
// minimums of the kind (a failed kind query counts as monolithic); a
// controller that does not support the check makes the dependency check
// succeed at once, and no dependency check ever writes to the caller's
// stream without a drop box.
#include "tests/fuzz/repository/transport/InputAnswers.h"
#include "repository/secureTelmo.h"

#include <cstdint>
#include <sstream>

namespace {

// What the system-kind query makes of its second exchange (index at).
int kindOf(const fuzzanswers::InputAnswers& a, size_t at)
{
    if (!a.done()[at])
        return -1;
    return a.answers()[at][2] != 0 ? 1 : 0;
}

// What the support query that began at exchange `at` answers by the Part,
// and how many exchanges it took.
int supportOf(const fuzzanswers::InputAnswers& a, size_t at, size_t& exchanges)
{
    exchanges = 1;
    if (!a.done()[at])
        return -1;
    if (a.answers()[at][2] != 0)
        return 0;
    exchanges = 3;
    const bool modular = kindOf(a, at + 2) == 0;
    const uint8_t major = a.answers()[at][3], minor = a.answers()[at][4];
    return major >= (modular ? 2 : 1) && minor >= (modular ? 20 : 30) ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzanswers::InputAnswers answers(data, size);
    secureTelmo client(answers.host);
    answers.bind();

    const int kind = client.isMonolithic();
    FUZZ_CHECK(answers.exchanges() == 2);
    FUZZ_CHECK(answers.requests()[0][0] == 0xC0 && answers.requests()[0][1] == 0xBD);
    FUZZ_CHECK(kind == kindOf(answers, 1));

    const int supported = client.isDepCheckSupported();
    FUZZ_CHECK(answers.requests()[2][1] == 0xBF && answers.requests()[2][2] == 0x01);
    size_t asked = 0;
    FUZZ_CHECK(supported == supportOf(answers, 2, asked));
    FUZZ_CHECK(answers.exchanges() == 2 + asked);

    // A wrong mode and no session: nothing reaches a drop box, and a
    // controller without the check passes it at once.
    std::stringstream stream;
    stream << "kept";
    const size_t before = answers.exchanges();
    const bool passed = client.doDepCheck(stream, twl_query_current_records);
    FUZZ_CHECK(stream.str() == "kept");
    const int support = supportOf(answers, before, asked);
    FUZZ_CHECK(answers.exchanges() == before + asked);
    FUZZ_CHECK(passed == (support == 0));
    if (!passed)
        FUZZ_CHECK(client.getVRIMError() == VRIM_INVALID_QUERY);
    return 0;
}
