#pragma once

// A screen with letters ("GScreenWithLetters"): the letter visuals "letter_w", "letter_n", "letter_t"
// and "letter_u" take their frames from the strip "Alphabet" for the session's language. The
// description's "<language>_letter_frames" gives the alphabet frame of W (and N), T and U; each letter
// gets that frame, then the one "shift_to_ico" further on (its icon), and its states choose between
// the two.

#include "game/world/game_screen.h"

#include <cstdint>

class GScreenWithLetters : public GGameScreen
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    virtual const char* GetClassName() const { return "GScreenWithLetters"; }

    void LoadExtra(KV50::TLuaTable* description) override;
};

// The letter screens' shared parts, which the anagram puzzle uses too.
// The session's language ("annagramma_lang"), "en" without a session.
KV50::str SessionLanguage();
// Whether the alphabet has the frame with its image.
bool HasAlphabetFrame(const GVObject& alphabet, int64_t number);
// Appends the alphabet's frame to the letter's frames and a copy of its image to the letter's images.
// The frame must exist (HasAlphabetFrame).
void AppendAlphabetFrame(GVObject& letter, const GVObject& alphabet, int number);
