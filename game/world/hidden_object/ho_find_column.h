#pragma once

// One of the three columns of the search window's find list: four text slots, each showing a chosen
// group of hidden objects by the name of one of its objects (the group's last name while all are to
// be found, then the one before, and so on). A group found completely waits in the column's queue
// and is crossed out at most once per 550 ms: its text disappears, the slots below move up a place
// and the freed bottom slot takes the group that waits last in choice order. Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/visual/visual_states.h"

#include <cstdint>
#include <deque>
#include <vector>

class GHOSearchWindow;
class GVObject;

struct GHOFindEntry
{
    GVObject* text = nullptr;
    // The names of the group's objects in group order; empty while the slot is free.
    std::vector<KV50::str> names;
};

class GHOFindColumn
{
public:
    static constexpr int kEntries = 4;
    static constexpr int32_t kCrossOutPause = 550;

    void SetWindow(GHOSearchWindow* window) { mWindow = window; }
    // False once the column has its four slots.
    bool AddEntry(GVObject* text);
    // The first free slot shows the group of the name: true; false when no slot is free.
    bool PlaceName(const KV50::str& name);
    // A found object of a group this column shows: queued when its group is complete (true), else
    // the slot shows the next name (false). False when no slot holds the name.
    bool CrossOut(const KV50::str& name);
    // One 16 ms step of the pause; a column whose pause ran out serves its queue.
    void Step();
    void ProcessQueue();
    // The world position of the first slot holding the name; (-10000, -10000) when none.
    KV50::TVec2 EntryPosition(const KV50::str& name) const;

    // End of a slot text's "disappear": it goes to the bottom and shows the next group, or nothing.
    void OnDisappearEnd(GVObject* text, const std::vector<KV50::str>& names, KV50::TVec2 bottom);

    std::vector<GHOFindEntry>& GetEntries() { return mEntries; }
    const std::vector<GHOFindEntry>& GetEntries() const { return mEntries; }
    const std::deque<KV50::str>& GetQueue() const { return mQueue; }
    int32_t GetCountdown() const { return mCountdown; }

private:
    // The slot text shows the name at the position (nothing outside the list).
    static void ShowName(GVObject* text, const std::vector<KV50::str>& names, int position);

    std::vector<GHOFindEntry> mEntries;
    std::deque<KV50::str> mQueue;
    int32_t mCountdown = 0;
    GHOSearchWindow* mWindow = nullptr;
};

// The end of a slot text's "disappear".
class GIVOEndDisappearText final : public GIVONotificationCommand
{
public:
    GIVOEndDisappearText(GVObject* text, std::vector<KV50::str> names, KV50::TVec2 bottom,
                         GHOFindColumn* column)
        : mText(text), mNames(std::move(names)), mBottom(bottom), mColumn(column)
    {
    }
    bool Execute() override;

private:
    GVObject* mText;
    std::vector<KV50::str> mNames;
    KV50::TVec2 mBottom;
    GHOFindColumn* mColumn;
};

// The end of a slot text's "move_up": the place it reached becomes its own.
class GIVOEndMoveUpText final : public GIVONotificationCommand
{
public:
    explicit GIVOEndMoveUpText(GVObject* text) : mText(text) {}
    bool Execute() override;

private:
    GVObject* mText;
};
