/*
 * Reads, saves, copies and plays one sound effect of a visual description. Init and Save carry the
 * same three values ("sound_name", "loop", "fade") after the base effect's own, and Clone copies
 * the base and then those fields. Start and Stop first run the base effect's step and then hand
 * the name to the game's sound manager.
 */
#include "game/flow/sound_effect.h"

#include "game/flow/game_sound_manager.h"
#include "game/visual/description_file.h"

using KV50::str;

KV_DEFINE_TYPE_INFO(GSoundEffect, GDefEffect, GIVEffect)

bool GSoundEffect::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    mSoundName = node.GetString("sound_name", str());
    const str loop = node.GetString("loop", str());
    // "loop" is on for the text "true" or any text that reads as a non-zero integer, such as "2".
    // Save writes it back as 1 or 0.
    mLoop = loop == str("true") || loop.ToInt() != 0;
    mFade = node.GetInt("fade", 0);
    return true;
}

void GSoundEffect::Save(GIFileNode& node) const
{
    if (std::unique_ptr<GIFileNode> element = SaveElement(node))
    {
        element->SetString("sound_name", mSoundName);
        element->SetInt("loop", mLoop ? 1 : 0);
        element->SetInt("fade", mFade);
    }
}

std::unique_ptr<GIVEffect> GSoundEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GSoundEffect>();
    CopyBaseTo(*clone, newOwner);
    clone->mSoundName = mSoundName;
    clone->mLoop = mLoop;
    clone->mFade = mFade;
    return clone;
}

bool GSoundEffect::Start()
{
    GDefEffect::Start();
    // An empty name plays nothing, but the base start still runs and true is returned.
    if (!mSoundName.IsEmpty()) GMSoundManager::Instance().Play(mSoundName, mLoop, mFade);
    return true;
}

bool GSoundEffect::Stop()
{
    GDefEffect::Stop();
    if (!mSoundName.IsEmpty()) GMSoundManager::Instance().Stop(mSoundName);
    return true;
}
