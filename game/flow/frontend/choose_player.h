#pragma once

// The player chooser (window type "ChoosePlayerWindow"): a window of the front end's dialog whose
// buttons "button0".."button4" stand for the first five players of the preferences, each showing the
// name in its text "label". A press makes that player the current one; a press on a button without a
// name asks the window script for a new one ("AddName"). The script's "UpdatePlayerChoices"(current
// index, player count, names) fills the buttons: the names reach it as Lua strings, whatever bytes they
// hold. The window binds "SetPlayerChoices", "GetCurrentSelectedUser" and "GetSelectedPlayerName" for the
// script; once it is gone they do nothing (and answer -1 and ""). Main thread only.

#include "ui/window.h"

#include <cstdint>

class TChoosePlayer : public KV50::TWindow
{
public:
    static constexpr int kMostPlayers = 5;

    TChoosePlayer();
    ~TChoosePlayer() override;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    // Then the buttons are filled.
    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    // A press of "button<n>" chooses player n; other messages are left to the dialog.
    bool OnMessage(KV50::TMessage* message) override;

    // Calls the script's "UpdatePlayerChoices" with the current index, the count and the first names.
    void SetPlayerChoices();

private:
    uint32_t mHandle;
};
