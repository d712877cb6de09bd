// Placing files in the drop box. The files the client writes itself (the
// manifest, chunks) are created with O_NOFOLLOW on the mapped path, so none
// is written through a link planted in the box. A queued entry's file or
// directory is placed by the system's own cp and mkdir, run as argument
// vectors: the box is a volume the mount step has just mounted on a
// directory whose owner and rights it checked, so nobody else can have
// planted anything in it.
#include "repository/CopyQueue.h"

#include "repository/Md5Wrapper.h"
#include "repository/TelmoLog.h"
#include "repository/secureTelmo.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int openForWriting(platform::Files& files, const std::string& path)
{
    return files.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// Output of the directory commands is of no use; the copy keeps its
// errors.
int runCommand(platform::Processes& processes, const std::vector<std::string>& argv, bool quietErrors)
{
    platform::ProcessOptions options;
    options.stdoutToNull = true;
    options.stderrToNull = quietErrors;
    return processes.run(argv, options);
}

std::string commandText(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& a : argv)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

} // namespace

bool writeWholeFile(platform::Files& files, const std::string& path, const std::string& text)
{
    DropBoxFileWriter out(files, path);
    out.append(text.data(), text.size());
    return out.close();
}

DropBoxFileWriter::DropBoxFileWriter(platform::Files& files, const std::string& path)
    : m_fd(openForWriting(files, path)), m_good(m_fd >= 0)
{
}

DropBoxFileWriter::~DropBoxFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DropBoxFileWriter::append(const char* data, size_t size)
{
    m_good = m_good && writeAll(m_fd, data, size);
    return m_good;
}

bool DropBoxFileWriter::close()
{
    if (m_fd < 0)
        return false;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0 && m_good;
}

int secureTelmo::doCopy(std::string mountDir, std::string repositoryPath, std::string hostSource, exmlMode mode)
{
    TELMO_LOG("doCopy");
    const std::string place = mountDir + withoutFirstComponent(repositoryPath);

    // The levels below the drop box's top, outermost first; one that is
    // there already is no failure.
    const size_t first = repositoryPath.find('/');
    if (first != std::string::npos) {
        for (size_t slash = repositoryPath.find('/', first + 1); slash != std::string::npos;
             slash = repositoryPath.find('/', slash + 1)) {
            const std::vector<std::string> mkdir = {"mkdir",
                                                    mountDir + repositoryPath.substr(first + 1, slash - first - 1)};
            TELMO_LOG("Creating directory");
            TELMO_LOG(commandText(mkdir));
            TELMO_LOG(runCommand(m_platform.processes(), mkdir, true) < 0 ? "failed" : "succeeded");
        }
    }

    std::vector<std::string> command;
    switch (mode) {
    case filecopy:
        command = {"/bin/cp", hostSource, place};
        break;
    case dirmake:
        command = {"/bin/mkdir", "-p", place};
        break;
    case ssib:
        command = {"/bin/cp", hostSource, mountDir};
        break;
    default:
        return 0;
    }
    TELMO_LOG("Cmd: " + commandText(command));
    TELMO_LOG("Executing command " + commandText(command));
    // Only a command that could not be started is a failure; what it exits
    // with is its own business.
    return runCommand(m_platform.processes(), command, mode == dirmake);
}

std::string hostFileDigest(md5wrapper& digests, platform::Files& files, const std::string& path)
{
    std::unique_ptr<std::istream> in = files.input(path);
    return in ? digests.getHashFromStream(*in) : "-1";
}
