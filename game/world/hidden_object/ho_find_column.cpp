/*
 * Keeps a column's slots, each a text object paired with a group's names from the search window,
 * plus the queue of complete groups waiting to be crossed out. CrossOut queues a group, Step runs
 * down the pause, and ProcessQueue crosses out one queued group per pause. When a text's
 * "disappear" ends, OnDisappearEnd refills the bottom slot or hides it. The window answers every
 * question about what is found or searchable.
 */
#include "game/world/hidden_object/ho_find_column.h"

#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_search_window.h"

#include <algorithm>
#include <memory>

using namespace KV50;

namespace
{

// Returned when a slot or its text is missing.
const TVec2 kNowhere{-10000.0f, -10000.0f};

void SetText(GVObject* text, const str& value)
{
    if (auto* object = TypeCast<GVITextObject>(text)) object->SetText(value);
}

bool Holds(const GHOFindEntry& entry, const str& name)
{
    return std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end();
}

TVec2 WorldPosition(const GVObject* object)
{
    return object ? TVec2(object->GetWorld().delta_x, object->GetWorld().delta_y) : kNowhere;
}

} // namespace

bool GHOFindColumn::AddEntry(GVObject* text)
{
    if (int(mEntries.size()) >= kEntries) return false;
    mEntries.push_back(GHOFindEntry{text, {}});
    return true;
}

void GHOFindColumn::ShowName(GVObject* text, const std::vector<str>& names, int position)
{
    if (position >= 0 && position < int(names.size())) SetText(text, names[size_t(position)]);
}

bool GHOFindColumn::PlaceName(const str& name)
{
    auto free =
        std::find_if(mEntries.begin(), mEntries.end(), [](const GHOFindEntry& e) { return e.names.empty(); });
    if (free == mEntries.end() || !mWindow) return false;
    // The slot keeps all of the group's names and shows the last one first.
    free->names = mWindow->GroupNames(name);
    if (!free->names.empty()) SetText(free->text, free->names.back());
    return true;
}

bool GHOFindColumn::CrossOut(const str& name)
{
    for (GHOFindEntry& entry : mEntries)
    {
        if (!Holds(entry, name)) continue;
        if (mWindow && mWindow->IsGroupFound(name))
        {
            mQueue.push_back(name);
            return true;
        }
        // With 3 objects still visible the slot shows names[2]. With none visible, or without a
        // window, the position is -1 and nothing changes.
        ShowName(entry.text, entry.names, (mWindow ? mWindow->CountVisible(name) : 0) - 1);
        return false;
    }
    return false;
}

void GHOFindColumn::Step()
{
    // After a served name the countdown is 550, so the 35th step takes it to -10 and serves the
    // next name. An empty queue resets the countdown to 0, so the following step checks it again.
    mCountdown -= 16;
    if (mCountdown < 0) ProcessQueue();
}

void GHOFindColumn::ProcessQueue()
{
    mCountdown = 0;
    if (mQueue.empty()) return;
    mCountdown = kCrossOutPause;
    const str name = mQueue.front();
    mQueue.pop_front();
    // The search runs from the bottom, so when two slots hold the name, the lower one is taken.
    auto holder = std::find_if(mEntries.rbegin(), mEntries.rend(),
                               [&](const GHOFindEntry& e) { return Holds(e, name); });
    // A name queued twice has no slot the second time.
    if (holder == mEntries.rend() || !mWindow) return;
    // A group the window still counts as searchable is not crossed out, and its name has already
    // left the queue.
    if (mWindow->CountSearchable(holder->names.front()) != 0) return;
    // A reverse iterator's base points one past its element, so a holder in the third slot gives
    // index 2.
    const size_t index = size_t(std::distance(mEntries.begin(), holder.base()) - 1);
    GHOFindEntry crossed = mEntries[index];
    // Read before the shift, so it is the bottom slot's place at this moment.
    const TVec2 bottom = WorldPosition(mEntries.back().text);
    if (crossed.text)
    {
        crossed.text->GetStates().AddEndStateNotify(
            "disappear", std::make_unique<GIVOEndDisappearText>(crossed.text, crossed.names, bottom, this));
        GVObject::SetState(crossed.text, "disappear", -1);
    }
    // Each slot from the crossed one down takes its lower neighbour's entry, and occupied ones
    // play "move_up".
    for (size_t below = index; below + 1 < mEntries.size(); ++below)
    {
        mEntries[below] = mEntries[below + 1];
        GHOFindEntry& moved = mEntries[below];
        if (moved.names.empty() || !moved.text) continue;
        moved.text->GetStates().AddEndStateNotify("move_up", std::make_unique<GIVOEndMoveUpText>(moved.text));
        GVObject::SetState(moved.text, "move_up", -1);
    }
    mEntries.back() = GHOFindEntry{crossed.text, {}};
}

TVec2 GHOFindColumn::EntryPosition(const str& name) const
{
    for (const GHOFindEntry& entry : mEntries)
        if (Holds(entry, name)) return entry.text ? WorldPosition(entry.text) : kNowhere;
    return kNowhere;
}

void GHOFindColumn::OnDisappearEnd(GVObject* text, const std::vector<str>& names, TVec2 bottom)
{
    GVObject::SetPositionInRoot(text, bottom);
    // If the group still has searchable objects, the text reappears with its first name. Otherwise
    // the window's waiting object goes into the first free slot and becomes searchable. With
    // neither, the text is blanked and hidden.
    if (mWindow && !names.empty() && mWindow->CountSearchable(names.front()) != 0)
    {
        SetText(text, names.front());
        GVObject::SetState(text, "appear", -1);
    }
    else if (GVObject* waiting = mWindow ? mWindow->FindWaitingObject() : nullptr)
    {
        const str name = waiting->GetName();
        PlaceName(name);
        mWindow->MakeSearchable(name);
        GVObject::SetState(text, "appear", -1);
    }
    else
    {
        SetText(text, str());
        GVObject::SetState(text, "invisible", -1);
    }
    if (mWindow) mWindow->CheckAllFound();
}

bool GIVOEndDisappearText::Execute()
{
    if (mColumn) mColumn->OnDisappearEnd(mText, mNames, mBottom);
    return false;
}

bool GIVOEndMoveUpText::Execute()
{
    if (!mText) return false;
    // The place the animation reached becomes the root position before returning to "normal".
    GVObject::SetPositionInRoot(mText, TVec2(mText->GetWorld().delta_x, mText->GetWorld().delta_y));
    GVObject::SetState(mText, "normal", -1);
    return false;
}
