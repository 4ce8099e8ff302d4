// The real program, started as a player starts it: its command line, what it says on standard error
// when a start cannot run or another copy runs, and the log it leaves (start and end, the run before
// kept, a second copy's own file, a missing sound device said once). Each case runs the built program
// headless in a folder of its own with a copy of the demo content.

#include "render/gl_test_support.h"
#include "shell/command_line.h"
#include "support/killed_writer.h"
#include "support/temp_folder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace KV50
{
namespace
{

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

size_t CountLines(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

size_t CountMatches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    return size_t(
        std::distance(std::sregex_iterator(text.begin(), text.end(), expression), std::sregex_iterator()));
}

// A folder to run the program in: "work" (the current folder, with a copy of the demo content unless
// taken away), "user" (its user folder) and "runtime" (its single-instance lock).
class TProgramFolder
{
public:
    TProgramFolder()
    {
        fs::create_directories(Work());
        fs::copy(fs::path(KV_TEST_DATA_DIR) / ".." / ".." / "assets", Work() / "assets",
                 fs::copy_options::recursive);
    }

    fs::path Work() const { return fs::path(mFolder.Path()) / "work"; }
    fs::path User() const { return fs::path(mFolder.Path()) / "user"; }
    fs::path Root() const { return mFolder.Path(); }
    std::string Log(const char* name = "logfile.txt") const { return ReadFile(User() / name); }

private:
    Test::TTempFolder mFolder;
};

struct TProgramResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A started program: headless, in the folder's work folder, with its user folder and lock there.
class TProgramRun
{
public:
    TProgramRun(const TProgramFolder& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {})
        : mOut(folder.Root() / ("out" + std::to_string(++sCount))),
          mErr(folder.Root() / ("err" + std::to_string(sCount)))
    {
        std::vector<std::string> env = {
            "KV_USER_DIR=" + folder.User().string(), "KV_COMMON_DIR=" + (folder.Root() / "common").string(),
            "KV_RUNTIME_DIR=" + folder.Root().string(), "HOME=" + folder.Root().string()};
        for (char** variable = environ; *variable; ++variable)
        {
            const std::string text = *variable;
            for (const char* dropped : {"DISPLAY=", "WAYLAND_DISPLAY=", "KV_USER_DIR=", "KV_COMMON_DIR=",
                                        "KV_RUNTIME_DIR=", "HOME=", "SDL_AUDIODRIVER=", "SDL_VIDEODRIVER="})
                if (text.rfind(dropped, 0) == 0) goto next;
            env.push_back(text);
        next:;
        }
        // The leak checker's exit crash that the test programs avoid (support/test_process.cpp) would
        // hit the program too.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> changes = {std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                            (asan && *asan ? ":" : "") + "intercept_tls_get_addr=0"};
        changes.insert(changes.end(), environment.begin(), environment.end());
        for (const std::string& variable : changes)
        {
            const std::string name = variable.substr(0, variable.find('=') + 1);
            std::erase_if(env, [&name](const std::string& text) { return text.rfind(name, 0) == 0; });
            env.push_back(variable);
        }
        std::vector<std::string> argv = {KV_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        const std::string work = folder.Work().string();
        mPid = fork();
        if (mPid == 0)
        {
            const int out = open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(work.c_str()) != 0)
                _exit(127);
            // As a player runs it: folder permissions hold for root too (CI runs as root).
            if (geteuid() == 0)
                for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                    prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
            std::vector<char*> args, vars;
            for (std::string& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            for (std::string& v : env)
                vars.push_back(v.data());
            vars.push_back(nullptr);
            execve(args[0], args.data(), vars.data());
            _exit(127);
        }
    }

    ~TProgramRun()
    {
        if (mPid > 0 && !mDone) Stop(SIGKILL);
    }

    void Stop(int signal) { kill(mPid, signal); }

    // Waits for the program, at most a minute (it is killed then, and the case fails).
    TProgramResult Wait()
    {
        TProgramResult result;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(mPid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                kill(mPid, SIGKILL);
                waitpid(mPid, &status, 0);
                ADD_FAILURE() << "the program did not end within a minute";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mDone = true;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadFile(mOut);
        result.err = ReadFile(mErr);
        return result;
    }

private:
    static inline int sCount = 0;
    fs::path mOut;
    fs::path mErr;
    pid_t mPid = -1;
    bool mDone = false;
};

struct TCase
{
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    // What standard error must match (empty: nothing at all; otherwise exactly one line).
    const char* err;
    // What standard output must match, and what the log must (both may be empty: not checked).
    const char* out = "";
    const char* log = "";
    // Changes the folder before the start.
    std::function<void(TProgramFolder&)> prepare = nullptr;
    // Relative folders in HOME and KV_USER_DIR are below the case's folder.
    std::vector<std::string> environment = {};
    // The case needs folder permissions to hold, which root without the right to give up its
    // overriding cannot have.
    bool needsPermissions = false;
};

bool PermissionsHold()
{
    return geteuid() != 0 || prctl(PR_CAPBSET_READ, CAP_SETPCAP, 0, 0, 0) == 1;
}

// The program draws with OpenGL: without it, it cannot start.
class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = test::ProbeTestGl(); !why.empty()) KV_NO_GL_CONTEXT(why);
    }
};

TEST_F(ProgramTest, TheCommandLineAndAStartThatCannotRunAreToldOnTheConsole)
{
    const std::vector<TCase> cases = {
        {"help",
         {"--help"},
         0,
         "",
         "^Usage: kelvane \\[option\\.\\.\\.\\][\\s\\S]*--version[\\s\\S]*--frames=N[\\s\\S]*Log: "
         ".*/user/logfile\\.txt[\\s\\S]*XDG_DATA_HOME[\\s\\S]*KV_USER_DIR names another folder"},
        {"short help", {"-h"}, 0, "", "^Usage: kelvane"},
        {"version", {"--version"}, 0, "", "^kelvane [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n$"},
        {"unknown option", {"--frames=2", "--fullscreen"}, 2, "^kelvane: unknown option '--fullscreen'"},
        {"no number", {"--frames=abc"}, 2, "^kelvane: bad value 'abc' for --frames"},
        {"negative", {"--frames=-1"}, 2, "^kelvane: bad value '-1' for --frames"},
        {"missing value", {"--frames"}, 2, "^kelvane: option '--frames' needs a value"},
        {"value to a switch", {"--multiple=yes"}, 2, "^kelvane: option '--multiple' takes no value"},
        {"argument", {"assets"}, 2, "^kelvane: unexpected argument 'assets'"},
        {"bad window handle", {"-wnd=window"}, 2, "^kelvane: bad value 'window' for -wnd="},
        {"frames joined",
         {"--frames=2"},
         0,
         "",
         "",
         "Command line: --frames=2\n[\\s\\S]*Ended after 2 frames: the game quit, exit code 0\n$"},
        {"frames apart",
         {"--frames", "2", "--cheat", "abc"},
         0,
         "",
         "",
         "Command line: --frames=2 --cheat=abc\n[\\s\\S]*Ended after 2 frames"},
        {"no content",
         {"--frames=2"},
         1,
         "^kelvane: assets: no such folder",
         "",
         "Ended after 0 frames",
         [](TProgramFolder& folder) { fs::remove_all(folder.Work() / "assets"); }},
        {"broken main script",
         {"--frames=2"},
         1,
         "^kelvane: the main script cannot run: scripts/mainloop\\.lua:[0-9]+: 'end' expected",
         "",
         "The program ends with exit code 1: the main script cannot run: scripts/mainloop\\.lua:[0-9]+: "
         "'end' "
         "expected[^\n]*\n[^\n]*Ended after 0 frames: the game did not start, exit code 1\n$",
         [](TProgramFolder& folder) {
             WriteFile(folder.Work() / "assets/scripts/mainloop.lua", "return function()\n  if true then\n");
         }},
        {"main script fails later",
         {"--frames=60"},
         1,
         "^kelvane: the main script stopped: scripts/mainloop\\.lua:3: attempt to call global 'NoSuch'",
         "",
         "Ended after [0-9]+ frames: the game quit, exit code 1\n$",
         [](TProgramFolder& folder)
         {
             WriteFile(folder.Work() / "assets/scripts/mainloop.lua",
                       "return function()\n  HandleGetMessage(50)\n  NoSuch()\nend\n");
         }},
        {"user folder not writable",
         {"--frames=2"},
         0,
         "^kelvane: the user folder .*/blocked/user/? cannot be written \\(Not a directory\\)",
         "",
         "",
         [](TProgramFolder& folder) { WriteFile(folder.Root() / "blocked", "a file, not a folder"); },
         {"KV_USER_DIR=blocked/user"}},
        {"user folder in a read-only home",
         {"--frames=2"},
         0,
         "^kelvane: the user folder .*/home/\\.local/share/[^ ]+ cannot be written \\(Permission denied\\)",
         "",
         "",
         [](TProgramFolder& folder)
         {
             fs::create_directories(folder.Root() / "home");
             fs::permissions(folder.Root() / "home", fs::perms(0555));
         },
         {"HOME=home", "KV_USER_DIR=", "XDG_DATA_HOME="},
         true},
    };
    // The cases run side by side: each is a program of its own in a folder of its own.
    std::vector<std::unique_ptr<TProgramFolder>> folders;
    std::vector<std::unique_ptr<TProgramRun>> runs;
    for (const TCase& c : cases)
    {
        folders.push_back(std::make_unique<TProgramFolder>());
        if (c.prepare) c.prepare(*folders.back());
        std::vector<std::string> environment = c.environment;
        for (std::string& variable : environment)
        {
            const size_t equals = variable.find('=');
            const std::string name = variable.substr(0, equals);
            const std::string value = variable.substr(equals + 1);
            if ((name == "HOME" || name == "KV_USER_DIR") && !value.empty() && value[0] != '/')
                variable = name + "=" + (folders.back()->Root() / value).string();
        }
        runs.push_back(std::make_unique<TProgramRun>(*folders.back(), c.arguments, environment));
    }
    std::string usage;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const TProgramResult result = runs[i]->Wait();
        if (c.needsPermissions && !PermissionsHold()) continue;
        if (i == 0) usage = result.out;
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (*c.err == 0)
            EXPECT_EQ(result.err, "");
        else
        {
            EXPECT_EQ(CountLines(result.err), 1u) << result.err;
            EXPECT_TRUE(std::regex_search(result.err, std::regex(c.err))) << result.err;
        }
        if (*c.out) EXPECT_TRUE(std::regex_search(result.out, std::regex(c.out))) << result.out;
        if (*c.log) EXPECT_TRUE(std::regex_search(folders[i]->Log(), std::regex(c.log))) << folders[i]->Log();
    }
    // Every switch the program takes is in its usage.
    for (const TCommandOption& option : GetEngineOptions())
        EXPECT_NE(usage.find(std::string("  ") + option.name), std::string::npos) << option.name;
}

