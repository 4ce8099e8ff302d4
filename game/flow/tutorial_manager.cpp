/*
 * Keeps one handler per known tip, built by Init from the static table. mById finds a handler by
 * its id, and mQueue holds the waiting ones in the order they were armed. The script arms tips
 * through TutMessage. Update ticks the queue until one tip is ready and shows it on the panel as
 * mCurrent, and the mouse handlers and CloseMessage retire it. SaveState and LoadState write and
 * read one element per handler under "tutorial". Until Init runs there is no panel, so no tip arms
 * or shows.
 */
#include "game/flow/tutorial_manager.h"

#include "core/log.h"
#include "game/flow/tutorial_message_handler.h"
#include "game/flow/tutorial_panel.h"
#include "game/world/save_attributes.h"

#include <tinyxml.h>

#include <algorithm>
#include <limits>

using namespace KV50;

const std::vector<GTutorialManager::TMessage>& GTutorialManager::Messages()
{
    using enum TKind;
    // The table order is the order of mHandlers and so of the elements in a save. The ids are not
    // in numeric order, and each id appears only once, so mById maps each id to exactly one
    // handler.
    static const std::vector<TMessage> messages = {
        {2, "tutFIND_ITEM", kPlain, true},
        {3, "tutINV_ITEM", kInventory, true},
        {4, "tutFIREFLY", kFirefly, true},
        {5, "tutMG_PLATE", kMinigame, false},
        {10, "tutGLUE", kMinigame, false},
        {6, "tutMG_LIZARDS", kMinigame, false},
        {7, "tutMG_RUBIK", kMinigame, false},
        {8, "tutMG_NOTENUMBERS", kMinigame, false},
        {11, "tutMG_PUZZLE", kMinigame, false},
        {12, "tutMG_ANAGRAMMA", kMinigame, false},
        {13, "tutMG_CHESS", kMinigame, false},
        {14, "tutMG_PRIZMA", kMinigame, false},
        {15, "tutMG_ELCABLE", kMinigame, false},
        {16, "tutMG_MANACLES", kMinigame, false},
        {17, "tutSKIP_MINIGAME", kSkipMinigame, true},
        {18, "tutNEW_TOOL_BRICKS", kMinigame, false},
        {9, "tutSCROLLING", kPlain, true},
    };
    return messages;
}

namespace
{

std::unique_ptr<GTutorialMessageHandler> MakeHandler(const GTutorialManager::TMessage& message)
{
    using enum GTutorialManager::TKind;
    // Kinds without a handler class of their own, kPlain among them, fall through to the base
    // handler.
    switch (message.kind)
    {
    case kInventory:
        return std::make_unique<GTMH_tutINV_ITEM>(message.id, message.name, message.arrow);
    case kFirefly:
        return std::make_unique<GTMH_tutFIREFLY>(message.id, message.name, message.arrow);
    case kMinigame:
        return std::make_unique<GTMH_tutMINIGAME>(message.id, message.name, message.arrow);
    case kSkipMinigame:
        return std::make_unique<GTMH_tutSKIP_MINIGAME>(message.id, message.name, message.arrow);
    case kPlain:
        break;
    }
    return std::make_unique<GTutorialMessageHandler>(message.id, message.name, message.arrow);
}

} // namespace

GTutorialManager::GTutorialManager() = default;

GTutorialManager::~GTutorialManager()
{
    // The panel's button points back here: it goes first.
    mPanel.reset();
}

void GTutorialManager::Init(bool tips)
{
    mEnabled = tips;
    // Calling Init again replaces the panel and every handler, which drops all tip states, the
    // queue and the shown tip.
    mPanel = std::make_unique<GTutorialPanel>(*this);
    // A failed load is only logged. HasPanel then decides whether tips can arm or show.
    if (!mPanel->Load(GTutorialPanel::kDescription))
        LogLine(str("Tutorial: ") + GTutorialPanel::kDescription + " does not load; no tip shows");
    mHandlers.clear();
    mById.clear();
    mQueue.clear();
    mCurrent = nullptr;
    for (const TMessage& message : Messages())
    {
        mHandlers.push_back(MakeHandler(message));
        mById[message.id] = mHandlers.back().get();
    }
}

bool GTutorialManager::HasPanel() const
{
    return mPanel && mPanel->GetRoot();
}

GTutorialMessageHandler* GTutorialManager::GetMessage(int32_t id) const
{
    auto found = mById.find(id);
    return found != mById.end() ? found->second : nullptr;
}

std::vector<int32_t> GTutorialManager::GetQueue() const
{
    std::vector<int32_t> ids;
    for (const GTutorialMessageHandler* handler : mQueue)
        ids.push_back(handler->GetId());
    return ids;
}

void GTutorialManager::Enqueue(GTutorialMessageHandler* handler)
{
    // Removing first keeps each handler in the queue at most once. Re-queuing moves it to the end:
    // [2,4] plus 2 gives [4,2].
    Dequeue(handler);
    mQueue.push_back(handler);
}

void GTutorialManager::Dequeue(GTutorialMessageHandler* handler)
{
    mQueue.erase(std::remove(mQueue.begin(), mQueue.end(), handler), mQueue.end());
}

