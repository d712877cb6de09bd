/*
 * Turns the argument vector of a run into a mode, some flags and file names, which the getters
 * then hand out. parseCLI walks the words from left to right with m_Count as the shared cursor,
 * and takeNextArgument moves that cursor on when an option needs a value. An unknown word, a
 * missing value or a null argument prints the usage text and ends the run, while options read
 * before that point stay stored.
 */
#include "kestrun/Common/CLIParser.h"

#include <cstring>
#include <iostream>

namespace {

const char c_ProductName[] = "Corvanest Server";
const char c_ProgramName[] = " SAS Firmware Download Program v.";
const char c_Version[] = "6.3";

std::string usageText()
{
    const std::string banner(72, '=');
    std::string text;
    text += banner + "\n";
    text += "Firmware Download Program\n";
    text += banner + "\n";
    text += "\n";
    text += "Usage: -h\n";
    text += "\tProvides detailed help information\n";
    text += "\n";
    text += "Usage: -v \n";
    text += "\tProvides program version information\n";
    text += "\n";
    text += "Usage: -i [-o <output filename>] [-debug]\n";
    text += "\tProvides inventory information of all identified devices.\n";
    text += "\t-o Specifies the output filename.\n";
    text += "\t-debug Specifies to create a debug log file.\n";
    text += "\n";
    text += "Usage: -u [-s <image folder>] [-f] [-o <output filename>] [-debug [filename]]\n";
    text += "\tDownloads the firmware to all devices which are compatible with\n";
    text += "\tthe image file.\n";
    text += "\t-s Specifies the folder containing the firmware image files. Current\n";
    text += "\t    folder is default Ex. c:\tmp (win) or //tmp (linux)\n";
    text += "\t-f Specifies to download if the same or a newer version is installed.\n";
    text += "\t-o Specifies the output filename.\n";
    text += "\t-debug [filename] Specifies to create a debug log file. The default \n";
    text += "\t   filename is debug.log in the current folder.\n";
    text += std::string(75, '=') + "\n";
    return text;
}

}  // namespace

// The cursor starts at 1 because argv[0] is the program name. The log name has its default from
// the start, so -debug without a name still leaves one to use.
CLIParser::CLIParser()
    : m_Count(1), m_GAction(MODE_NONE), m_force(false), m_DebugLogFilename("debug.log"), m_Debug(false)
{
}

CLIParser::~CLIParser() = default;

void CLIParser::printUsage() { std::cout << usageText() << std::flush; }

void CLIParser::printVersion() { std::cout << c_ProductName << c_ProgramName << c_Version << std::endl; }

// On success the cursor rests on the value, so the loop's own increment reaches the next option;
// on failure it stays on the option. The word is taken whatever it looks like: in "-o -f" the
// output name becomes "-f" and force mode stays off.
bool CLIParser::takeNextArgument(int argc, char** argv, std::string& value)
{
    if (m_Count + 1 >= argc || !argv[m_Count + 1])
        return false;
    value = argv[++m_Count];
    return true;
}

int CLIParser::parseCLI(int argc, char** argv)
{
    if (argc <= 1 || !argv) {
        printUsage();
        return PARSE_END_RUN;
    }
    for (; m_Count < argc; ++m_Count) {
        const char* arg = argv[m_Count];
        if (!arg) {
            printUsage();
            return PARSE_END_RUN;
        }
        // -u and -i write the same field, so the later of the two on the line decides the mode.
        if (std::strcmp(arg, "-u") == 0) {
            m_GAction = MODE_UPDATE;
        } else if (std::strcmp(arg, "-i") == 0) {
            m_GAction = MODE_INVENTORY;
        } else if (std::strcmp(arg, "-h") == 0) {
            printUsage();
            return PARSE_GO_ON;
        } else if (std::strcmp(arg, "-s") == 0) {
            // Read into a local first, so that an empty folder name ends the run without replacing
            // the stored one.
            std::string dir;
            if (!takeNextArgument(argc, argv, dir) || dir.empty()) {
                printUsage();
                return PARSE_END_RUN;
            }
            m_ImageFileDirectory = dir;
        } else if (std::strcmp(arg, "-o") == 0) {
            // An empty name is accepted: it leaves the document on stdout.
            if (!takeNextArgument(argc, argv, m_OutputFileName)) {
                printUsage();
                return PARSE_END_RUN;
            }
        } else if (std::strcmp(arg, "-f") == 0) {
            m_force = true;
        } else if (std::strcmp(arg, "-debug") == 0) {
            // In "-u -debug run.log -f" the name becomes run.log and the cursor rests on it; in
            // "-u -debug -f" the name stays debug.log and the next round reads -f as an option.
            m_Debug = true;
            // The file name is optional, so only a word that cannot be an
            // option is taken as one.
            if (m_Count + 1 < argc && argv[m_Count + 1] && argv[m_Count + 1][0] != '-')
                m_DebugLogFilename = argv[++m_Count];
        } else if (std::strcmp(arg, "-useid") == 0) {
            if (!takeNextArgument(argc, argv, m_DeviceId)) {
                printUsage();
                return PARSE_END_RUN;
            }
        } else if (std::strcmp(arg, "-v") == 0) {
            printVersion();
            return PARSE_END_RUN;
        } else {
            printUsage();
            return PARSE_END_RUN;
        }
    }
    return PARSE_GO_ON;
}
