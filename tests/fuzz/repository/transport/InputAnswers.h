// The management controller's answers taken from a fuzz input, for the
// targets that drive the repository client's exchanges: each exchange takes
// one byte (0: the library reports the exchange as not done), one
// driver-status byte and the 40 answer bytes; an exhausted input answers
// nothing. The requests are kept as the client sent them. The client's
// host is a recording fake on which no IPMI library is ever found, so
// nothing runs, sleeps or loads.
#ifndef TESTS_FUZZ_REPOSITORY_INPUT_ANSWERS_H
#define TESTS_FUZZ_REPOSITORY_INPUT_ANSWERS_H

#include "repository/IPMITransport.h"
#include "tests/support/FakePlatform.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzzanswers {

constexpr size_t kExchangeBytes = 2 + ipmiblock::DataSize;

using Request = std::array<uint8_t, ipmiblock::DataSize>;

// A broken promise names itself before the abort.
inline void checkAt(bool ok, const char* what, int line)
{
    if (!ok) {
        std::fprintf(stderr, "promise broken at line %d: %s\n", line, what);
        std::abort();
    }
}
#define FUZZ_CHECK(promise) ::fuzzanswers::checkAt((promise), #promise, __LINE__)

// One input's answers, bound as the library's command entry for the
// lifetime of the object (bind() after the client is built: building it
// finds no library and leaves the entry unset).
class InputAnswers {
public:
    InputAnswers(const uint8_t* data, size_t size) : m_data(data), m_left(size), m_size(size)
    {
        current() = this;
    }
    ~InputAnswers()
    {
        pfnCommand = nullptr;
        current() = nullptr;
    }
    InputAnswers(const InputAnswers&) = delete;
    InputAnswers& operator=(const InputAnswers&) = delete;

    void bind() { pfnCommand = &answer; }
    size_t exchanges() const { return m_requests.size(); }
    const std::vector<Request>& requests() const { return m_requests; }
    // The answers given so far, 40 data bytes each; done flags beside them.
    const std::vector<Request>& answers() const { return m_answers; }
    const std::vector<bool>& done() const { return m_done; }
    // Most exchanges an input can pay for, plus the fixed ones that an
    // exhausted input still costs.
    size_t bound(size_t fixed) const { return m_size / kExchangeBytes + fixed; }

    // The client's host.
    testing_support::FakePlatform host;
    testing_support::RecordingSleeper& sleeper = host.sleeper;

private:
    static InputAnswers*& current()
    {
        static InputAnswers* answers = nullptr;
        return answers;
    }

    static uint16_t answer(void* request, void*)
    {
        InputAnswers& self = *current();
        IPMIBlock& block = *static_cast<IPMIBlock*>(request);
        Request sent;
        std::memcpy(sent.data(), block.data(), sent.size());
        self.m_requests.push_back(sent);
        Request given{};
        if (self.m_left < kExchangeBytes) {
            self.m_answers.push_back(given);
            self.m_done.push_back(false);
            return 0;
        }
        const bool done = self.m_data[0] != 0;
        block.setU32(ipmiblock::DriverStatus,
                     static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(self.m_data[1]))));
        std::memcpy(block.data(), self.m_data + 2, ipmiblock::DataSize);
        std::memcpy(given.data(), self.m_data + 2, given.size());
        self.m_data += kExchangeBytes;
        self.m_left -= kExchangeBytes;
        self.m_answers.push_back(given);
        self.m_done.push_back(done);
        return done ? 1 : 0;
    }

    const uint8_t* m_data;
    size_t m_left;
    size_t m_size;
    std::vector<Request> m_requests;
    std::vector<Request> m_answers;
    std::vector<bool> m_done;
};

inline bool knownCode(uint8_t code) { return code <= 55 && code != 10; }

} // namespace fuzzanswers

#endif