void GTutorialManager::Update(int32_t elapsed)
{
    // Nothing counts while a tip is on screen, nor without the panel (a saved tip keeps waiting).
    if (mCurrent || !HasPanel()) return;
    GTutorialMessageHandler* ready = nullptr;
    // i advances only past handlers that stay. For example, with [A done, B armed, C ready], A is
    // erased, B is ticked and C is chosen. Handlers after the ready one are not ticked this time.
    for (size_t i = 0; i < mQueue.size();)
    {
        GTutorialMessageHandler* handler = mQueue[i];
        const int32_t state = handler->Tick(elapsed);
        if (state == GTutorialMessageHandler::kReady)
        {
            ready = handler;
            break;
        }
        if (state == GTutorialMessageHandler::kDone)
            mQueue.erase(mQueue.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    if (!ready) return;
    // The tip stays queued until a later walk finds it done.
    if (mEnabled)
    {
        // With tips on, the ready tip becomes mCurrent, which halts Update until it closes. With
        // tips off, it is retired unshown.
        mCurrent = ready;
        ready->Show(*mPanel);
    }
    else
        ready->MarkDone();
}

void GTutorialManager::RestoreSeen()
{
    // Meant for a fresh start: every handler the player has already seen is set to done.
    for (const auto& handler : mHandlers)
        if (handler->IsSeen()) handler->MarkDone();
}

bool GTutorialManager::TutMessage(int32_t id, int32_t kind, int32_t delay)
{
    if (!mEnabled || !HasPanel()) return false;
    GTutorialMessageHandler* handler = GetMessage(id);
    if (!handler || handler->GetState() == GTutorialMessageHandler::kDone) return false;
    const int32_t state = handler->GetState();
    // Arm and Enqueue happen only from idle, so repeating the request never restarts a running
    // delay.
    if (kind == 1)
    {
        if (state != GTutorialMessageHandler::kIdle) return true;
        handler->Arm(delay);
        Enqueue(handler);
        return true;
    }
    // A shown tip is left alone here. Every other kind or state ends at false with no change.
    if (kind == 2 && (state == GTutorialMessageHandler::kArmed || state == GTutorialMessageHandler::kReady))
    {
        // Suspended: it counts again only once a saved game brings it back armed.
        handler->Arm(delay);
        Dequeue(handler);
    }
    return false;
}

void GTutorialManager::SaveState(TiXmlElement* root) const
{
    if (!root) return;
    TiXmlElement tutorial("tutorial");
    for (const auto& handler : mHandlers)
    {
        // The shown tip is made done before writing, so the save holds it as done while it stays
        // on screen as mCurrent.
        if (handler->GetState() == GTutorialMessageHandler::kShown) handler->MarkDone();
        // Each handler becomes an element named by its key, with its state and counted time.
        TiXmlElement element(handler->GetKey().CStr());
        element.SetAttribute("state", handler->GetState());
        element.SetAttribute("cur_delay", handler->GetElapsed());
        tutorial.InsertEndChild(element);
    }
    root->InsertEndChild(tutorial);
}

void GTutorialManager::LoadState(const TiXmlElement* root)
{
    // Without a root or a "tutorial" element, every state stays as it is.
    const TiXmlElement* tutorial = root ? root->FirstChildElement("tutorial") : nullptr;
    if (!tutorial) return;
    for (const auto& owned : mHandlers)
    {
        GTutorialMessageHandler* handler = owned.get();
        const TiXmlElement* element = tutorial->FirstChildElement(handler->GetKey().CStr());
        int32_t elapsed = handler->GetElapsed();
        ReadSavedInt(element, "cur_delay", 0, std::numeric_limits<int32_t>::max(), elapsed);
        if (handler->IsSeen())
        {
            // Done for this player whatever the save says; its counted time comes back as saved, so a
            // restored game saves again what it was saved from.
            handler->MarkDone();
            if (element) handler->Restore(GTutorialMessageHandler::kDone, elapsed);
            continue;
        }
        // A tip the save does not list keeps its current state and its place in the queue.
        if (!element) continue;
        int32_t state = GTutorialMessageHandler::kIdle;
        ReadSavedInt(element, "state", GTutorialMessageHandler::kIdle, GTutorialMessageHandler::kDone, state);
        // A save never holds a shown tip (saving makes it done).
        if (state == GTutorialMessageHandler::kShown) state = GTutorialMessageHandler::kDone;
        // A restored handler stops being the shown tip, so Update can pick tips again.
        if (handler == mCurrent) mCurrent = nullptr;
        handler->Restore(state, elapsed);
        // Armed and ready tips are queued in table order, each moving to the end. Idle and done
        // ones leave the queue.
        if (state == GTutorialMessageHandler::kArmed || state == GTutorialMessageHandler::kReady)
            Enqueue(handler);
        else
            Dequeue(handler);
    }
}

// A press or release on the panel is the panel's alone: OK must not also press what lies below it.
bool GTutorialManager::OnMouseDown(TPoint point)
{
    // Without a shown tip, every press passes through.
    if (!mCurrent) return false;
    if (mPanel && mPanel->HitTest(point))
    {
        mPanel->GetControls().OnMouseDown(point);
        return true;
    }
    // Modality is read before CloseMessage clears mCurrent.
    const bool modal = mCurrent->IsModal();
    CloseMessage();
    return modal;
}

bool GTutorialManager::OnMouseUp(TPoint point)
{
    if (!mCurrent) return false;
    if (mPanel && mPanel->HitTest(point))
    {
        mPanel->GetControls().OnMouseUp(point);
        return true;
    }
    // A release outside the panel reaches the game only for a non-modal tip.
    return mCurrent->IsModal();
}

bool GTutorialManager::OnMouseMove(TPoint point)
{
    if (!mCurrent || !mPanel || !mPanel->HitTest(point)) return false;
    mPanel->GetControls().OnMouseMove(point);
    return true;
}

void GTutorialManager::CloseMessage()
{
    if (mCurrent)
    {
        // The tip is marked done before it is let go, so a later Update walk erases it from the
        // queue.
        mCurrent->MarkDone();
        mCurrent = nullptr;
    }
    // The panel is hidden even when no tip is shown.
    if (mPanel) mPanel->Hide();
}
