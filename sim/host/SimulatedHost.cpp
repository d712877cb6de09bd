/*
 * Answers a program's commands, sleeps and library loads from one directory tree. run() and
 * runCapture() both go through execute(), which lets a configured fault answer first, otherwise
 * hands the arguments to emulate(), and journals the call with its status either way. The emulated
 * commands share state through files under the root: mount() and umount() move content between
 * sim/media and the mount directory and keep the rows of proc/mounts, mknod links to sim/images,
 * and each sleep brings the disks in sim/pending closer to sys/block, where fdisk finds them.
 */
#include "sim/host/SimulatedHost.h"
#include "sim/host/SystemId.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace simhost {

namespace {

// These names carry no leading slash because they are appended to the root; with fs::path's "/"
// operator an absolute right side would replace the root.
const char c_Journal[] = "sim-host.journal";
const char c_Faults[] = "sim-host-faults.json";
const char c_Mounts[] = "proc/mounts";
const char c_DefaultRelease[] = "2.6.18-8.el5";

std::string baseName(const std::string& p)
{
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Argument boundaries are lost here, which suits its two uses: matching a fault by prefix and
// writing the text of a plain mknod node.
std::string joined(const std::vector<std::string>& argv)
{
    std::string s;
    for (const std::string& a : argv)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

// Options first ("-rf", "-p"), then operands.
std::vector<std::string> operands(const std::vector<std::string>& argv, std::string& flags)
{
    // Letters of several options run together: "rm -r -f x" gives the flags "rf" and the operand
    // "x". Once an operand has been seen, later words are operands even with a leading dash, and
    // so is a lone "-".
    std::vector<std::string> rest;
    for (size_t i = 1; i < argv.size(); ++i) {
        if (rest.empty() && argv[i].size() > 1 && argv[i][0] == '-')
            flags += argv[i].substr(1);
        else
            rest.push_back(argv[i]);
    }
    return rest;
}

// The kernel's names of SCSI disks: major 8, sixteen minors per disk.
std::string nodeName(const std::string& major, const std::string& minor)
{
    // The digit test comes first because std::stoul throws on text that does not start with a
    // number.
    if (major != "8" || minor.empty() || minor.find_first_not_of("0123456789") != std::string::npos)
        return {};
    const unsigned long m = std::stoul(minor);
    // Only the single letters a to z are covered, so minor 415 (sdz15) is the last one with a
    // name.
    if (m / 16 >= 26)
        return {};
    // Minor 17 gives 17 / 16 = 1, the letter b, and remainder 1, so "sdb1"; minor 16 has remainder
    // 0 and is the whole disk "sdb".
    std::string name = std::string("sd") + static_cast<char>('a' + m / 16);
    if (m % 16)
        name += std::to_string(m % 16);
    return name;
}

// The reverse of nodeName(): "sdb1" gives major 8 and minor 1 * 16 + 1 = 17. On false both outputs
// keep the caller's values. A two-letter disk such as "sdaa" is refused, as its second letter is
// read as a partition that is not a number.
bool deviceNumbers(const std::string& name, unsigned& major, unsigned& minor)
{
    if (name.size() < 3 || name.compare(0, 2, "sd") != 0 || name[2] < 'a' || name[2] > 'z')
        return false;
    const std::string part = name.substr(3);
    if (!part.empty() && part.find_first_not_of("0123456789") != std::string::npos)
        return false;
    major = 8;
    minor = static_cast<unsigned>((name[2] - 'a') * 16 + (part.empty() ? 0 : std::stoul(part)));
    return true;
}

void setWritable(const fs::path& top, bool writable)
{
    // The mode of top itself is left alone; only what lies below it changes. A directory that
    // cannot be opened yields the end iterator, so nothing happens.
    std::error_code ec;
    const fs::perms w = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (fs::recursive_directory_iterator it(top, ec), end; it != end; it.increment(ec))
        fs::permissions(it->path(), w, writable ? fs::perm_options::add : fs::perm_options::remove, ec);
}

void emptyDirectory(const fs::path& dir)
{
    std::error_code ec;
    // A read-only mount took write permission from the subdirectories, and a user other than root
    // cannot remove entries from a directory without it.
    setWritable(dir, true);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec))
        fs::remove_all(entry.path(), ec);
}

bool hasOption(const std::string& options, const std::string& option)
{
    // Whole options are compared, so "errors=remount-rw" does not count as "rw", while
    // "noatime,rw" does.
    std::istringstream in(options);
    for (std::string o; std::getline(in, o, ',');)
        if (o == option)
            return true;
    return false;
}

// A missing file reads as an empty string. uname then falls back to the default release, and
// isMounted() and umount() see an empty mount table.
std::string readText(const fs::path& p)
{
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// The initialisers use m_root, not the parameter, which has already been moved from. m_files must
// be declared before m_libraries, which keeps a reference to it.
SimulatedHost::SimulatedHost(std::string root)
    : m_root(std::move(root)), m_files(m_root), m_libraries(m_files), m_mpt(m_files)
{
    std::ifstream in(m_root + "/" + c_Faults);
    if (!in)
        return;
    // With exceptions switched off, malformed JSON comes back as a discarded value, which is no
    // array, so the host starts without faults.
    const json faults = json::parse(in, nullptr, false);
    if (!faults.is_array())
        return;
    for (const json& f : faults) {
        if (!f.is_object())
            continue;
        Fault fault;
        fault.command = f.value("command", std::string());
        fault.times = f.value("times", -1);
        fault.status = f.value("status", 1);
        fault.cannotStart = f.value("cannotStart", false);
        // The order of the file is kept, and it matters: fault() takes the first entry that
        // matches and is not used up.
        m_faults.push_back(fault);
    }
}

uid_t SimulatedHost::mountOwner() const { return ::geteuid(); }

// The package's own files lie under the root already and are named by
// their real paths; every other absolute path is the host's and maps into
// the root.
std::string SimulatedHost::map(const std::string& p) const
{
    // The slash is part of the comparison, so with the root "/a/sim" the path "/a/simple/f" is not
    // mistaken for one inside it.
    if (p.compare(0, m_root.size() + 1, m_root + "/") == 0)
        return p;
    return path(p);
}

void SimulatedHost::journal(const std::string& line) const
{
    // The file is opened for appending and closed again for each line, so the entries stand in
    // call order and are written out before the next command.
    std::ofstream out(m_root + "/" + c_Journal, std::ios::app);
    out << line << '\n';
}

// Returns at once and only moves the counters: 3 seconds add 300 ticks, in step with the 100 that
// ticksPerSecond() reports.
void SimulatedHost::sleepSeconds(unsigned seconds)
{
    m_slept += seconds;
    m_ticks += static_cast<long>(seconds) * 100;
    journal(json({{"sleep", seconds}}).dump());
    // One call counts as one step for a pending disk, however many seconds it asked for.
    revealPendingDisks();
}

// A disk the controller attached "later" shows up after as many sleeps of
// the host as its pending file says.
void SimulatedHost::revealPendingDisks()
{
    std::error_code ec;
    const fs::path pending = fs::path(m_root) / "sim/pending";
    if (!fs::is_directory(pending, ec))
        return;
    for (const fs::directory_entry& entry : fs::directory_iterator(pending, ec)) {
        std::ifstream in(entry.path());
        // The pending file holds the number of sleeps left and then the model, a single word. A
        // count that cannot be read leaves 0, which makes the disk appear now.
        unsigned long left = 0;
        std::string model;
        in >> left >> model;
        in.close();
        const std::string disk = entry.path().filename().string();
        // A count of 2 is rewritten as 1 by the first sleep and the disk appears at the second;
        // counts of 0 and 1 both mean the next sleep.
        if (left > 1) {
            std::ofstream(entry.path(), std::ios::trunc) << left - 1 << '\n' << model << '\n';
            continue;
        }
        fs::create_directories(fs::path(m_root) / "sys/block" / disk / "device", ec);
        std::ofstream(fs::path(m_root) / "sys/block" / disk / "device/model") << model << '\n';
        // The pending file goes last; if it stayed, every later sleep would create the disk anew.
        fs::remove(entry.path(), ec);
    }
}

int SimulatedHost::run(const std::vector<std::string>& argv, const platform::ProcessOptions&)
{
    std::string output;
    return execute(argv, output);
}

int SimulatedHost::runCapture(const std::vector<std::string>& argv, std::string& output, bool)
{
    // Cleared first because the emulated commands mostly append, and a faulted call writes
    // nothing; the caller would otherwise read old text.
    output.clear();
    return execute(argv, output);
}

// Looking up a fault also uses it up: each returned match counts against its limit, so this must
// be called once per command.
const Fault* SimulatedHost::fault(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return nullptr;
    const std::string text = joined(argv);
    for (size_t i = 0; i < m_faults.size(); ++i) {
        const Fault& f = m_faults[i];
        // The base name lets "mount" hit "/bin/mount" as well. The prefix form can single out
        // arguments, as in "rm -rf /tmp", but it does not stop at word ends: "rm" also hits "rmdir
        // x".
        const bool hit = f.command == argv[0] || f.command == baseName(argv[0]) ||
                         (!f.command.empty() && text.compare(0, f.command.size(), f.command) == 0);
        if (!hit)
            continue;
        // A used-up entry is passed over, so a later one can take over. With two entries for one
        // command, the first with times 1 and status 1, the second with times 2 and status 5, the
        // calls give 1, 5, 5 and are then emulated.
        if (f.times >= 0 && m_faultHits[i] >= f.times)
            continue;
        ++m_faultHits[i];
        return &f;
    }
    return nullptr;
}

int SimulatedHost::execute(const std::vector<std::string>& argv, std::string& output)
{
    int status;
    // A fault replaces the emulation altogether, so a failing command changes nothing under the
    // root and leaves the output as it was.
    const Fault* f = fault(argv);
    if (argv.empty())
        status = -1;
    else if (f)
        status = f->cannotStart ? -1 : f->status;
    else
        status = emulate(argv, output);
    // nlohmann::json turns a list of pairs that each start with a string into an object, so this
    // is {"argv": [...], "status": n}.
    json line = {{"argv", argv}, {"status", status}};
    if (f)
        line["fault"] = true;
    journal(line.dump());
    return status;
}

// Goes by the exact spelling of the program, with the /bin form listed where it is accepted. Each
// branch returns its own exit status, and text is written to the output only by the commands that
// print something.
int SimulatedHost::emulate(const std::vector<std::string>& argv, std::string& output)
{
    std::error_code ec;
    const std::string& program = argv[0];
    const std::string name = baseName(program);
    std::string flags;
    const std::vector<std::string> args = operands(argv, flags);

    // The package's own programs are named by their real paths.
    if (name == "getSystemId" && program.find('/') != std::string::npos)
        return printSystemId(program, output);
    if (name == "fwkmarlowinstall.sh" && program.find('/') != std::string::npos) {
        if (!fs::exists(program))
            return platform::kNotFound;
        return installScript(args.empty() ? std::string() : args[0]);
    }
    // These succeed without touching the root; the journal is the only trace of them.
    if (program == "modprobe" || program == "/sbin/modprobe" || program == "rpm" || program == "sync" ||
        program == "killall" || program == "/etc/init.d/haldaemon" || program == "/sbin/blockdev" ||
        program == "/usr/sbin/esxcfg-scsidevs" || program == "/usr/sbin/esxcfg-rescan")
        return 0;
    if (program == "uname") {
        // Trailing newlines and blanks are cut first so that exactly one newline ends the output,
        // whether or not the file had one.
        std::string release = readText(map("/proc/sys/kernel/osrelease"));
        while (!release.empty() && (release.back() == '\n' || release.back() == ' '))
            release.pop_back();
        output = (release.empty() ? std::string(c_DefaultRelease) : release) + "\n";
        return 0;
    }
    if (program == "mkdir" || program == "/bin/mkdir") {
        for (const std::string& a : args) {
            // With -p an existing directory is no error, so only the error code decides. Without
            // it create_directory() returns false for one that exists, which fails as mkdir does.
            if (flags.find('p') != std::string::npos)
                fs::create_directories(map(a), ec);
            else if (!fs::create_directory(map(a), ec))
                return 1;
            if (ec)
                return 1;
        }
        return args.empty() ? 1 : 0;
    }
    if (program == "rm") {
        const bool force = flags.find('f') != std::string::npos;
        const bool recursive = flags.find('r') != std::string::npos || flags.find('R') != std::string::npos;
        int status = 0;
        for (const std::string& a : args) {
            const fs::path p = map(a);
            // The status of the link itself is asked for: a dangling link still counts as present
            // and is removed, and a link to a directory needs no -r.
            if (!fs::exists(fs::symlink_status(p, ec))) {
                if (!force)
                    status = 1;
                continue;
            }
            if (fs::is_directory(fs::symlink_status(p, ec)) && !recursive) {
                status = 1;
                continue;
            }
            fs::remove_all(p, ec);
            if (ec)
                status = 1;
        }
        return status;
    }
    if (program == "ln") {
        if (args.size() != 2)
            return 1;
        // Both ends are mapped, so the stored target lies under the root and mount() can follow
        // the link to the node.
        const fs::path link = map(args[1]);
        if (flags.find('f') != std::string::npos)
            fs::remove(link, ec);
        fs::create_symlink(map(args[0]), link, ec);
        return ec ? 1 : 0;
    }
    if (program == "cp" || program == "/bin/cp") {
        if (args.size() != 2)
            return 1;
        const fs::path from = map(args[0]);
        fs::path to = map(args[1]);
        if (!fs::exists(from))
            return 1;
        // Copying into an existing directory keeps the source's name, as cp does.
        if (fs::is_directory(to))
            to /= from.filename();
        fs::copy(from, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
        return ec ? 1 : 0;
    }
    if (program == "mknod" || program == "/bin/mknod") {
        if (args.size() < 2)
            return 1;
        const fs::path node = map(args[0]);
        if (fs::exists(node))
            return 1;
        fs::create_directories(node.parent_path(), ec);
        // A block node with the numbers of a presented disk reaches that
        // disk's image.
        const fs::path image = fs::path(m_root) / "sim/images" / node.filename();
        if (args.size() == 4 && args[1] == "b" && nodeName(args[2], args[3]) == node.filename().string() &&
            fs::exists(image)) {
            // A hard link shares the image's data, so what is written through the node lands in
            // the image. For example, "mknod /dev/sdb b 8 16" qualifies, since nodeName() gives
            // "sdb" for those numbers; under another file name the node would be a plain file.
            fs::create_hard_link(image, node, ec);
            return ec ? 1 : 0;
        }
        // Any other node holds its type and numbers as text, for example "c 10 220".
        std::ofstream(node) << joined(std::vector<std::string>(args.begin() + 1, args.end())) << '\n';
        return 0;
    }
    if (program == "ls" || program == "/bin/ls")
        return list(args, output);
    if (program == "/sbin/fdisk") {
        if (fs::is_directory(map("/sys/block")))
            for (const fs::directory_entry& disk : fs::directory_iterator(map("/sys/block"), ec))
                output += "Disk /dev/" + disk.path().filename().string() + ": 64 MB, 67108864 bytes\n";
        return 0;
    }
    // mount() gets the raw arguments because operands() does not know that -t and -o take a value
    // and would count "vfat" as an operand.
    if (program == "mount" || program == "/bin/mount")
        return mount(argv);
    if (program == "umount" || program == "/bin/umount")
        return umount(argv);
    // A program given by path that is not there, and any other command the
    // host does not know, is answered as the shell answered a program it
    // could not find; nothing is run.
    return platform::kNotFound;
}

// mount -t vfat -o<options> <device or link> <directory>: the device
// node's disk content (sim/media/<node>) is copied into the directory,
// without write permission for a read-only mount, and the mount is listed
// in proc/mounts under the node's path.
int SimulatedHost::mount(const std::vector<std::string>& argv)
{
    std::error_code ec;
    std::vector<std::string> plain;
    std::string options;
    for (size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "-t" && i + 1 < argv.size()) {
            ++i;
        } else if (argv[i].compare(0, 2, "-o") == 0) {
            // Accepts both "-orw" and "-o rw"; a later -o replaces an earlier one.
            options = argv[i].size() > 2 ? argv[i].substr(2) : (i + 1 < argv.size() ? argv[++i] : "");
        } else {
            plain.push_back(argv[i]);
        }
    }
    if (plain.size() != 2)
        return 1;
    // Resolving links turns the name of a link made by ln into the node's own name, which is the
    // key into sim/media. A missing node or a dangling link fails here with 32, mount's status for
    // a failed mount.
    const fs::path node = fs::canonical(map(plain[0]), ec);
    if (ec)
        return 32;
    const fs::path media = fs::path(m_root) / "sim/media" / node.filename();
    const fs::path dir = map(plain[1]);
    if (!fs::is_directory(media) || fs::is_symlink(dir) || !fs::is_directory(dir))
        return 32;
    // The directory has to be empty because umount() later copies all of it back to the disk and
    // then empties it. The table is checked too, since a disk without content leaves its mount
    // directory empty.
    if (!fs::is_empty(dir, ec) || isMounted(plain[1]))
        return 32;
    fs::copy(media, dir, fs::copy_options::recursive, ec);
    if (ec)
        return 32;
    // Read-only is the default: without the word "rw" the copied content loses write permission.
    if (!hasOption(options, "rw"))
        setWritable(dir, false);
    fs::create_directories(fs::path(m_root) / "proc", ec);
    // The row is added last, so a failed copy leaves none. It holds the directory as the caller
    // spelled it, and umount() maps it again. With no options the row reads "vfat  0 0" and
    // umount() takes "0" for the options, which is likewise not "rw".
    std::ofstream(fs::path(m_root) / c_Mounts, std::ios::app)
        << "/dev/" << node.filename().string() << ' ' << plain[1] << " vfat " << options << " 0 0\n";
    return 0;
}

bool SimulatedHost::isMounted(const std::string& dir) const
{
    std::istringstream in(readText(fs::path(m_root) / c_Mounts));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string device, target;
        fields >> device >> target;
        // The spelling must match the table exactly; "/mnt/a/" is not found when "/mnt/a" was
        // mounted.
        if (target == dir)
            return true;
    }
    return false;
}

// umount <directory or device>: a read-write mount's directory becomes the
// disk's content again (if the disk is still there); the directory is left
// empty.
int SimulatedHost::umount(const std::vector<std::string>& argv)
{
    std::error_code ec;
    if (argv.size() != 2)
        return 1;
    const std::string target = argv[1];
    const fs::path mounts = fs::path(m_root) / c_Mounts;
    std::istringstream in(readText(mounts));
    std::string line, kept;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, dir, type, options;
        fields >> device >> dir >> type >> options;
        // Only the first matching row is released; further rows for the same device stay in the
        // table.
        if (!found && (dir == target || device == target)) {
            found = true;
            const fs::path d = map(dir);
            const fs::path media = fs::path(m_root) / "sim/media" / fs::path(device).filename();
            if (hasOption(options, "rw") && fs::is_directory(media)) {
                // The old content is dropped before the copy so that files deleted in the mount
                // directory vanish from the disk too. All this has to happen before the directory
                // is emptied below.
                fs::remove_all(media, ec);
                fs::create_directories(media, ec);
                fs::copy(d, media, fs::copy_options::recursive, ec);
            }
            emptyDirectory(d);
            continue;
        }
        kept += line + "\n";
    }
    if (!found)
        return 32;
    // The table is rewritten from the kept rows only after a match; otherwise it is left
    // untouched.
    std::ofstream(mounts, std::ios::trunc) << kept;
    return 0;
}

