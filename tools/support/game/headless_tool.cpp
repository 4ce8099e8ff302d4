#include "tools/support/game/headless_tool.h"

#include "core/file_table.h"
#include "core/log.h"
#include "core/program_link.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/task.h"
#include "game/flow/game_classes.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/qw_visual_factory.h"
#include "game/world/game_screen.h"
#include "tools/support/headless_graphics.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace KV50
{

namespace
{

// The program as a tool stands in for it: the game's texts from the program folder's string table, so
// captions read as a player reads them; tasks are not run.
class THeadlessProgram final : public TProgramLink
{
public:
    // The link that was current is kept before this one is installed, so the destructor can put it
    // back.
    THeadlessProgram() : mPrevious(GetProgramLink())
    {
        mStrings.LoadAll();
        SetProgramLink(this);
    }
    ~THeadlessProgram() override { SetProgramLink(mPrevious); }
    TTaskList& GetTaskList() override { return mTasks; }
    bool IsDeviceUsable() const override { return true; }
    // Refresh tasks are taken over and deleted at once, so they never run.
    void AddRefreshTask(TTask* task) override { delete task; }
    TStringTable* GetStringTable() const override { return &mStrings; }

private:
    TTaskList mTasks;
    // Mutable because the const getter hands out a non-const pointer to the table.
    mutable TStringTable mStrings;
    TProgramLink* mPrevious;
};

} // namespace

int RunHeadlessGameTool(const char* name, const std::string& programFolder, int width, int height,
                        const std::function<int(TGlDevice&)>& work)
{
    std::setlocale(LC_NUMERIC, "C");
    // The last argument 0 keeps a driver the caller already chose in the environment.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::filesystem::path logFolder =
        std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()));
    SetLogPath(logFolder.c_str());
    SetAssetScanRoot(programFolder.c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();
    SetSetting("nojit", "1");

    // Stays 1 when the device cannot be opened and the work never runs.
    int status = 1;
    {
        THeadlessProgram program;
        THeadlessGraphics graphics;
        if (graphics.Open(name, width, height)) status = work(graphics.Device());
    }
    // The log is detached before it is read back, after the graphics and the program link are
    // gone.
    SetLogPath(nullptr);
    std::ifstream in(logFolder / "logfile.txt");
    for (std::string line; std::getline(in, line);)
        std::fprintf(stderr, "%s\n", line.size() > 26 ? line.c_str() + 26 : line.c_str());
    in.close();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, so the work's status is still
    // returned.
    std::filesystem::remove_all(logFolder, ignored);
    return status;
}

// For example set "main" and number 3 give "scripts/main/level_3.lua".
THeadlessLevel::THeadlessLevel(const std::string& set, int number)
    : mScript("scripts/" + set + "/level_" + std::to_string(number) + ".lua")
{
    // Classes, the visual base path and the control window are set before Load, which builds the
    // script's screens.
    RegisterGameClasses();
    GQWVFactory::Instance().SetBasePath("xml/");
    GLogicalMediator::Instance().SetControlWindow(&mHud);
    mLevel = std::make_unique<GLevel>();
    mLevel->Load(number, mScript.c_str());
}

THeadlessLevel::~THeadlessLevel()
{
    // The level goes first, while the mediator and the factory's visuals it may still use exist.
    mLevel.reset();
    GLogicalMediator::DestroyInstance();
    GQWVFactory::Instance().UnloadAll();
}

GGameScreen* THeadlessLevel::FindScreen(const char* tool, const char* what, const std::string& name) const
{
    GGameScreen* screen = mLevel->Screen(name.c_str());
    // A screen without a root visual counts as missing, so callers always get something drawable.
    if (screen && screen->GetRootVisual()) return screen;
    std::fprintf(stderr, "%s: no %s \"%s\" in %s; its screens:", tool, what, name.c_str(), mScript.c_str());
    for (const auto& each : mLevel->GetScreens())
        std::fprintf(stderr, " %s", each->GetName().CStr());
    std::fprintf(stderr, "\n");
    return nullptr;
}

} // namespace KV50
