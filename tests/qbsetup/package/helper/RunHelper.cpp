// A program for the child-process runner's tests. Its first argument says
// what to do:
//   args            prints its other arguments, one per line, and where it runs
//   write N CODE    writes N bytes ("0123456789" repeated) to standard output
//                   and one line to standard error, then exits with CODE
//   signal          ends itself by SIGKILL
//   touch PATH ...  creates the file PATH
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "args") == 0) {
        for (int i = 2; i < argc; ++i)
            std::printf("[%s]\n", argv[i]);
        char here[1024];
        if (getcwd(here, sizeof here) != nullptr)
            std::printf("cwd=%s\n", here);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0) {
        const long count = std::atol(argv[2]);
        for (long i = 0; i < count; ++i)
            std::putchar('0' + static_cast<int>(i % 10));
        std::fflush(stdout);
        std::fputs("to stderr\n", stderr);
        return std::atoi(argv[3]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "touch") == 0) {
        std::FILE* file = std::fopen(argv[2], "w");
        if (file == nullptr)
            return 2;
        std::fclose(file);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "signal") == 0) {
        std::raise(SIGKILL);
    }
    return 99;
}