// ls -al <path>: one row; a SCSI disk node shows its major and minor number
// where a file shows its size.
int SimulatedHost::list(const std::vector<std::string>& args, std::string& output)
{
    std::error_code ec;
    int status = 0;
    for (const std::string& a : args) {
        const fs::path p = map(a);
        if (!fs::exists(fs::symlink_status(p, ec))) {
            // A missing path turns the status to 2, but the remaining paths are still listed.
            status = 2;
            continue;
        }
        unsigned major = 0, minor = 0;
        // The caller's spelling must start with "/dev/"; "/dev/sdb1" then shows "8, 17". Other
        // entries show their size, or 4096 if they are no regular file.
        if (a.compare(0, 5, "/dev/") == 0 && deviceNumbers(p.filename().string(), major, minor))
            output += "brw-rw---- 1 root disk " + std::to_string(major) + ", " + std::to_string(minor) +
                      " Dec 26 12:00 " + a + "\n";
        else
            output += "-rw-r--r-- 1 root root " + std::to_string(fs::is_regular_file(p) ? fs::file_size(p, ec) : 4096) +
                      " Dec 26 12:00 " + a + "\n";
    }
    return status;
}

// The IPMI library's install script: installing puts the library that the
// simulation keeps in sim/wxipm/ into the platform directory.
int SimulatedHost::installScript(const std::string& verb)
{
    std::error_code ec;
    // This is also where SimulatedLibraries::open() looks when given this absolute path, so
    // installing and uninstalling decide whether the library can be loaded.
    const fs::path installed = map("/opt/varn/fwk/lib/libwxipm.so.5");
    if (verb == "install") {
        const fs::path kept = fs::path(m_root) / "sim/wxipm/libwxipm.so.5";
        if (!fs::exists(kept))
            return 1;
        fs::create_directories(installed.parent_path(), ec);
        fs::copy_file(kept, installed, fs::copy_options::overwrite_existing, ec);
        return ec ? 1 : 0;
    }
    if (verb == "uninstall") {
        // Removing a file that is not there is no error, so uninstalling twice succeeds.
        fs::remove(installed, ec);
        return 0;
    }
    return 1;
}

void* SimulatedLibraries::open(const std::string& nameOrPath)
{
    // A bare "libx.so" becomes <root>/usr/lib/libx.so. A file that does not exist ends here with
    // null and does not reach the loader.
    const std::string file = nameOrPath.find('/') == std::string::npos ? m_files.root() + "/usr/lib/" + nameOrPath
                                                                        : m_files.locate(nameOrPath);
    std::error_code ec;
    if (!fs::exists(file, ec))
        return nullptr;
    return m_loader.open(file);
}

} // namespace simhost
