#pragma once

// The session's save slot and the current profile's saved game in the preferences: the level to load
// next, whether the running level resumed a saved state, and the text of an imported saved game.

#include "core/str.h"

#include <cstdint>

class GSaveSlot
{
public:
    // Level to load := number, stored as the current profile's "cur_level_num".
    void SetLoadLevelNum(int number);
    // Level to load := the stored "cur_level_num"; a stored value not above 0 (or none) becomes 1, and
    // one that names no level the highest level that exists (logged), stored too.
    void ReadLoadLevelNum();
    int GetLoadLevelNum() const { return mLoadLevel; }
    // A new game for the current profile: its saved text and the fireflies kept for the next level go,
    // and the first level is the one to load. What belongs to the player stays: the tips seen, the
    // options, the hidden-object mode's locations.
    void StartNewGame();

    bool IsRestored() const { return mRestored; }
    void SetRestored(bool restored) { mRestored = restored; }
    const KV50::str& GetImportedText() const { return mImportedText; }
    void SetImportedText(const KV50::str& text) { mImportedText = text; }

    // Developer key: while the game window is on top, "save.xml" of the working folder becomes the
    // imported text and the window script's "LoadSavedState" is called with 1 (it opens the reload
    // window). False when the game window is not on top or the file cannot be read or is larger than
    // a saved game may be (kMaxSavedTextBytes, logged).
    bool ImportDebugFile();
    // Applies the imported text: one that parses with a "level" that exists becomes the profile's saved
    // game and that level the one to load; anything else changes nothing (a line is logged).
    void Import();
    // The level a saved text names when it can be imported (it parses, its root has a "level" above 0
    // and that level exists); else 0, with a line naming the source logged.
    static int ImportableLevel(const KV50::str& text, const char* source);

private:
    KV50::str mImportedText;
    bool mRestored = false;
    int32_t mLoadLevel = 1;
};

// Whether the current profile has a saved game of the session's profile version: a level above 1 to
// load, or a saved text, or a running level that will save itself when it goes (one that ended or was
// abandoned does not). False without a session or preferences.
bool HasSavedState();
// Empties the current profile's saved text.
void ClearSavedState();
