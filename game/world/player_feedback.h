#pragma once

// What the player is shown and hears when the world reacts: the game cursor's kind and the game's
// sound effects. Without a game cursor (a test, or before start-up made it) a kind is not shown and
// reads as normal (0); a sound the game does not know plays nothing.

#include "core/str.h"

#include <cstdint>

// The cursor kinds the world sets.
enum GCursorKind : int
{
    kCursorNormal = 0,
    kCursorNegative = 1,
    kCursorPositive = 2,
    kCursorSomersaults = 3,
    kCursorAccepts = 4,
    kCursorCarries = 5,
    kCursorHasAcceptList = 7,
    kCursorHand = 7,
    kCursorRefused = 9,
};

int GetCursorKind();
void SetCursorKind(int kind);
// Plays the game sound once, without loop or fade.
void PlaySoundOnce(const KV50::str& name);
// The remark of the string-table key in the hint-text panel; nothing without a control window.
void ShowHintText(const KV50::str& key);
// How many remarks the hint-text panel was given so far (0 without a control window): what a drop
// brought is the difference.
int32_t RemarksGiven();

// What a drop that nothing took and nothing answered says.
inline constexpr const char* kWrongDropRemark = "remark_wrong_drop";