// The main menu's script loops as it loads (a loop appended to it): the instruction budget ends it within
// seconds, and the program ends naming the menu's script, where a wait loop then spun for minutes,
// filling the log with one line.
TEST_F(ProgramTest, AMenuScriptThatLoopsAsItLoadsEndsTheProgramNamingIt)
{
    TProgramFolder folder;
    std::ofstream(folder.Work() / "assets/scripts/mainmenu.lua", std::ios::app)
        << KV50::Test::ReadTestData("hostile/scripts/dialog_loop_on_load.lua");
    const TProgramResult result = TProgramRun(folder, {"--frames=1000"}).Wait();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(std::regex_match(
        result.err,
        std::regex(
            "kelvane: the main script stopped: scripts/mainmenu\\.lua:[0-9]+: script ran too long[^\n]*\n")))
        << result.err;
    const std::string log = folder.Log();
    EXPECT_TRUE(std::regex_search(
        log, std::regex(
                 ": Lua error: scripts/mainmenu\\.lua:[0-9]+: script ran too long[^\n]*\n(.*\n)?.*: The "
                 "program ends with exit code 1: the main script stopped: scripts/mainmenu\\.lua[^\n]*\n.*: "
                 "Ended after [0-9]+ frames: the game quit, exit code 1\n$")))
        << log;
    EXPECT_EQ(CountMatches(log, "Lua error"), 2u) << log;
}

