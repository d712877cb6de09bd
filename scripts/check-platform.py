#!/usr/bin/env python3
"""Fails when product code reaches the machine past its program's platform.

Each program has one platform interface; only its real implementation may
start processes, load libraries, sleep, change the user, send ioctls, touch
I/O ports or physical memory, write to syslog or open system paths. Every
other product file gets the platform handed down. Comments and string
literals are ignored; calls through an object (platform.open(...),
host->sleep(...)) and member definitions (Foo::open) are not system calls.

Files that open only package-directory or user-named files may call the
file functions (not the others), but never on a literal system path.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PRODUCT = ["kestrun", "repository", "qbsetup"]

# The real machine's side of each program's platform.
IMPLEMENTATIONS = {
    "kestrun/Platform/RealPlatform.h",
    "kestrun/Platform/RealPlatform.cpp",
    "qbsetup/platform/RealPlatform.h",
    "qbsetup/platform/RealPlatform.cpp",
}
# The interfaces declare members named like the calls they stand for.
INTERFACES = {
    "kestrun/Platform/Platform.h",
    "qbsetup/platform/Platform.h",
}
# Files that open package-directory or user-named files, and why.
PACKAGE_FILE_READERS = {
    "kestrun/Common/ImageFiles.cpp": "the image directory named with -s",
    "kestrun/Common/DebugLog.cpp": "the debug log named with -debug",
    "kestrun/Common/XMLWriter.cpp": "the result document named with -o",
    "repository/TelmoLog.cpp": "VRIM_DBG.log in the package directory",
    "repository/Md5Wrapper.cpp": "digests of queued image files and package.xml",
    "repository/CompleteCopyFile.cpp": "chunks read from a queued image file",
    "repository/AddFile.cpp": "the size of a queued image file",
    "repository/FatLabel.cpp": "open_dev opens the path its caller names",
    "repository/PackageXml.h": "package.xml through libxml2",
    "qbsetup/framework/QBModuleFile.cpp": "module files and the package documents",
    "qbsetup/framework/QBUtility.cpp": "mc.txt and qbUtilityHelp.txt",
    "qbsetup/framework/QBLogger.cpp": "the logs under the directory the caller names",
    "qbsetup/package/QBOptions.cpp": "the -m document and the help text",
    "qbsetup/package/QBPackageVersions.cpp": "the identity of package.xml, to read it again once changed",
    "qbsetup/smbios/Memory.cpp": "the memFile image of file-backed operation",
    "qbsetup/smbios/CmosRW.cpp": "the cmosMapFile image of file-backed operation",
    "qbsetup/smbios/SmiStrategy.cpp": "the smiFile mock of file-backed operation",
}

MACHINE_CALLS = ("fork vfork execv execvp execve execvpe execl execlp execle posix_spawn posix_spawnp "
                 "system popen dlopen dlsym dlclose ioctl iopl ioperm outb outw outl inb inw inl "
                 "sleep usleep nanosleep setuid seteuid setreuid syslog openlog closelog uname mmap "
                 "munmap flock").split()
FILE_CALLS = ("open open64 openat fopen fopen64 freopen stat stat64 lstat lstat64 statfs statfs64 "
              "opendir readlink access mkdir rmdir unlink rename creat truncate").split()
FILE_STREAMS = ("ifstream ofstream fstream").split()

# A call not reached through an object or a class: start of text or a
# character that cannot end an object expression, then an optional :: or std::.
# The word before it is kept: after a type name ("QBXMLSystem system(text)",
# "int open(...)") it is a declaration, not a call.
def call_pattern(names):
    return re.compile(r"(?:(\w+)\s+)?(?:^|(?<=[^A-Za-z0-9_.>:])|(?<=^))(?:::|std::)?(" + "|".join(names) +
                      r")\s*\(")


STATEMENT_WORDS = {"return", "else", "do", "throw", "case", "not", "and", "or", "co_return"}


def calls(pattern, line):
    for m in pattern.finditer(line):
        before = m.group(1)
        if before is None or before in STATEMENT_WORDS:
            yield m.group(2)

MACHINE = call_pattern(MACHINE_CALLS)
FILES = call_pattern(FILE_CALLS)
STREAMS = re.compile(r"\bstd::(" + "|".join(FILE_STREAMS) + r")\b")
LITERAL_SYSTEM_PATH = re.compile(r"(?:^|[^A-Za-z0-9_.>:])(?:::|std::)?(?:" + "|".join(FILE_CALLS) +
                                 r")\s*\(\s*\"/")
SYSTEM_PATH_NAME = re.compile(r"\bsystemPath\b")


def strip(text):
    """Comments and the insides of string and character literals become
    blanks; line breaks stay, so line numbers stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # Keep the opening quote and the first character, so a literal
            # system path ("/...) stays visible to the path check.
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            body = text[i + 1:j]
            out.append(c + body[:1] + re.sub(r"[^\n]", " ", body[1:]) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    failures = []
    for top in PRODUCT:
        for path in sorted((ROOT / top).rglob("*")):
            if path.suffix not in (".cpp", ".h", ".hpp", ".cc"):
                continue
            rel = path.relative_to(ROOT).as_posix()
            if rel in IMPLEMENTATIONS:
                continue
            lines = strip(path.read_text(errors="replace")).split("\n")
            for number, line in enumerate(lines, 1):
                where = f"{rel}:{number}"
                if SYSTEM_PATH_NAME.search(line):
                    failures.append(f"{where}: systemPath outside the platform implementation")
                if rel in INTERFACES:
                    continue
                for name in calls(MACHINE, line):
                    failures.append(f"{where}: {name}() outside the platform implementation")
                if LITERAL_SYSTEM_PATH.search(line):
                    failures.append(f"{where}: a system path opened past the platform")
                if rel not in PACKAGE_FILE_READERS:
                    for name in calls(FILES, line):
                        failures.append(f"{where}: {name}() on a file outside the platform")
                    for m in STREAMS.finditer(line):
                        failures.append(f"{where}: std::{m.group(1)} outside the platform")
    for rel in sorted(IMPLEMENTATIONS | INTERFACES | set(PACKAGE_FILE_READERS)):
        if not (ROOT / rel).exists():
            failures.append(f"{rel}: listed in {pathlib.Path(__file__).name} but not there")
    if failures:
        print("\n".join(failures))
        print(f"platform check: {len(failures)} finding(s)")
        return 1
    print("platform check: product code reaches the machine only through its platform")
    return 0


if __name__ == "__main__":
    sys.exit(main())
