#include "kestrun/Platform/HostOSDetection.h"

#include "kestrun/Platform/Platform.h"

#include <memory>
#include <string>

namespace hostos {

namespace {

const char c_ESXRel[] = "/etc/vmware-release";
const char c_RedHatRel[] = "/etc/redhat-release";
const char c_NewWQXRel[] = "/qrk-version";
const char c_SuseRel[] = "/etc/SuSE-release";
const char c_QRKRel[] = "/VERSION";
const char c_WQXRel[] = "/VER_INFO";

// Lines are examined as if read into a 1024-byte buffer: at most 1023
// characters of each.
const std::string::size_type c_MaxLineChars = 1023;

struct Rule {
    const char* text;
    int code;
};

// Checked in order; the first text found in the line decides.
const Rule c_VMwareReleases[] = {{"VMware ESX Server 3", ESX}, {"VMware ESX 4", ESX4}};
const Rule c_RedHatReleases[] = {{"release 4", REDHAT4}, {"release 5", REDHAT5}, {"release 6", REDHAT6}};
// "9" comes first on purpose: a SuSE 9 line may well contain "10" elsewhere.
const Rule c_SuseReleases[] = {{"9", SUSE9}, {"10", SUSE10}, {"SUSE Linux Enterprise Server 11", SUSE11}};

enum class LineRead { Line, TooLong, End };

// Reads one line without its line end. A line over the limit comes back
// cut to the limit as TooLong; End means nothing more could be read.
LineRead readLine(std::istream& in, std::string& line)
{
    line.clear();
    std::istream::int_type c;
    while ((c = in.get()) != std::istream::traits_type::eof()) {
        if (c == '\n')
            return LineRead::Line;
        if (line.size() == c_MaxLineChars)
            return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
    return line.empty() ? LineRead::End : LineRead::Line;
}

// The first line of the file, cut to the limit; empty when unreadable.
std::string firstLine(platform::Files& files, const char* file)
{
    std::string line;
    if (std::unique_ptr<std::istream> in = files.input(file))
        readLine(*in, line);
    return line;
}

bool contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

template <size_t N>
int firstMatch(const std::string& line, const Rule (&rules)[N])
{
    for (const Rule& rule : rules)
        if (contains(line, rule.text))
            return rule.code;
    return LINUX_OS_UNKNOWN;
}

// True when a line of the file holds the marker. A line over the limit ends
// the search as if the file held no match.
bool anyLineContains(platform::Files& files, const char* file, const char* marker)
{
    std::unique_ptr<std::istream> in = files.input(file);
    if (!in)
        return false;
    std::string line;
    while (readLine(*in, line) == LineRead::Line)
        if (contains(line, marker))
            return true;
    return false;
}

Classification recognised(int code, Classification::Source source, bool vmwareSeen)
{
    Classification c;
    c.code = code;
    c.source = source;
    c.unrecognisedVMware = vmwareSeen;
    return c;
}

Classification unrecognisedRelease(Classification::Source source, bool vmwareSeen)
{
    Classification c;
    c.unrecognisedRelease = true;
    c.source = source;
    c.unrecognisedVMware = vmwareSeen;
    return c;
}

}  // namespace

Classification classifyReleaseFiles(platform::Files& files)
{
    bool vmwareSeen = false;
    if (files.exists(c_ESXRel)) {
        const int code = firstMatch(firstLine(files, c_ESXRel), c_VMwareReleases);
        if (code != LINUX_OS_UNKNOWN)
            return recognised(code, Classification::VMware, false);
        vmwareSeen = true;
    }

    if (files.exists(c_RedHatRel)) {
        const std::string line = firstLine(files, c_RedHatRel);
        if (contains(line, "Red Hat")) {
            const int code = firstMatch(line, c_RedHatReleases);
            return code != LINUX_OS_UNKNOWN ? recognised(code, Classification::RedHat, vmwareSeen)
                                             : unrecognisedRelease(Classification::RedHat, vmwareSeen);
        }
        if (contains(line, "XenServer"))
            return recognised(XENSERVER, Classification::RedHat, vmwareSeen);
        if (files.exists(c_NewWQXRel) && anyLineContains(files, c_NewWQXRel, "QRK_MAJOR_VERSION"))
            return recognised(RZN_NEW, Classification::NewQrk, vmwareSeen);
    }

    if (files.exists(c_SuseRel)) {
        const int code = firstMatch(firstLine(files, c_SuseRel), c_SuseReleases);
        return code != LINUX_OS_UNKNOWN ? recognised(code, Classification::Suse, vmwareSeen)
                                         : unrecognisedRelease(Classification::Suse, vmwareSeen);
    }

    if (files.exists(c_QRKRel) && anyLineContains(files, c_QRKRel, "QRK_MAJOR_VERSION"))
        return recognised(RZN, Classification::Qrk, vmwareSeen);
    if (files.exists(c_WQXRel) && anyLineContains(files, c_WQXRel, "WQX_MAJOR_VERSION"))
        return recognised(RZN, Classification::Wqx, vmwareSeen);
    Classification none;
    none.unrecognisedVMware = vmwareSeen;
    return none;
}

}  // namespace hostos
