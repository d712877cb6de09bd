// A C argument vector ("kestrun" first, null last) over owned strings.
#ifndef KESTRUN_TESTS_ARGUMENT_VECTOR_H
#define KESTRUN_TESTS_ARGUMENT_VECTOR_H

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The pointers lead into this object's own strings, so a copy would point into the original;
// copying is therefore deleted.
class ArgumentVector {
public:
    explicit ArgumentVector(std::vector<std::string> args, std::string program = "kestrun")
        : m_args(std::move(args))
    {
        m_args.insert(m_args.begin(), std::move(program));
        // Pointers are taken only after the program name is inserted, because the insertion moves
        // the strings and would leave earlier pointers stale.
        for (std::string& a : m_args)
            m_argv.push_back(&a[0]);
        m_argv.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;
    int argc() const { return static_cast<int>(m_args.size()); }
    char** argv() { return m_argv.data(); }

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
};

}  // namespace testing_support

#endif
