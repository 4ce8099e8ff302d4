// Every tool, as a user starts it: "-h" and "--help" print its usage on standard output and end with 0;
// an option it does not know is named in one line on standard error, with exit code 2; and neither
// leaves anything behind in the current folder (no picture or folder named after the option).

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the command in `folder`, its output kept in `outputs`.
TRun RunTool(std::vector<std::string> command, const fs::path& folder, const fs::path& outputs)
{
    const fs::path out = outputs / "out";
    const fs::path err = outputs / "err";
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        // The leak checker's exit crash in loaded GL drivers (support/test_process.cpp).
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":intercept_tls_get_addr=0").c_str(), 1);
        std::vector<char*> argv;
        for (std::string& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

struct TTool
{
    std::string name;
    std::vector<std::string> command;
};

std::vector<TTool> Tools()
{
    std::vector<TTool> tools;
    for (const std::string& name : Split(KV_TOOL_NAMES))
        tools.push_back({name, {std::string(KV_TOOL_FOLDER) + "/" + name}});
    for (const std::string& script : Split(KV_TOOL_SCRIPTS))
        tools.push_back({fs::path(script).filename().string(), {"bash", script}});
    return tools;
}

TEST(ToolCommandLineTest, EveryToolAnswersHelpAndRefusesAnUnknownOption)
{
    const std::vector<TTool> tools = Tools();
    ASSERT_GE(tools.size(), 20u);
    KV50::Test::TTempFolder folder;
    const fs::path work = folder.Path("work");
    fs::create_directories(work);
    for (const TTool& tool : tools)
    {
        SCOPED_TRACE(tool.name);
        for (const char* help : {"--help", "-h"})
        {
            std::vector<std::string> command = tool.command;
            command.push_back(help);
            const TRun run = RunTool(command, work, folder.Path());
            EXPECT_EQ(run.exitCode, 0) << help << ": " << run.err;
            EXPECT_EQ(run.out.rfind("Usage: " + tool.name, 0), 0u) << help << ": " << run.out;
            EXPECT_EQ(run.err, "") << help;
        }
        std::vector<std::string> command = tool.command;
        command.push_back("--no-such-option");
        const TRun run = RunTool(command, work, folder.Path());
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind(tool.name + ": unknown option '--no-such-option'", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(fs::is_empty(work)) << "left behind: " << fs::directory_iterator(work)->path();
    }
}

} // namespace
