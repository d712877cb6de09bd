/*
 * Loads a file's text during construction, either by the byte-pair reading or by one sized read,
 * and turns failures into exceptions with catalogue texts. The catalogue is itself loaded through
 * readUnicodeText, which reports a missing file as empty text; raising an error therefore cannot
 * lead back into fileError.
 */
#include "qbsetup/framework/QBModuleFile.h"

#include "qbsetup/framework/QBException.h"
#include "qbsetup/framework/QBMessageFile.h"
#include "qbsetup/framework/QBUtility.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const int kCannotExamine = 6047;
const int kCannotOpen = 6046;

QBException fileError(int code, const QBString& path)
{
    // If the catalogue is missing, the exception still carries its code, with an empty message.
    QBMessageFile catalogue(QBString("mc.txt"), QBString(""));
    const QBUString widePath(path.str());
    return QBException(code, catalogue.getMessage(code, 1, widePath.c_str()));
}

// Sole owner of a descriptor, closed on every way out, exceptions included. A copy would close it
// twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

QBModule::QBModule(const QBString& name) : m_name(name) {}
QBModule::~QBModule() {}

QBModuleFile::QBModuleFile(const QBString& path) : QBModule(path), m_bUnicode(false)
{
    m_bUnicode = isUnicodeFile(path);
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        throw fileError(kCannotExamine, path);
    // Opened for UTF-16 files too, although they are read by name below: otherwise an unreadable
    // one would pass as empty text.
    Descriptor fd(::open(path.c_str(), O_RDONLY));
    if (fd.get() < 0)
        throw fileError(kCannotOpen, path);
    if (m_bUnicode) {
        m_text = readUnicodeText(path);
        return;
    }
    if (status.st_size < 0)
        return;
    // One read of the size the file had when it was examined; a file that
    // changed size meanwhile gives no text.
    const std::size_t size = static_cast<std::size_t>(status.st_size);
    // The extra zero byte ends the buffer as a C string, so the text stops at the first NUL in the
    // file.
    std::vector<char> buffer(size + 1, '\0');
    ssize_t got = ::read(fd.get(), buffer.data(), size);
    // A failed or short read leaves m_text empty.
    if (got >= 0 && static_cast<std::size_t>(got) == size)
        m_text = buffer.data();
}

QBModuleFile::~QBModuleFile() {}

QBUString QBModuleFile::takeText()
{
    QBUString text(std::move(m_text));
    // A moved-from string has no defined content, so it is emptied explicitly.
    m_text = QBUString();
    return text;
}

QBUString QBModuleFile::readUnicodeText(const QBString& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return QBUString();
    std::wstring text;
    std::fgetc(file.get());
    std::fgetc(file.get());
    for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
        // After the two skipped bytes, 41 00 0A 00 gives "A" and a line feed: the first 00 is
        // dropped as a zero, the second swallowed with the 0A.
        if (c == 0x0A) {
            text.push_back(L'\n');
            std::fgetc(file.get());
        } else if (c != 0) {
            text.push_back(static_cast<wchar_t>(c));
        }
    }
    return QBUString(text);
}
