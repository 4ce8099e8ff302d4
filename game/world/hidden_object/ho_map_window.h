#pragma once

// The map of the hidden-object mode: a hidden-object window whose scene shows the nine locations with
// their statuses and best times and the pages of a journal. Its script chooses the location to play
// through five more Lua functions; its back button closes the open journal pages first and returns to
// the main menu only when none was open. Main thread only.

#include "game/world/hidden_object/ho_base_window.h"

class GHOMapWindow : public GHOBaseWindow
{
public:
    static constexpr int kJournalPages = 9;
    static constexpr const char* kBackToMenu =
        "ReplacementScreens(\"SwapToModal('scripts/mainmenu.lua');\",true);";

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void RegisterLua(KV50::TScript& script) override;
    // Then it takes the keyboard focus, for Escape.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // Escape goes back as the back button does.
    bool OnChar(const KV50::str& character) override;
    // Every "journal%d" page in "show" closes ("complite"); with none open, the main menu.
    void OnBackMouseUp();
};
