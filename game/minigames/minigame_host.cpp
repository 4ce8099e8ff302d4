/*
 * Supplies the mini-games' host. A default world-backed implementation forwards each request to
 * the logical mediator's item panel, level, tutorial or hint panel. A replaceable pointer is
 * consulted by MinigameHost on every call. Every forward checks for a missing target and then does
 * nothing or answers false.
 */
#include "game/minigames/minigame_host.h"

#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/tutorial.h"
#include "game/world/hud/hint_text_panel.h"
#include "game/world/hud/item_panel.h"
#include "game/world/player_feedback.h"

using namespace KV50;

namespace
{

class GWorldMinigameHost final : public GIMinigameHost
{
public:
    void PlaySound(const str& name) override { PlaySoundOnce(name); }
    int32_t GetCursorKind() const override { return ::GetCursorKind(); }
    void SetCursorKind(int32_t kind) override { ::SetCursorKind(kind); }
    void SetInventoryTakesPointer(bool takes) override
    {
        if (GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel()) panel->SetAcceptsPointer(takes);
    }
    // The panel deletes the item from the level itself; false leaves that to the caller.
    bool RemoveFromInventory(GGameObject* object) override
    {
        GItemPanel* panel = GLogicalMediator::Instance().GetItemPanel();
        return panel && panel->RemoveItem(object);
    }
    bool TutMessage(int32_t id, int32_t kind, int32_t delay) override
    {
        GLevel* level = GLogicalMediator::Instance().GetLevel();
        // A level without a tutorial answers false, just as a missing level does.
        GITutorial* tutorial = level ? level->GetTutorial() : nullptr;
        return tutorial && tutorial->TutMessage(id, kind, delay);
    }
    bool CloseCurrentScreen() override
    {
        GLevel* level = GLogicalMediator::Instance().GetLevel();
        return level && level->CloseCurrentScreen();
    }
    void ShowHintText(const str& key) override
    {
        if (GHintTextPanel* panel = GLogicalMediator::Instance().GetHintTextPanel()) panel->ShowText(key);
    }
};

// Null until SetMinigameHost registers one; not owned.
GIMinigameHost* gHost = nullptr;

} // namespace

GIMinigameHost& MinigameHost()
{
    // Built on first use and kept for the run; it is returned whenever no host is registered, so
    // callers always get a usable reference.
    static GWorldMinigameHost world;
    return gHost ? *gHost : world;
}

void SetMinigameHost(GIMinigameHost* host)
{
    gHost = host;
}
