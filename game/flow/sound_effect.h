#pragma once

// The effect "GSoundEffect" of visual descriptions: a named sound of the game's sound table that
// plays while the effect is active. Attributes: "sound_name" (empty: silent), "loop" ("true" or a
// non-zero number) and "fade" (fade-in in ms). Starting plays the sound through the game's sound
// manager; stopping stops it there. It draws nothing.

#include "game/visual/def_effect.h"

#include <cstdint>

class GSoundEffect final : public GDefEffect
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GSoundEffect"; }

    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    void Save(GIFileNode& node) const override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    bool Start() override;
    bool Stop() override;
    void DrawBefore() override {}
    void DrawAfter() override {}

    const KV50::str& GetSoundName() const { return mSoundName; }
    bool IsLooping() const { return mLoop; }
    int32_t GetFade() const { return mFade; }

private:
    KV50::str mSoundName;
    bool mLoop = false;
    int32_t mFade = 0;
};
