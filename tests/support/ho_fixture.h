#pragma once

// A fixture for the hidden-object windows: the game fixture with a player profile (the preferences
// database), a string table, the game cursor, the window types registered, and a small location
// below the assets folder: a scene of hidden objects ("cup_a", "cup_b", "cup_c" in one group, "key",
// "coin", "ring", "hat" alone, "bell" in the sub-location, "rock" as background), a panel with the
// twelve list texts, a sub-location, the fireflies' description, a map with nine location texts and
// three journal pages, and a location script that writes every call-out into "calls" and confirms a
// press on a searchable object. The window script's "ReplacementScreens" and "DoModal" write into
// "gGlobal". Random draws come from `draws` in turn.

#include "core/string_table.h"
#include "core/vector.h"
#include "support/game_fixture.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class GHOSearchWindow;
class GHOMapWindow;
class GVObject;

namespace KV50::Test
{

class THOFixture : public TGameFixture
{
protected:
    THOFixture();
    ~THOFixture() override;

    // The search window of the location made in a modal window of its own from Lua, with extra style
    // fields ("count_need_hidden = 2").
    GHOSearchWindow* OpenSearch(const std::string& fields = "");
    GHOMapWindow* OpenMap();
    // Every window goes (the search window saves as it closes).
    void CloseAll();
    // Runs frames of 16 ms.
    void Tick(int frames = 1) { RunFrames(frames); }
    // The location script's "calls" joined by ";", emptied.
    std::string TakeCalls(GHOSearchWindow* window);
    std::string Global() { return Eval("table.concat(gGlobal, ';')"); }
    int ProfileInt(const std::string& key, int defaultValue = -7);
    void SetProfileInt(const std::string& key, int value);
    // The stored progress blob.
    std::vector<uint8_t> StoredProgress();
    void StoreProgress(const std::vector<uint8_t>& bytes, int sizeEntry);
    // The visual's current state name ("" without one).
    static std::string StateOf(const GVObject* object);
    static std::string TextOf(const GVObject* object);
    // Whether a logged line holds the text.
    bool Logged(const std::string& part) const;
    // Centre of an object on screen.
    static TPoint Centre(const GVObject* object);

    std::deque<int> draws;
    TStringTable strings;

private:
    class TProgram;
    std::unique_ptr<TProgram> mProgram;
    str mSavedBasePath;
};

} // namespace KV50::Test