// A function of the level's script that the game calls and that fails (a Lua error, out of memory) ends
// the program as a failing main script does, where the process ended at once without a word: one line
// naming the script, the function and why in the log and on standard error, exit code 1, and the shutdown.
// A script the level's script runs as it loads (a puzzle of the room) that raises leaves the level's
// script without its functions: the line names that raise, where it named a function the level lacked.
// What was stored before it is kept: the player and the saved game come back in the next run.
TEST_F(ProgramTest, ALevelScriptThatFailsEndsTheProgramNamingItAndKeepsWhatWasStored)
{
    TProgramFolder folder;
    // Once the menu is ready the player goes on in the puzzle room (the second level, whose script runs a
    // script for each puzzle), as a step file's "level 2" does: a first run makes a player and starts it,
    // later ones continue its saved game, which only a player and a saved game kept let them.
    const fs::path mainLoop = folder.Work() / "assets/scripts/mainloop.lua";
    std::string loop = ReadFile(mainLoop);
    ASSERT_NE(loop.find("return function()"), std::string::npos);
    loop.insert(loop.find("return function()"), "local preloaded = MainPreloadFinished\n"
                                                "function MainPreloadFinished()\n"
                                                "    preloaded()\n"
                                                "    if GetNumUsers() == 0 then\n"
                                                "        CreateNewUser('ADA')\n"
                                                "    elseif not HasSavedState() then\n"
                                                "        return\n"
                                                "    end\n"
                                                "    CPP_SetLoadLevelNum(2)\n"
                                                "    StartGame(false)\n"
                                                "end\n\n");
    WriteFile(mainLoop, loop);
    const fs::path levelScript = folder.Work() / "assets/scripts/levels/level_2.lua";
    const std::string level = ReadFile(levelScript);
    const fs::path puzzleScript = folder.Work() / "assets/scripts/levels/puzzle_room/manacles.lua";
    const std::string puzzle = ReadFile(puzzleScript);
    const TProgramResult first = TProgramRun(folder, {"--frames=600"}).Wait();
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string saved = ReadFile(folder.User() / "save.xml");
    ASSERT_NE(saved.find("<saved_data level=\"2\""), std::string::npos) << folder.Log();

    const std::string failedIn =
        "the script scripts/levels/level_2.lua failed in its function GetSoundScheme: ";
    const struct
    {
        const char* name;
        const fs::path& script;
        std::string text;
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {"a Lua error",
         levelScript,
         level + "\nfunction GetSoundScheme() error('the study is locked', 0) end\n",
         {},
         failedIn + "the study is locked"},
        {"out of memory",
         levelScript,
         level +
             "\nfunction GetSoundScheme() local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 65536) .. i "
             "end end\n",
         {"options=luamemorymax=64"},
         failedIn + "not enough memory"},
        {"a puzzle's script that raises as the level's loads",
         puzzleScript,
         "OpenTheManacles()\n" + puzzle,
         {},
         "the script scripts/levels/level_2.lua failed to load: scripts/levels/puzzle_room/manacles.lua:1: "
         "attempt to call global 'OpenTheManacles' (a nil value)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(c.script, c.text);
        std::vector<std::string> arguments = {"--frames=1500"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TProgramResult result = TProgramRun(folder, arguments).Wait();
        WriteFile(levelScript, level);
        WriteFile(puzzleScript, puzzle);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "kelvane: " + c.line + "\n");
        const std::string log = folder.Log();
        const std::string line = std::regex_replace(c.line, std::regex(R"([().])"), R"(\$&)");
        EXPECT_TRUE(
            std::regex_search(log, std::regex("Saved game: level 2 is not saved, as its script failed; "
                                              "the game stored before stays\n[^\n]*The program ends with "
                                              "exit code 1: " +
                                              line +
                                              "\n[^\n]*Ended after [0-9]+ frames: the game quit, exit "
                                              "code 1\n$")))
            << log;
        EXPECT_EQ(ReadFile(folder.User() / "save.xml"), saved);
    }
    // The level's own scripts again: the stored game continues, and the run ends as any other.
    const TProgramResult again = TProgramRun(folder, {"--frames=600"}).Wait();
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(CountMatches(folder.Log(), "Lua error|not saved|starts fresh"), 0u) << folder.Log();
    EXPECT_NE(ReadFile(folder.User() / "save.xml").find("<saved_data level=\"2\""), std::string::npos);
}

TEST_F(ProgramTest, WhatSavesKilledInTheLastRunLeftIsRemovedAtTheNextStart)
{
    TProgramFolder folder;
    ASSERT_EQ(TProgramRun(folder, {"--frames=2"}).Wait().exitCode, 0);
    // Writers killed in the middle of their atomic writes (the file-size limit ends them), as a run
    // killed while it saved leaves them: the saved game's copy and the scores.
    for (const char* target : {"save.xml", "hiscore.dat"})
        KV50::Test::KillWriterMidWrite((folder.User() / target).string());
    // Names that are not the writers' own stay.
    const std::vector<std::string> others = {"save.xml.tmp", "notes.txt.1-1.tmp", "save.xml.12-x.tmp"};
    for (const std::string& name : others)
        WriteFile(folder.User() / name, "keep");
    auto temporaries = [&folder]()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.User()))
            if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(temporaries().size(), others.size() + 2);

    ASSERT_EQ(TProgramRun(folder, {"--frames=2"}).Wait().exitCode, 0);
    std::vector<std::string> kept = others;
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temporaries(), kept);
    EXPECT_EQ(CountMatches(folder.Log(),
                           "Removed .*/user/(save\\.xml|hiscore\\.dat)\\.[0-9]+-[0-9]+\\.tmp, left "
                           "by an interrupted write"),
              2u)
        << folder.Log();
}

