#pragma once

// The game's mouse cursor as the services below the shell need it. The shell registers the
// platform's cursor at start-up; until then the cursor counts as shown and showing it does nothing.

namespace KV50
{

class TCursorLink
{
public:
    virtual ~TCursorLink() = default;

    virtual bool IsCursorShown() = 0;
    virtual void ShowCursor(bool shown) = 0;
    // The window system's own arrow, for while the game's cursor is hidden under a portal host.
    virtual void ShowSystemArrow() {}
    // Applies the game's current cursor image again, after the system arrow replaced it.
    virtual void RestoreCursorImage() {}
};

// Registers the cursor (null: none). The link must outlive its registration.
void SetCursorLink(TCursorLink* link);
// The registered cursor, or a harmless stand-in.
TCursorLink& GetCursorLink();

} // namespace KV50
