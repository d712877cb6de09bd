// Changing into the IPMI library's own folder, and running an install
// command.
#include "repository/IPMITransport.h"

#include "repository/secureTelmo.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

char currentpath[512];
uint8_t u8ChangePath = 0;

int ChangeDrive()
{
    if (!::getcwd(currentpath, sizeof currentpath)) {
        currentpath[0] = '\0';
        return 1;
    }
    const std::string target = std::string(currentpath) + "/./wexo";
    if (::chdir(target.c_str()) != 0) {
        if (::chdir(currentpath) != 0) {
            // Nothing more can be done: the directory was just read.
        }
        return 1;
    }
    u8ChangePath = 1;
    return 0;
}

int secureTelmo::InstallFiles(const char* command)
{
    // The command is never handed to a shell, so no part of it can start
    // another command or redirect a file.
    std::vector<std::string> argv;
    std::string word;
    for (const char* c = command ? command : ""; *c; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n') {
            if (!word.empty())
                argv.push_back(word);
            word.clear();
        } else {
            word.push_back(*c);
        }
    }
    if (!word.empty())
        argv.push_back(word);
    if (argv.empty())
        return 0;
    return m_platform.processes().run(argv, platform::ProcessOptions()) != 0 ? 1 : 0;
}