TEST_F(ProgramTest, TheLogKeepsTheRunBeforeASecondCopyLogsApartAndNoSoundDeviceIsSaidOnce)
{
    TProgramFolder folder;
    // No sound driver at all: the chime and every later sound play silently.
    const std::vector<std::string> noSound = {"SDL_AUDIODRIVER=kv-no-such-driver"};
    ASSERT_EQ(TProgramRun(folder, {"--frames=10"}, noSound).Wait().exitCode, 0);
    const std::string first = folder.Log();
    EXPECT_TRUE(
        std::regex_search(first, std::regex("Kelvane, version [0-9.]+\\.\n[^\n]*Command line: "
                                            "--frames=10\n[^\n]*Folders: program /[^,]*, content "
                                            "[^,]*/work/assets, user [^,]*/user, common [^,]*/common")))
        << first;
    EXPECT_EQ(CountMatches(first, "[Ss]ound"), 1u) << first;

    // The second run keeps the first one's log; a copy started beside it logs to a file of its own.
    TProgramRun running(folder, {"--frames=100000"});
    for (int wait = 0; wait < 3000 && folder.Log().find("Command line: --frames=100000") == std::string::npos;
         ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(TProgramRun(folder, {"--multiple", "--frames=2"}).Wait().exitCode, 0);
    // Without --multiple a second start raises the first copy's window and says so.
    const TProgramResult raised = TProgramRun(folder, {"--frames=2"}).Wait();
    EXPECT_EQ(raised.exitCode, 0);
    EXPECT_TRUE(std::regex_match(raised.err, std::regex("kelvane: another copy is running; .*\n")))
        << raised.err;
    running.Stop(SIGTERM);
    const TProgramResult stopped = running.Wait();
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;

    EXPECT_EQ(folder.Log("logfile.old.txt"), first);
    EXPECT_TRUE(std::regex_search(folder.Log(),
                                  std::regex("Command line: --frames=100000\n[\\s\\S]*Ended after [0-9]+ "
                                             "frames: signal 15 \\(Terminated\\), exit code 0\n$")))
        << folder.Log();
    EXPECT_TRUE(
        std::regex_search(folder.Log("logfile-2.txt"),
                          std::regex("Command line: --multiple --frames=2\n[\\s\\S]*Ended after 2 frames")))
        << folder.Log("logfile-2.txt");
}

} // namespace
} // namespace KV50
