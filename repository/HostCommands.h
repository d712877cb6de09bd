// What the repository client asks of the host while it finds, links, mounts
// and releases partitions. Every command runs through the platform as an
// argument vector; the pipelines, globs and redirections the host tools were
// once strung together with are done here, in-process, on the platform's
// files. The parsers of tool output need no host and are free functions.
#ifndef REPOSITORY_HOST_COMMANDS_H
#define REPOSITORY_HOST_COMMANDS_H

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {
class Platform;
}

namespace hostcmd {

// Most of a command's output that is ever looked at.
constexpr size_t kCommandOutputLimit = 6144;
// Most of the SCSI list search that is looked at.
constexpr size_t kScsiOutputLimit = 1024;

// What stands at a mount directory: nothing; a directory that passes
// trustedDirectory(); a real directory (no link) that /proc/mounts lists as
// a mount point, whose owner and rights are then the mounted volume's; or
// anything else (a link, a file, somebody else's or a shared directory),
// which is never mounted on, unmounted or removed.
enum class MountDirectory { Missing, Trusted, Mounted, Untrusted };

// The commands and files of one host.
class Host {
public:
    explicit Host(platform::Platform& platform) : m_platform(platform) {}

    // As the platform reports it (127 for a program that is not there, -1
    // when nothing could be started); output discarded.
    int runQuiet(const std::vector<std::string>& argv);
    // Exit status; standard output kept, no more than `limit` bytes of it
    // read (a command that writes on past them ends on the broken pipe).
    int runCapture(const std::vector<std::string>& argv, std::string& output, size_t limit = kCommandOutputLimit);

    // The entries of an absolute directory whose names begin with the
    // prefix, as absolute paths in name order (what the shell makes of
    // "dir/prefix*").
    std::vector<std::string> expandPrefix(const std::string& directory, const std::string& prefix);

    // "rm -f /dev/sectlmupd-*": every repository device link. Exit status of
    // rm, 0 when there is none to remove, -1 when rm cannot be started.
    int removePartitionLinks();

    // Appends or writes one line to an existing kernel file; never creates
    // the file and never follows a link. False when it cannot be written.
    bool appendToKernelFile(const std::string& absolutePath, const std::string& text);
    bool writeToKernelFile(const std::string& absolutePath, const std::string& text);

    // "grep -r <pattern> /sys/block/sd*/device/model | tail -1": the last
    // line of the disks' model files that holds the pattern, as
    // "<file>:<line>\n"; empty when none does.
    std::string lastModelLine(const std::string& pattern);

    // True when the absolute path is a real directory, not a link, owned by
    // the platform's mount owner and writable by nobody else.
    bool trustedDirectory(const std::string& absolutePath);
    MountDirectory mountDirectory(const std::string& absolutePath);
    // True when /proc/mounts lists the absolute path as a mount point.
    bool isMountPoint(const std::string& absolutePath);

private:
    bool writeKernelFile(const std::string& absolutePath, const std::string& text, int mode);
    // What trustedDirectory() asks of the path's own (not followed) status.
    bool trusted(const struct stat64& st);

    platform::Platform& m_platform;
};

// The disk a model line names: the text after "/sys/block/" up to the next
// "/". Empty for a line too short to name one.
std::string diskOfModelLine(const std::string& line);

// "fdisk -l | grep "Disk" | awk '{print $2}' | sed 's/://g'": the second word
// of every line holding "Disk", colons removed, one per line.
std::string diskListing(const std::string& fdiskOutput);

// "ls -al <node> | awk '{print $5, $6}'": the fifth and sixth fields of each
// row, joined by a blank, one row per line; rows with fewer fields skipped.
std::string sizeColumns(const std::string& lsOutput);

// Major and minor number from "<major>, <minor>" as sizeColumns gives them
// for a block device; false unless both are decimal digits that fit a
// device number (at most 4 and 7 digits).
bool parseDeviceNumbers(const std::string& columns, std::string& major, unsigned long& minor);

// "sed -n '/<pattern>/{g;1!p;};h'" over a text: each line that precedes a
// line holding the pattern. An empty pattern matches nothing.
std::string linesBefore(const std::string& text, const std::string& pattern);

// Host, channel, id and lun of a "Host: scsiH Channel: CC Id: II Lun: LL"
// line: at most two characters after each tag, digits only.
struct Hbtl {
    std::string host, channel, id, lun;
    bool complete() const { return !host.empty() && !channel.empty() && !id.empty() && !lun.empty(); }
};
Hbtl parseHbtl(const std::string& text);

// The first blank-separated word of every line (awk '{print $1}'), empty
// lines left out.
std::vector<std::string> firstWords(const std::string& text);

} // namespace hostcmd

#endif
