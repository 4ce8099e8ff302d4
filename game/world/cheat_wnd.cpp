/*
 * Gathers the saved games of the cheat folder, splits them into levels by the first file numbers
 * from the window style, and shows one level's files as rows of text. The arrows step through the
 * levels, and a pressed row loads its file in place of the running level. Open runs the dialog
 * script and marks the window open until the destructor clears the flag. PostChildrenInit must run
 * first: it builds the boundaries, buttons, file list and rows that Refresh, StepLevel and
 * OnObjectMousePress read. Each row keeps its own index as user value, and mRowFiles maps that
 * index to a position in mFiles.
 */
#include "game/world/cheat_wnd.h"

#include "core/class_kind.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/flow/save_slot.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/hud_text.h"
#include "game/world/player_feedback.h"
#include "game/world/world_level.h"
#include "ui/lua/window_style.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <algorithm>
#include <string>

using namespace KV50;

bool GCheatWnd::sOpen = false;

namespace
{

constexpr const char* kRowDescription = "cheat_lb_elem.xml";
constexpr float kRowX = 512.0f;
constexpr float kFirstRowY = 130.0f;

TScript* WindowScript()
{
    TWindowManager* manager = TWindowManager::GetInstance();
    return manager ? manager->GetWindowScript() : nullptr;
}

// The whole file as text; empty when it cannot be opened or is larger than a saved game may be
// (logged).
str ReadText(const str& path)
{
    std::string bytes;
    if (!ReadLimitedFile(path, bytes, kMaxSavedTextBytes, "Cheat window: the saved game")) return str();
    return str(bytes.c_str());
}

} // namespace

void GCWBtnCloseCommand::Execute(GVControl*)
{
    if (mWindow) mWindow->Close();
}

void GCWBtnLevNumCommand::Execute(GVControl*)
{
    if (mWindow) mWindow->StepLevel(mLeft);
}

bool GCheatWnd::Open()
{
    // The flag is set only after the script call, so a refused open leaves it clear.
    if (sOpen) return false;
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    if (!mediator || !mediator->IsGameWindowOnTop() || GetCursorKind() == kCursorSomersaults) return false;
    TScript* script = WindowScript();
    if (!script) return false;
    script->DoLuaString("DoModal('scripts/cheat_wnd.lua');");
    sOpen = true;
    return true;
}

GCheatWnd::~GCheatWnd()
{
    sOpen = false;
}

KV_DEFINE_CLASS_ID(GCheatWnd)
KV_DEFINE_KIND_OF(GCheatWnd, GQWVInterfaceLayer)

TWindow* GCheatWnd::Create()
{
    return new GCheatWnd();
}

const char* GCheatWnd::GetClassName() const
{
    return "GCheatWnd";
}

void GCheatWnd::PostChildrenInit(const TWindowStyle& style)
{
    GQWVInterfaceLayer::PostChildrenInit(style);
    mBoundaries.clear();
    // Reading stops at the first missing or zero number. "level_1"=1, "level_2"=6, "level_3"=11
    // with no "level_4" give boundaries [1, 6, 11].
    for (int i = 1; i <= kMaxLevels; ++i)
    {
        const int first = style.GetInt(FormatPattern("level_%d", i), 0);
        if (first == 0) break;
        mBoundaries.push_back(first);
    }
    if (mBoundaries.empty())
    {
        LogLine("Cheat window: the style names no level (\"level_1\"); no saved games are listed");
        return;
    }
    mRoot = FindLayerObject("cheat_wnd");
    if (!mRoot)
    {
        LogLine("Cheat window: its description has no object \"cheat_wnd\"; no saved games are listed");
        return;
    }
    GVObject::LoadTexturesManual(mRoot, true);

    auto addButton = [this](const char* name, std::unique_ptr<GIVControlCommand> command)
    {
        // A button whose visual is missing is left out without a log line.
        GVObject* visual = GVObject::FindChild(mRoot, name);
        if (!visual) return;
        auto button = std::make_unique<GVButton>();
        button->Init(visual, std::move(command), true);
        GetControls().AddControl(std::move(button));
    };
    addButton("btn_close", std::make_unique<GCWBtnCloseCommand>(this));
    addButton("btn_left_scroll", std::make_unique<GCWBtnLevNumCommand>(true, this));
    addButton("btn_right_scroll", std::make_unique<GCWBtnLevNumCommand>(false, this));

    mFiles.clear();
    str name;
    while (FileFindNext(kFolder, name, false))
        mFiles.push_back(name);

    // The longest level: the last one runs to the last file. Never more rows than files, however
    // far apart the style's numbers lie.
    const int64_t fileCount = int64_t(mFiles.size());
    // With 14 files and boundaries [1, 6, 11], the last level has 14-11+1=4 rows and the others
    // have 5 each. So 5 rows are built.
    int64_t rows = fileCount - mBoundaries.back() + 1;
    for (size_t i = 0; i + 1 < mBoundaries.size(); ++i)
        rows = std::max(rows, int64_t(mBoundaries[i + 1]) - mBoundaries[i]);
    mRowCount = int32_t(std::clamp<int64_t>(rows, 0, fileCount));

    mLevelText = TypeCast<GVITextObject>(GVObject::FindChild(mRoot, "level_num"));
    CreateRows();
    GIWorldLevel* level = CurrentWorldLevel();
    // With no running level, the list opens at level 1.
    mCurrentLevel = level ? level->GetNumber() : 1;
    Refresh();
}

