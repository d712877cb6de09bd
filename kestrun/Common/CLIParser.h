// The command line of kestrun, read once at the start of a run and kept for
// the rest of it. The parser prints the usage text and the version banner
// itself; callers only look at the result and the getters.
#ifndef KESTRUN_CLI_PARSER_H
#define KESTRUN_CLI_PARSER_H

#include <string>

class CLIParser {
public:
    // parseCLI results.
    enum { PARSE_GO_ON = 0, PARSE_END_RUN = 9 };
    // getMode values.
    enum { MODE_NONE = 0, MODE_UPDATE = 4, MODE_INVENTORY = 5 };

    CLIParser();
    virtual ~CLIParser();

    // 0 when the run may go on, 9 when it must end (usage or banner printed).
    int parseCLI(int argc, char** argv);
    void printUsage();
    static void printVersion();

    int getMode() const { return m_GAction; }
    const std::string& getImageFileDirectory() const { return m_ImageFileDirectory; }
    const std::string& getOutputFileName() const { return m_OutputFileName; }
    const std::string& getDeviceId() const { return m_DeviceId; }
    const std::string& getDebugFilename() const { return m_DebugLogFilename; }
    bool isForceMode() const { return m_force; }
    bool isDebug() const { return m_Debug; }

private:
    // Takes the argument after the current option into `value`; false when
    // there is none.
    bool takeNextArgument(int argc, char** argv, std::string& value);

    int m_Count;
    int m_GAction;
    std::string m_ImageFileDirectory;
    std::string m_OutputFileName;
    bool m_force;
    std::string m_DeviceId;
    std::string m_DebugLogFilename;
    bool m_Debug;
};

#endif
