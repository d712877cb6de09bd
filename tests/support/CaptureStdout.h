// Collects what is written to std::cout for its lifetime.
#ifndef KESTRUN_TESTS_CAPTURE_STDOUT_H
#define KESTRUN_TESTS_CAPTURE_STDOUT_H

#include <iostream>
#include <sstream>
#include <string>

namespace testing_support {

// Nested captures must end in reverse order, since each puts back the buffer it found.
class CaptureStdout {
public:
    CaptureStdout() : m_saved(std::cout.rdbuf(m_text.rdbuf())) {}
    ~CaptureStdout() { std::cout.rdbuf(m_saved); }
    CaptureStdout(const CaptureStdout&) = delete;
    CaptureStdout& operator=(const CaptureStdout&) = delete;
    std::string text() const { return m_text.str(); }

private:
    // Declared before m_saved, because the initializer of m_saved already uses this stream's
    // buffer.
    std::ostringstream m_text;
    std::streambuf* m_saved;
};

}  // namespace testing_support

#endif
