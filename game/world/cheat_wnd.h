#pragma once

// The developer's cheat window ("GCheatWnd"), opened by the cheat key in a running level: it lists the
// saved games kept in the content folder "cheats/" (all asset roots and packages, in name order),
// level by level, each row showing the string "cheat_description_<file number>". The style's
// "level_1".."level_4" give the first file number of each level. A press on a row replaces the running
// level by that saved game: the level is saved and left, the file becomes the save slot's imported
// text and the window script's "LoadCheatSavedState" applies it. Only one cheat window is open at a
// time. Main thread only.

#include "game/visual/controls.h"
#include "game/visual/interface_layer.h"

#include <cstdint>
#include <vector>

class GVITextObject;
class GVTextObject;
class GCheatWnd;

// The close button: "CloseCheatWnd" closes the dialog (the game's cursor comes back with the game, as
// with any dialog over it).
class GCWBtnCloseCommand final : public GIVControlCommand
{
public:
    explicit GCWBtnCloseCommand(GCheatWnd* window) : mWindow(window) {}
    void Execute(GVControl* control) override;

private:
    GCheatWnd* mWindow;
};

// The level arrows: one level down (left) or up.
class GCWBtnLevNumCommand final : public GIVControlCommand
{
public:
    GCWBtnLevNumCommand(bool left, GCheatWnd* window) : mLeft(left), mWindow(window) {}
    void Execute(GVControl* control) override;

private:
    bool mLeft;
    GCheatWnd* mWindow;
};

class GCheatWnd : public GQWVInterfaceLayer
{
public:
    static constexpr const char* kFolder = "cheats/";
    static constexpr int kMaxLevels = 4;

    // Opens "scripts/cheat_wnd.lua" as a modal dialog over the game window; false while one is open,
    // when the game window is not on top or the cursor turns somersaults.
    static bool Open();
    static bool IsOpen() { return sOpen; }
    // Forgets an open window (tests).
    static void ResetOpenFlag() { sOpen = false; }

    ~GCheatWnd() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // The layer, then the rows for the files of "cheats/" and the current level's list.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnObjectMouseEnter(GVObject* object) override;
    bool OnObjectMouseLeave(GVObject* object) override;
    // A row: its saved game replaces the running level.
    bool OnObjectMousePress(GVObject* object) override;

    // Shows the current level's number and its files in the rows.
    void Refresh();
    // One level down or up, within the levels the style names.
    void StepLevel(bool down);
    // "CloseCheatWnd".
    void Close();

    const std::vector<KV50::str>& GetFiles() const { return mFiles; }
    const std::vector<int32_t>& GetBoundaries() const { return mBoundaries; }
    const std::vector<GVTextObject*>& GetRows() const { return mRows; }
    const std::vector<int32_t>& GetRowFiles() const { return mRowFiles; }
    int32_t GetRowCount() const { return mRowCount; }
    int32_t GetCurrentLevel() const { return mCurrentLevel; }
    GVObject* GetRoot() const { return mRoot; }

private:
    void CreateRows();

    static bool sOpen;

    GVObject* mRoot = nullptr;
    GVITextObject* mLevelText = nullptr;
    std::vector<GVTextObject*> mRows;
    std::vector<KV50::str> mFiles;
    std::vector<int32_t> mBoundaries;
    std::vector<int32_t> mRowFiles;
    int32_t mRowCount = 0;
    int32_t mCurrentLevel = 1;
};
