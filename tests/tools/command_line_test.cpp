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
#include <map>
#include <sstream>
#include <string>
#include <thread>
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
    std::vector<std::string> command;
    fs::path folder;  // where it runs
    fs::path outputs; // its standard output and error
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts the run's command in its folder, its output going to its outputs folder.
pid_t StartTool(TRun& run)
{
    fs::create_directories(run.folder);
    fs::create_directories(run.outputs);
    const fs::path out = run.outputs / "out";
    const fs::path err = run.outputs / "err";
    std::vector<char*> argv;
    for (std::string& part : run.command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // The leak checker's exit crash in loaded GL drivers (support/test_process.cpp).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan ? asan : "") + ":intercept_tls_get_addr=0";
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0 ||
            chdir(run.folder.c_str()) != 0)
            _exit(127);
        setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Runs every command, as many at a time as there are processors: one after the other, the sixty-odd
// starts of sanitizer builds took most of this test's time limit on a loaded machine.
void RunTools(std::vector<TRun>& runs)
{
    const size_t parallel = std::max(1u, std::thread::hardware_concurrency());
    std::map<pid_t, TRun*> running;
    size_t next = 0;
    while (next < runs.size() || !running.empty())
    {
        while (next < runs.size() && running.size() < parallel)
        {
            const pid_t pid = StartTool(runs[next]);
            ASSERT_GT(pid, 0) << "cannot start " << runs[next].command.front();
            running[pid] = &runs[next++];
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        ASSERT_GT(pid, 0) << "waiting for the tools";
        const auto found = running.find(pid);
        if (found == running.end()) continue;
        TRun& run = *found->second;
        running.erase(found);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadFile(run.outputs / "out");
        run.err = ReadFile(run.outputs / "err");
    }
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
    // Each tool runs in a folder of its own, so what one leaves behind is named by its run.
    const std::vector<std::string> options = {"--help", "-h", "--no-such-option"};
    std::vector<TRun> runs;
    for (const TTool& tool : tools)
        for (const std::string& option : options)
        {
            TRun run;
            run.command = tool.command;
            run.command.push_back(option);
            const std::string name = tool.name + option;
            run.folder = folder.Path("work/" + name);
            run.outputs = folder.Path("outputs/" + name);
            runs.push_back(std::move(run));
        }
    RunTools(runs);
    for (size_t t = 0; t < tools.size(); ++t)
    {
        const TTool& tool = tools[t];
        SCOPED_TRACE(tool.name);
        for (size_t o = 0; o < options.size(); ++o)
        {
            const TRun& run = runs[t * options.size() + o];
            const std::string& option = options[o];
            if (option == "--no-such-option")
            {
                EXPECT_EQ(run.exitCode, 2) << run.err;
                EXPECT_EQ(run.out, "");
                EXPECT_EQ(run.err.rfind(tool.name + ": unknown option '--no-such-option'", 0), 0u) << run.err;
                EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            }
            else
            {
                EXPECT_EQ(run.exitCode, 0) << option << ": " << run.err;
                EXPECT_EQ(run.out.rfind("Usage: " + tool.name, 0), 0u) << option << ": " << run.out;
                EXPECT_EQ(run.err, "") << option;
            }
            EXPECT_TRUE(fs::is_empty(run.folder))
                << option << " left behind: " << fs::directory_iterator(run.folder)->path();
        }
    }
}

} // namespace
