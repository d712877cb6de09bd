/*
 * Answers commands from scripts, redirects library lookups and keeps test files in temporary
 * directories that are removed with their object. Both ways of running a command, plain and
 * captured, log the call first, then look up its script, run the script's effect and return its
 * status.
 */
#include "tests/support/FakePlatform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

// Arguments are not quoted, so {"a b"} and {"a", "b"} give the same text and match the same
// script.
std::string RecordingRunner::Call::text() const
{
    std::string t;
    for (const std::string& a : argv) {
        if (!t.empty())
            t += ' ';
        t += a;
    }
    return t;
}

// With scripts for "rpm" and "rpm -e x", the command rpm -e x takes the second and rpm -q x the
// first. Null means unscripted.
const RecordingRunner::Script* RecordingRunner::find(const std::vector<std::string>& argv) const
{
    Call c;
    c.argv = argv;
    auto it = m_scripts.find(c.text());
    if (it == m_scripts.end() && !argv.empty())
        it = m_scripts.find(argv[0]);
    return it == m_scripts.end() ? nullptr : &it->second;
}

int RecordingRunner::run(const std::vector<std::string>& argv, const platform::ProcessOptions& options)
{
    Call c;
    c.argv = argv;
    c.options = options;
    m_calls.push_back(c);
    const Script* s = find(argv);
    if (!s)
        return 0;
    if (s->effect)
        s->effect(argv);
    return s->status;
}

int RecordingRunner::runCapture(const std::vector<std::string>& argv, std::string& output, bool stderrToNull)
{
    // The largest size_t stands for no bound.
    return capture(argv, output, static_cast<size_t>(-1), stderrToNull);
}

int RecordingRunner::runCaptureAtMost(const std::vector<std::string>& argv, std::string& output, size_t limit,
                                      bool stderrToNull)
{
    return capture(argv, output, limit, stderrToNull);
}

int RecordingRunner::capture(const std::vector<std::string>& argv, std::string& output, size_t limit,
                             bool stderrToNull)
{
    Call c;
    c.argv = argv;
    c.options.stderrToNull = stderrToNull;
    c.captured = true;
    c.limit = limit;
    m_calls.push_back(c);
    // Cleared before the lookup, so an unscripted command does not leave the caller's old text
    // behind.
    output.clear();
    const Script* s = find(argv);
    if (!s)
        return 0;
    if (s->effect)
        s->effect(argv);
    if (!s->endless) {
        output = s->output.substr(0, limit);
        return s->status;
    }
    // Repeating an empty text would never reach the limit, so it ends here like the unbounded
    // case.
    if (limit == static_cast<size_t>(-1) || s->output.empty())
        throw std::length_error("output without end");
    while (output.size() < limit)
        output += s->output;
    // Whole repeats can overshoot: "abc" with limit 4 grows to "abcabc" and is cut to "abca".
    output.resize(limit);
    return s->status;
}

std::vector<std::string> RecordingRunner::texts() const
{
    std::vector<std::string> out;
    for (const Call& c : m_calls)
        out.push_back(c.text());
    return out;
}

unsigned RecordingSleeper::total() const
{
    unsigned t = 0;
    for (unsigned s : m_sleeps)
        t += s;
    return t;
}

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "kestrun-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TempDir::write(const std::string& relative, const std::string& content) const
{
    fs::path p = fs::path(m_path) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

bool TempDir::exists(const std::string& relative) const { return fs::exists(fs::path(m_path) / relative); }

std::string TempDir::read(const std::string& relative) const { return readFile(file(relative)); }

// A file that cannot be opened gives an empty string, just like an empty file; TempDir::exists
// tells them apart.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void* FakeLibraries::open(const std::string& nameOrPath)
{
    asked.push_back(nameOrPath);
    auto it = files.find(nameOrPath);
    if (it != files.end())
        return m_loader.open(it->second);
    // Without a mapping, "./libstorelib.so" goes to the real loader, while "libc.so.6" and
    // "/lib/x.so" give null.
    const bool packageFile = !nameOrPath.empty() && nameOrPath[0] != '/' && nameOrPath.find('/') != std::string::npos;
    return packageFile ? m_loader.open(nameOrPath) : nullptr;
}

int FakeLibraries::close(void* handle)
{
    ++closes;
    return m_loader.close(handle);
}

ScopedChdir::ScopedChdir(const std::string& dir)
{
    // Saved before the change, since the destructor returns here; nested objects must therefore
    // end in reverse order.
    m_previous = fs::current_path().string();
    fs::current_path(dir);
}

ScopedChdir::~ScopedChdir()
{
    std::error_code ec;
    fs::current_path(m_previous, ec);
}

}  // namespace testing_support
