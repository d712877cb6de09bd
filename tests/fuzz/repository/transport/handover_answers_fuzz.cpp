// The digest hand-over over controller answers from the input: its first
// byte is the digest's length (at most 40), then the digest's characters,
// then the exchanges (InputAnswers.h), a session first. Beside not
// crashing: exactly one header and four digest requests go out, in that
// order, each with the handle the hand-over began with; the header names
// the drop box's mask, the parts carry the digest's first 32 characters in
// order and zeros after them; the result is the status of the last part.
#include "tests/fuzz/repository/transport/InputAnswers.h"
#include "repository/Catalogue.h"
#include "repository/secureTelmo.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t length = data[0] % 41;
    if (size < 1 + length)
        return 0;
    const std::string digest(reinterpret_cast<const char*>(data + 1), length);
    resetTelmoCatalogue();
    telmoPartInfo[dynPartSlot].attachMask = 0x0100;
    fuzzanswers::InputAnswers answers(data + 1 + length, size - 1 - length);
    secureTelmo client(answers.host);
    answers.bind();
    client.BeginTelmoSession(1200);
    const sessionHandle session = client.session();
    const size_t before = answers.exchanges();

    const bool handedOver = client.SecureTelmoCopy(session, digest);

    std::vector<size_t> sent; // the hand-over's own requests, not its polls
    for (size_t i = before; i < answers.requests().size(); ++i) {
        const fuzzanswers::Request& r = answers.requests()[i];
        if (r[1] == 0xA2 && r[2] == SUB_HASH)
            sent.push_back(i);
    }
    FUZZ_CHECK(sent.size() == 5);
    for (size_t n = 0; n < sent.size(); ++n) {
        const fuzzanswers::Request& r = answers.requests()[sent[n]];
        FUZZ_CHECK(r[0] == 0xC0);
        FUZZ_CHECK((r[3] | r[4] << 8) == session.handle);
        FUZZ_CHECK(r[5] == (n == 0 ? 0 : 1));
        if (n == 0) {
            FUZZ_CHECK((r[6] | r[7] << 8) == 0x0100);
            continue;
        }
        for (size_t b = 0; b < 10; ++b) {
            const size_t at = (n - 1) * 10 + b;
            const uint8_t expected = at < 32 && at < digest.size() ? static_cast<uint8_t>(digest[at]) : 0;
            FUZZ_CHECK(r[6 + b] == expected);
        }
        FUZZ_CHECK(r[16] == 0);
    }
    // Only the last part decides: an exchange the library reports as not
    // done, and whose block does not read pending, is a refusal.
    const size_t last = sent.back();
    if (!answers.done()[last] && answers.answers()[last][2] != TELMO_PENDING)
        FUZZ_CHECK(!handedOver);
    // A success needs a last answer that reads success, or a pending one a
    // poll turned into success.
    if (handedOver)
        FUZZ_CHECK(answers.answers()[last][2] == 0 || answers.exchanges() > last + 1);
    FUZZ_CHECK(answers.exchanges() <= answers.bound(16));
    return 0;
}