void GCheatWnd::CreateRows()
{
    mRows.clear();
    float rowHeight = 0.0f;
    for (int32_t i = 0; i < mRowCount; ++i)
    {
        // Each row is its own copy of the row description, so rows can hold different text and
        // state.
        std::unique_ptr<GVObject> loaded = GQWVFactory::Instance().Load(kRowDescription, true);
        auto* row = TypeCast<GVTextObject>(loaded.get());
        if (!row)
        {
            LogLine(FormatPattern("Cheat window: %s gives no text object; rows from %d on are missing",
                                  kRowDescription, i + 1));
            break;
        }
        // The name gains the row number, e.g. "_1", "_2", so rows from the same description
        // differ.
        row->SetName(FormatPattern("%s_%d", row->GetName(), i + 1));
        row->ClearImages();
        GVObject::AttachToManager(row, &GetManager());
        GVObject::SetState(row, "normal", -1);
        GVObject::SetVisible(row, false);
        // The row index stored here is what OnObjectMousePress reads back to find the row's file.
        row->SetUserValue(i);
        mRows.push_back(row);
        // The root takes ownership, while mRows keeps only plain pointers to the same rows.
        GVObject::AddChild(mRoot, std::move(loaded));
        // The spacing comes from the first row's first-line height plus 3. A height of 20 puts
        // rows at y 130, 153, 176 and so on.
        if (i == 0) rowHeight = float(row->GetFirstLineHeight() + 3);
        GVObject::SetPositionXY(row, kRowX, float(i) * rowHeight + kFirstRowY);
    }
}

void GCheatWnd::Refresh()
{
    if (mLevelText) mLevelText->SetText(FormatPattern("LEVEL %d", mCurrentLevel));
    const int64_t count = int64_t(mFiles.size());
    if (count == 0) return;
    const size_t level = size_t(std::max(mCurrentLevel, 1));
    // File numbers start at 1. For a level past the style's list, "from" is the file count and
    // "to" is one beyond it, so only the last file shows. With 14 files and boundaries [1, 6, 11],
    // level 2 shows files 6..10 and level 3 shows 11..14.
    int64_t from = level - 1 < mBoundaries.size() ? mBoundaries[level - 1] : count;
    int64_t to = level < mBoundaries.size() ? mBoundaries[level] : count + 1;
    from = std::clamp<int64_t>(from, 1, count);
    to = std::min(to, count + 1);
    mRowFiles.clear();
    size_t shown = 0;
    for (; from + int64_t(shown) < to && shown < mRows.size(); ++shown)
    {
        const int64_t number = from + int64_t(shown);
        // This stores the 0-based position in mFiles, which is one less than the file number shown
        // in the row's string.
        mRowFiles.push_back(int32_t(number - 1));
        mRows[shown]->SetText(HudText(FormatPattern("cheat_description_%d", number)));
        GVObject::SetVisible(mRows[shown], true);
    }
    // Rows beyond the level's file count are hidden, so no file from the previously shown level
    // stays visible.
    for (size_t i = shown; i < mRows.size(); ++i)
        GVObject::SetVisible(mRows[i], false);
}

void GCheatWnd::StepLevel(bool down)
{
    // The level stays within 1 and the number of boundaries the style gives.
    if (down && mCurrentLevel > 1) --mCurrentLevel;
    if (!down && mCurrentLevel < int32_t(mBoundaries.size())) ++mCurrentLevel;
    Refresh();
}

void GCheatWnd::Close()
{
    CallLuaFunction(WindowScript(), "CloseCheatWnd");
}

bool GCheatWnd::OnObjectMouseEnter(GVObject* object)
{
    GVObject::SetState(object, "active", -1);
    return true;
}

bool GCheatWnd::OnObjectMouseLeave(GVObject* object)
{
    GVObject::SetState(object, "normal", -1);
    return true;
}

bool GCheatWnd::OnObjectMousePress(GVObject* object)
{
    // The user value is the row index from CreateRows. Both it and the mapped file position are
    // checked against their vectors before use.
    const int32_t row = object ? object->GetUserValue() : -1;
    if (row < 0 || size_t(row) >= mRowFiles.size()) return true;
    const int32_t index = mRowFiles[size_t(row)];
    if (index < 0 || size_t(index) >= mFiles.size()) return true;
    const str& file = mFiles[size_t(index)];
    const str text = ReadText(file);
    if (text.IsEmpty())
    {
        LogLine("Cheat window: " + file + " cannot be read or is empty; the level stays");
        return true;
    }
    // A file that is no saved game would leave the game without a level.
    if (GSaveSlot::ImportableLevel(text, file.CStr()) <= 0) return true;
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    if (!session) return true;
    // The running level is destroyed before the imported text is set and the window script's
    // function is called.
    session->DestroyLevel();
    session->GetSaveSlot().SetImportedText(text);
    CallLuaFunction(WindowScript(), "LoadCheatSavedState");
    return true;
}
