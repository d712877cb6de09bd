// The built program's inventory of a copy of the demo package, read back as
// a deployment tool would: with an XML parser.
#include "ArgumentVector.h"
#include "FakeSeams.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing_support::TempDir;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Runs the program in `dir` with only `pathDir` on PATH, so the control
// driver load finds a harmless stand-in instead of the host's modprobe.
Outcome runProgram(const std::string& dir, const std::string& pathDir, const std::vector<std::string>& args)
{
    testing_support::ArgumentVector argv(args, dir + "/kestrun");
    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("PATH", pathDir.c_str(), 1);
        if (chdir(dir.c_str()) == 0)
            execv(argv.argv()[0], argv.argv());
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            outcome.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

std::string attributeOf(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

TEST(InventoryEndToEnd, DemoPackageInventoryIsAWellFormedDocument)
{
    TempDir work;
    const fs::path demo = fs::path(SIM_LIBRARY_DIR) / ".." / "demo";
    const fs::path package = fs::path(work.path()) / "package";
    fs::copy(demo, package, fs::copy_options::recursive);
    fs::copy_file(KESTRUN_BINARY, package / "kestrun", fs::copy_options::overwrite_existing);
    work.write("bin/modprobe", "#!/bin/sh\nexit 0\n");
    fs::permissions(work.file("bin/modprobe"), fs::perms::owner_all);

    Outcome run = runProgram(package.string(), work.file("bin"), {"-i"});
    ASSERT_EQ(0, run.exitCode) << run.out;

    xmlDoc* doc = xmlReadMemory(run.out.data(), static_cast<int>(run.out.size()), "inventory.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(nullptr, doc) << run.out;
    xmlNode* root = xmlDocGetRootElement(doc);
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("KRXInventory", reinterpret_cast<const char*>(root->name));

    std::vector<std::string> devices;
    bool errorElement = false;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const std::string name = reinterpret_cast<const char*>(node->name);
        if (name == "QBStatus")
            errorElement = true;
        if (name != "Device")
            continue;
        xmlNode* application = node->children;
        const std::string version = application ? attributeOf(application, "version") : "";
        const std::string display = attributeOf(node, "display");
        EXPECT_FALSE(version.empty()) << display;
        devices.push_back(display);
    }
    xmlFreeDoc(doc);

    EXPECT_FALSE(errorElement);
    const std::vector<std::string> expected = {
        "PERC 6/i Integrated Controller 0",
        "ST3146356SS",
        "WDC WD1602ABYS",
        "SAS/SATA Backplane 0:0 Tarnoke",
        "SAS/SATA Backplane 0:0 Backplane",
        "Strandhold ZT4666-0 EMM-0",
        "Strandhold ZT4666-0 EMM-1",
        "Strandhold ZT4866-1 EMM-0",
        "Strandhold ZT4866-1 EMM-1",
        "SAS 6/iR Adapter Controller 0",
        "WDC WD1602ABYS",
        "ST3300656SS",
        "H200 Integrated Controller 0",
        "SAS BP Expander",
        "ST3146356SS",
    };
    EXPECT_EQ(expected, devices);
}

}  // namespace
