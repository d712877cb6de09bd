/*
 * Turns the command line into the process-wide option globals and checks or reads the files
 * involved. parseOptions clears the flags, gathers the options with getopt, and only after the
 * last one tests files, arguments and combinations. Flags can still be set when it returns
 * non-zero, so its result has to be looked at before them.
 */
#include "qbsetup/package/QBOptions.h"

#include "qbsetup/package/QBOutput.h"
#include "qbsetup/framework/QBUtility.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

char ModulePath[2] = ".";
bool isValidateInventory = false;
bool isExtractMessage = false;
QBString sMessageXmlFile;
bool isUpdateInventory = false;
QBString sSystemId;
bool isUpdateBiosVersion = false;
QBString sBiosVersion;

namespace {

const char* const helpFile = "qbUtilityHelp.txt";

// The string arguments keep their former values; they mean something only while their flag is set.
void clearFlags()
{
    isValidateInventory = false;
    isExtractMessage = false;
    isUpdateInventory = false;
    isUpdateBiosVersion = false;
}

// Help instead of any action: nothing flagged so far may run.
int helpOnly()
{
    clearFlags();
    printHelp();
    return 0;
}

int usageError()
{
    printHelp();
    return 4;
}

}  // namespace

int parseOptions(int argc, char** argv)
{
    clearFlags();
    // Counts occurrences, not distinct options: "-v -v" gives 2 and is refused at the end.
    int count = 0;
    // Each call reads its command line from the start.
    optind = 0;
    for (;;) {
        opterr = 0;
        // The leading colon makes getopt return ':' for a missing argument and '?' for an unknown
        // letter, so that each gets its own message. In both cases optopt holds the letter.
        const int option = getopt(argc, argv, ":vm:i:b:h");
        if (option == -1)
            break;
        switch (option) {
        case 'v':
            isValidateInventory = true;
            ++count;
            break;
        case 'm':
            isExtractMessage = true;
            sMessageXmlFile = optarg;
            ++count;
            break;
        case 'i':
            isUpdateInventory = true;
            sSystemId = optarg;
            ++count;
            break;
        case 'b':
            isUpdateBiosVersion = true;
            sBiosVersion = optarg;
            ++count;
            break;
        case 'h':
            return helpOnly();
        case ':':
            std::printf("Option %c requires an argument.\n", optopt);
            return usageError();
        default:
            // getopt answers '?' for a literal -? as well as for an unknown letter; only optopt
            // tells the two apart.
            if (optopt == '?')
                return helpOnly();
            std::printf("Option %c is not a valid option.\n", optopt);
            return usageError();
        }
    }
    if (count == 0)
        return usageError();
    // A file that fails the check ends the program with its error line alone, without the help
    // that a usage error prints.
    if (isValidateInventory) {
        const int result = checkXmlFile("inv.xml");
        if (result != 0)
            return result;
    }
    if (isExtractMessage) {
        const int result = checkXmlFile(sMessageXmlFile.c_str());
        if (result != 0)
            return result;
    }
    // getopt has already refused a missing argument; this catches one that is present but empty,
    // as in -i "".
    if (isUpdateInventory && sSystemId.empty()) {
        std::printf("System Id required for option -%s.\n", "i");
        return usageError();
    }
    if (isUpdateBiosVersion && sBiosVersion.empty()) {
        std::printf("System BIOS Version required for option -%s.\n", "b");
        return usageError();
    }
    // The flags differ exactly when one of the pair was given without the other.
    if (isUpdateInventory != isUpdateBiosVersion) {
        std::printf("-i and -b must be specified together.\n");
        return usageError();
    }
    // The pair has to be accepted before count is looked at, since -i and -b together already make
    // it 2.
    if (isUpdateInventory && isUpdateBiosVersion)
        return 0;
    if (count == 1)
        return 0;
    std::printf("Only one option may be specified.\n");
    return usageError();
}

// Only existence is tested; whether the file can be read or holds XML shows when it is loaded.
int checkXmlFile(const char* path)
{
    struct stat status;
    if (stat(path, &status) == 0)
        return 0;
    // Saved at once, because printf may change errno.
    const int error = errno;
    std::printf("Problem with xml file %s, errno %d: %s.\n", path, error, std::strerror(error));
    return 4;
}

void printHelp()
{
    // An empty help file is reported as not found too, since readTextFile gives an empty text for
    // both.
    const QBUString text = readTextFile(QBString(helpFile));
    if (!text.empty())
        printLine(text);
    else
        std::printf("%s not found.\n", helpFile);
}

QBUString readTextFile(const QBString& path)
{
    if (isUnicodeFile(path))
        return readUnicodeFile(path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QBUString();
    QBUString text;
    struct stat status;
    // open succeeds on a directory when reading only, so directories are ruled out here.
    if (fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode) && status.st_size >= 0) {
        const std::size_t size = static_cast<std::size_t>(status.st_size);
        std::vector<char> buffer(size + 1);
        std::size_t got = 0;
        // read may deliver less than asked for, so it is repeated until the size fstat gave is
        // reached. An interrupted call is retried; an end of file before that size means the file
        // has shrunk meanwhile.
        while (got < size) {
            const ssize_t n = read(fd, buffer.data() + got, size - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // After a short read the text stays empty, so a caller never gets part of a file.
        if (got == size) {
            buffer[size] = '\0';
            text = QBUString(narrowToWide(buffer.data(), size));
        }
    }
    close(fd);
    return text;
}
