// The command line as NUL-separated words: whatever the words, the parser
// ends in one of its two answers with one of its modes.
#include "kestrun/Common/CLIParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The usage text is printed for most inputs; keep it out of the log.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"kestrun"};
    std::string word;
    for (size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty()) words.push_back(word);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);

    CLIParser parser;
    int rc = parser.parseCLI(static_cast<int>(words.size()), argv.data());
    if (rc != CLIParser::PARSE_GO_ON && rc != CLIParser::PARSE_END_RUN) std::abort();
    int mode = parser.getMode();
    if (mode != CLIParser::MODE_NONE && mode != CLIParser::MODE_UPDATE &&
        mode != CLIParser::MODE_INVENTORY)
        std::abort();
    return 0;
}
