#include "app/program.h"

#include "app/playthrough.h"

#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_conversion.h"
#include "core/version.h"
#include "game/flow/game_entry.h"
#include "game/flow/lua_calls.h"
#include "shell/command_line.h"
#include "shell/engine_main.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/termination_signals.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace KV50
{

namespace
{

// Enough for the branding and the preload to end in the main menu.
constexpr long kHeadlessFrames = 600;
constexpr char kMainScript[] = "scripts/mainloop.lua";
constexpr char kLuaErrorPrefix[] = "Lua error: ";
constexpr char kEndPrefix[] = "Ended after ";

bool IsHeadless()
{
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

const std::vector<TCommandOption>& ProgramOptions()
{
    static const std::vector<TCommandOption> options = {
        {"--frames", TOptionValue::kSeparate, "N",
         "stop after N frames (without a display: 600 unless given)", &IsPositiveCount,
         "a whole number from 1 up"},
        {"--play", TOptionValue::kSeparate, "FILE",
         "play the step file in the window at the game's own pace (the user folder is a fresh one)", nullptr,
         ""},
    };
    return options;
}

std::string ProgramName(const char* path)
{
    if (!path || !*path) return "kelvane";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The log file a run would write, named without making any folder.
std::string LogFileText()
{
    char folder[4096];
    if (GetDataFolder(false, GetSetting("gamename", "Kelvane").CStr(), folder, int(sizeof(folder)), false) !=
        0)
        return "(no user folder can be found)";
    return std::string(folder) + "logfile.txt";
}

// The levels of the user folder below the data home: "<publisher>/<game>/".
std::string DataFolderLevels()
{
    const std::string publisher =
        HasSetting(str("publisher")) ? GetSetting(str("publisher")).CStr() : kDefaultPublisherFolder;
    return (publisher.empty() ? "" : publisher + "/") + GetSetting("gamename", "Kelvane").CStr() + "/";
}

std::string Usage(const std::string& program)
{
    const std::string description =
        "Runs Kelvane, a casual adventure game on its own engine: the branding, the main menu, the demo's\n"
        "levels, its hidden-object location and the engine's demo. It reads its content from assets/ in\n"
        "the current folder.";
    const std::string notes =
        "Without a display the program draws offscreen, plays sounds to no device and stops after " +
        std::to_string(kHeadlessFrames) +
        " frames.\n"
        "Log: " +
        LogFileText() +
        "\n"
        "     the run before is kept beside it as logfile.old.txt; a second copy (--multiple)\n"
        "     logs to logfile-2.txt. The players, their settings and saved games are in the same\n"
        "     folder (prefsdb.dat, save.xml). It is $XDG_DATA_HOME/" +
        DataFolderLevels() +
        " (XDG_DATA_HOME is\n"
        "     ~/.local/share unless set); KV_USER_DIR names another folder instead.\n"
        "Exit codes: 0 ended normally (also when its window or display went away: the log says\n"
        "     which, and the game is saved as at any end), 1 the game cannot start or its main\n"
        "     script, or a function the game calls in a script, failed (the log and standard\n"
        "     error name it), 2 the command line cannot be used.";
    return FormatUsage(program, description, ProgramOptions(), notes);
}

// ---- What the run saw ------------------------------------------------------------------------------------

struct TRun
{
    long frameLimit = 0;
    long framesDrawn = 0;
    // Whether the main script's coroutine was running when last looked at, and the Lua errors counted
    // then.
    bool scriptRunning = false;
    unsigned errorsSeen = 0;
};

TRun gRun;

// Written by the log observer, from any thread.
std::mutex gLock;
std::string gLastLuaError;
// The first Lua error logged since the main script was last looked at: the one that stopped it (a
// dialog opened after the stop fails as well, later in the same frame).
std::string gFirstLuaError;
std::string gLastMessage;
std::string gFailure;
std::atomic<unsigned> gLuaErrors{0};
std::atomic<TProgramLogTap> gLogTap{nullptr};

// The main script's failure is the last Lua error logged; a run that stops with an error code says the
// last message logged before its end.
void ObserveLog(const str& message)
{
    const std::string text = message.CStr();
    if (TProgramLogTap tap = gLogTap.load()) tap(text);
    if (text.compare(0, sizeof(kEndPrefix) - 1, kEndPrefix) == 0) return;
    std::lock_guard<std::mutex> lock(gLock);
    gLastMessage = text;
    if (text.compare(0, sizeof(kLuaErrorPrefix) - 1, kLuaErrorPrefix) != 0) return;
    gLastLuaError = text.substr(sizeof(kLuaErrorPrefix) - 1);
    if (gFirstLuaError.empty()) gFirstLuaError = gLastLuaError;
    ++gLuaErrors;
}

std::string Locked(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gLock);
    return text;
}

void SetFailure(const std::string& failure)
{
    std::lock_guard<std::mutex> lock(gLock);
    if (gFailure.empty()) gFailure = failure;
}

// The first Lua error since the last call, and from now on the next one.
std::string TakeFirstLuaError()
{
    std::lock_guard<std::mutex> lock(gLock);
    std::string first;
    first.swap(gFirstLuaError);
    return first;
}

void PostQuit(int code)
{
    if (TPlatform* platform = TPlatform::Get()) platform->PostQuitMessage(code);
}

// A script function the game calls by name cannot run (a level's, a scene's level function, a
// hidden-object location's, the window script's): the player would be left in a game that no longer
// answers as it should. The program ends as it does when the main script stops: the line, the shutdown
// with its commits, exit code 1.
void EndOverScriptFailure(const str& reason)
{
    SetFailure(reason.CStr());
    PostQuit(1);
}

TWindowScript* WindowScript()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    return manager ? manager->GetWindowScript() : nullptr;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Why the main script is not there: no content folder at all, or no script in it.
std::string MissingScriptReason()
{
    const str root = GetAssetScanRoot();
    const std::string assets = root.IsEmpty() ? std::string("assets") : std::string(root.CStr()) + "/assets";
    if (!IsFolder(assets))
        return assets + ": no such folder (the content is read from assets/ in the current folder)";
    return assets + "/" + kMainScript + ": no such file";
}

// ---- The game's callbacks, watched -----------------------------------------------------------------------

// The game runs "scripts/mainloop.lua" and goes on without it when it fails: a player would see an empty
// window. A start without the script, or whose script fails, ends instead, naming the file.
bool ProgramInit(const char* commandLine)
{
    if (!FileExists(kMainScript))
    {
        SetFailure(MissingScriptReason());
        return false;
    }
    const unsigned errors = gLuaErrors.load();
    TakeFirstLuaError();
    const bool started = GameInit(commandLine);
    TWindowScript* script = WindowScript();
    const bool running = script && script->IsYielded();
    const std::string error = TakeFirstLuaError();
    if (!started || (!running && gLuaErrors.load() != errors))
    {
        SetFailure("the main script cannot run: " + (error.empty() ? Locked(gLastLuaError) : error));
        return false;
    }
    gRun.scriptRunning = running;
    gRun.errorsSeen = gLuaErrors.load();
    return true;
}

// The main script runs as the dialog coroutine. One that stops on a Lua error leaves the player a screen
// that answers nothing: the program ends, naming the error.
void WatchMainScript()
{
    TWindowScript* script = WindowScript();
    const bool running = script && script->IsYielded();
    const unsigned errors = gLuaErrors.load();
    const std::string error = TakeFirstLuaError();
    if (gRun.scriptRunning && !running && errors != gRun.errorsSeen)
    {
        SetFailure("the main script stopped: " + (error.empty() ? Locked(gLastLuaError) : error));
        PostQuit(1);
    }
    gRun.scriptRunning = running;
    gRun.errorsSeen = errors;
}

// A run that failed says why before the engine's last line, which gives the exit code the process
// returns (the init's failure ends the run before the frame loop sets one).
void ProgramShutdown()
{
    GameShutdown();
    const std::string failure = Locked(gFailure);
    if (failure.empty()) return;
    LogLine(str::Format("The program ends with exit code 1: %s", failure.c_str()));
    TPlatform* platform = TPlatform::Get();
    TPlatformData* data = platform ? platform->GetPlatformData() : nullptr;
    if (TFramework* framework = data ? data->GetFramework() : nullptr)
        if (framework->GetExitCode() == 0) framework->SetExitCode(1);
}

void ProgramUpdate(float elapsedSeconds)
{
    GameUpdate(elapsedSeconds);
    WatchMainScript();
}

void ProgramRender()
{
    GameRender();
    if (gRun.frameLimit > 0 && ++gRun.framesDrawn == gRun.frameLimit)
    {
        LogLine(str::Format("Stopping after %ld frames (--frames)", gRun.frameLimit));
        PostQuit(0);
    }
}

// The step file played at the game's own pace, for a person to watch; the other options go to the
// program it starts.
int PlayInWindow(const std::string& program, const TCommandLine& line)
{
    TPlayOptions options;
    options.stepFile = line.Value("--play");
    options.realTime = true;
    for (const auto& [name, value] : line.given)
        if (name != "--play" && name != "--frames")
            options.programArguments.push_back(value.empty() || name.back() == '=' ? name + value
                                                                                   : name + "=" + value);
    options.onStep = [](const TPlayStep& step)
    {
        std::printf("%d: %s\n", step.line, DescribeStep(step).c_str());
        std::fflush(stdout);
    };
    const TPlayResult result = RunPlaythrough(options);
    if (result.passed) return 0;
    std::fprintf(stderr, "%s: %s\n", program.c_str(), result.error.c_str());
    return 1;
}

} // namespace

void SetProgramLogTap(TProgramLogTap tap)
{
    gLogTap.store(tap);
}

int RunProgram(int argc, char** argv)
{
    const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
    const TCommandLine line = ParseCommandLine(argc, argv, ProgramOptions());
    if (!line.error.empty())
    {
        std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", program.c_str(), line.error.c_str(),
                     program.c_str());
        return 2;
    }
    // From here on a termination signal ends the program through its shutdown.
    InstallTerminationHandlers();
    std::setlocale(LC_NUMERIC, "C");

    RecordProgramPaths();
    const bool settingsRead = LoadSettingsFile();
    ApplyGameSettings();
    if (line.version)
    {
        std::printf("%s %s\n", program.c_str(), GetBuildVersionString());
        return 0;
    }
    if (line.help)
    {
        std::fputs(Usage(program).c_str(), stdout);
        return 0;
    }
    // The log has no file yet at this point, so a broken settings file is reported here.
    if (!settingsRead && FileExists("::assets/settings.xml"))
        std::fprintf(stderr, "%s: assets/settings.xml could not be read; going on with the defaults\n",
                     program.c_str());

    if (line.Has("--play")) return PlayInWindow(program, line);

    gRun = TRun();
    gRun.frameLimit = line.Has("--frames") ? std::atol(line.Value("--frames").c_str()) : 0;
    if (IsHeadless())
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        if (gRun.frameLimit == 0) gRun.frameLimit = kHeadlessFrames;
    }
    {
        std::lock_guard<std::mutex> lock(gLock);
        gFailure.clear();
        gLastLuaError.clear();
        gFirstLuaError.clear();
        gLastMessage.clear();
    }
    SetLogObserver(&ObserveLog);
    const GScriptFailureHandler previousHandler = SetScriptFailureHandler(&EndOverScriptFailure);
    const int code = EngineMain(nullptr, nullptr, line.engineLine.CStr(), 1, &ProgramInit, &GameHandleEvent,
                                &ProgramRender, &ProgramUpdate, &ProgramShutdown, false);
    SetScriptFailureHandler(previousHandler);
    SetLogObserver(nullptr);

    const std::string failure = Locked(gFailure);
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), failure.c_str());
        return code != 0 || TerminationRequested() ? code : 1;
    }
    if (code != 0)
        std::fprintf(stderr, "%s: stopped with exit code %d: %s\n", program.c_str(), code,
                     Locked(gLastMessage).c_str());
    return code;
}

} // namespace KV50
