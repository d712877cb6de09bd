/*
 * Gives the host-side steps, such as writing kernel files, running commands and judging mount
 * directories, together with parsers for the text that comes back. The Host methods reach files,
 * processes and privileges through m_platform and change no member of their own. The free
 * functions work on strings alone, and some fit together: diskOfModelLine cuts the disk name out
 * of a line shaped as lastModelLine returns it, and parseDeviceNumbers reads the "major, minor"
 * pair that sizeColumns leaves from a device's listing line. Text that does not match mostly
 * yields an empty result or false.
 */
#include "repository/HostCommands.h"

#include "kestrun/Platform/Platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

namespace hostcmd {

namespace {

const char c_LinkDirectory[] = "/dev";
const char c_LinkPrefix[] = "sectlmupd-";

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Lines of a text; a last line without its newline still counts.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::string digitsOf(const std::string& text, size_t at, size_t count)
{
    std::string digits;
    for (size_t i = at; i < text.size() && i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            break;
        digits += text[i];
    }
    return digits;
}

// Up to two digits after the tag (and `skip` further characters).
std::string fieldAfter(const std::string& text, const std::string& tag, size_t skip)
{
    const size_t at = text.find(tag);
    if (at == std::string::npos)
        return {};
    // The skip steps over text between tag and number: with 4, "Host: scsi2" passes "scsi" and
    // gives "2". A missing tag or a non-digit there gives an empty string.
    return digitsOf(text, at + tag.size() + skip, 2);
}

} // namespace

bool Host::writeKernelFile(const std::string& absolutePath, const std::string& text, int mode)
{
    // Without O_CREAT a path that does not exist fails instead of leaving a new ordinary file
    // behind. The mode only adds O_APPEND or O_TRUNC.
    const int fd = m_platform.files().open(absolutePath, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | mode);
    if (fd == -1)
        return false;
    // The text goes out in a single write, and a short count is reported as failure rather than
    // continued with a second write.
    const ssize_t n = ::write(fd, text.data(), text.size());
    ::close(fd);
    return n == static_cast<ssize_t>(text.size());
}

int Host::runQuiet(const std::vector<std::string>& argv)
{
    platform::ProcessOptions quiet;
    quiet.stdoutToNull = true;
    quiet.stderrToNull = true;
    return m_platform.processes().run(argv, quiet);
}

int Host::runCapture(const std::vector<std::string>& argv, std::string& output, size_t limit)
{
    return m_platform.processes().runCaptureAtMost(argv, output, limit, true);
}

std::vector<std::string> Host::expandPrefix(const std::string& directory, const std::string& prefix)
{
    std::vector<std::string> found;
    std::vector<std::string> names;
    if (m_platform.files().list(directory, names)) {
        for (const std::string& name : names) {
            if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
                found.push_back(directory + "/" + name);
        }
    }
    // Listing order is arbitrary; sorting makes the result repeatable, which lastModelLine needs
    // for its choice of the last match.
    std::sort(found.begin(), found.end());
    return found;
}

int Host::removePartitionLinks()
{
    const std::vector<std::string> links = expandPrefix(c_LinkDirectory, c_LinkPrefix);
    // With no links there is nothing to run, and that counts as success. The names are expanded
    // here because rm gets an argument vector, with no shell to expand a wildcard.
    if (links.empty())
        return 0;
    std::vector<std::string> argv = {"rm", "-f"};
    argv.insert(argv.end(), links.begin(), links.end());
    return runQuiet(argv);
}

bool Host::appendToKernelFile(const std::string& absolutePath, const std::string& text)
{
    return writeKernelFile(absolutePath, text, O_APPEND);
}

bool Host::writeToKernelFile(const std::string& absolutePath, const std::string& text)
{
    return writeKernelFile(absolutePath, text, O_TRUNC);
}

std::string Host::lastModelLine(const std::string& pattern)
{
    std::string last;
    // Later matches overwrite earlier ones, so the last disk in name order wins; as text, "sdaa"
    // sorts before "sdb". A model file that cannot be opened is passed over.
    for (const std::string& disk : expandPrefix("/sys/block", "sd")) {
        const std::string file = disk + "/device/model";
        std::unique_ptr<std::istream> in = m_platform.files().input(file);
        for (std::string line; in && std::getline(*in, line);)
            if (line.find(pattern) != std::string::npos)
                last = file + ":" + line + "\n";
    }
    return last;
}

std::string diskOfModelLine(const std::string& line)
{
    // The prefix is skipped by length, not compared: "/sys/block/sdb/device/model:X" gives "sdb".
    // A line no longer than the prefix gives an empty string.
    const size_t prefix = std::string("/sys/block/").size();
    if (line.size() <= prefix)
        return {};
    const size_t slash = line.find('/', prefix);
    return line.substr(prefix, slash == std::string::npos ? std::string::npos : slash - prefix);
}

std::string diskListing(const std::string& fdiskOutput)
{
    std::string out;
    for (const std::string& line : lines(fdiskOutput)) {
        if (line.find("Disk") == std::string::npos)
            continue;
        const std::vector<std::string> words = fields(line);
        // "Disk /dev/sda: 8 GB" gives "/dev/sda". A matching line with a single word still adds an
        // empty line.
        std::string second = words.size() > 1 ? words[1] : std::string();
        second.erase(std::remove(second.begin(), second.end(), ':'), second.end());
        out += second + "\n";
    }
    return out;
}

std::string sizeColumns(const std::string& lsOutput)
{
    std::string out;
    for (const std::string& line : lines(lsOutput)) {
        const std::vector<std::string> words = fields(line);
        // In a long listing of a device node the size column holds two words, so "brw-rw---- 1
        // root disk 8, 17 ..." gives "8, 17". Shorter lines, such as the total, are dropped.
        if (words.size() >= 6)
            out += words[4] + " " + words[5] + "\n";
    }
    return out;
}

bool parseDeviceNumbers(const std::string& columns, std::string& major, unsigned long& minor)
{
    // Device numbers have at most 12 (major) and 20 (minor) bits: longer
    // digit runs are no numbers of a device.
    const size_t comma = columns.find(',');
    if (comma == std::string::npos || comma == 0 || comma > 4)
        return false;
    // Written before its digits are checked, so the caller must not use it after a false return.
    major = columns.substr(0, comma);
    if (!std::all_of(major.begin(), major.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    size_t at = comma + 1;
    while (at < columns.size() && columns[at] == ' ')
        ++at;
    // Asking for eight digits when seven are allowed lets a longer run be noticed and refused
    // instead of silently cut. "8, 17" gives major "8" and minor 17.
    const std::string digits = digitsOf(columns, at, 8);
    if (digits.empty() || digits.size() > 7)
        return false;
    minor = 0;
    for (char c : digits)
        minor = minor * 10 + static_cast<unsigned long>(c - '0');
    return true;
}

std::string linesBefore(const std::string& text, const std::string& pattern)
{
    if (pattern.empty())
        return {};
    std::string out, hold;
    size_t number = 0;
    for (const std::string& line : lines(text)) {
        std::string space = line;
        // A match puts the held line back in place of itself, so hold never contains a matching
        // line. For "a", "x1", "x2" with pattern "x", "a" is put out twice. A match on the very
        // first line puts out nothing.
        if (space.find(pattern) != std::string::npos) {
            space = hold;
            if (++number != 1)
                out += space + "\n";
        } else {
            ++number;
        }
        hold = space;
    }
    return out;
}

Hbtl parseHbtl(const std::string& text)
{
    Hbtl h;
    h.host = fieldAfter(text, "Host: ", 4);
    h.channel = fieldAfter(text, "Channel: ", 0);
    h.id = fieldAfter(text, "Id: ", 0);
    h.lun = fieldAfter(text, "Lun: ", 0);
    return h;
}

std::vector<std::string> firstWords(const std::string& text)
{
    std::vector<std::string> words;
    for (const std::string& line : lines(text)) {
        const std::vector<std::string> f = fields(line);
        if (!f.empty())
            words.push_back(f[0]);
    }
    return words;
}

bool Host::trusted(const struct stat64& st)
{
    // Callers fill st with lstat, so a symbolic link fails the directory test even when its target
    // would pass.
    return S_ISDIR(st.st_mode) && st.st_uid == m_platform.privileges().mountOwner() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool Host::trustedDirectory(const std::string& absolutePath)
{
    struct stat64 st;
    return m_platform.files().lstat(absolutePath, st) == 0 && trusted(st);
}

MountDirectory Host::mountDirectory(const std::string& absolutePath)
{
    struct stat64 st;
    // Only a path that does not exist is Missing; any other lstat error counts as Untrusted. errno
    // has to be read before another call can change it.
    if (m_platform.files().lstat(absolutePath, st) != 0)
        return errno == ENOENT ? MountDirectory::Missing : MountDirectory::Untrusted;
    if (trusted(st))
        return MountDirectory::Trusted;
    // A mounted volume's root shows its own owner and rights, so a directory that fails the check
    // is still told apart as Mounted when it is a mount point.
    return S_ISDIR(st.st_mode) && isMountPoint(absolutePath) ? MountDirectory::Mounted : MountDirectory::Untrusted;
}

bool Host::isMountPoint(const std::string& absolutePath)
{
    std::unique_ptr<std::istream> in = m_platform.files().input("/proc/mounts");
    for (std::string line; in && std::getline(*in, line);) {
        const std::vector<std::string> f = fields(line);
        // The second field is the mount point and must equal the path exactly, so a trailing slash
        // would not match. If the list cannot be opened, the answer is false.
        if (f.size() > 1 && f[1] == absolutePath)
            return true;
    }
    return false;
}

} // namespace hostcmd
