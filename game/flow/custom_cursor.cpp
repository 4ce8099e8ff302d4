/*
 * Draws the game's own cursor from a loaded visual in place of the system pointer, and switches
 * which kind of pointer it shows. Load builds the visual, registers end-of-state notifies, starts
 * the timer and hides the system pointer. Mouse events move the visual, OnTimer runs the negative
 * countdown and the visual manager, and Draw advances the fade and draws. Each modal screen keeps
 * its own kind: BringToFront saves the leaving screen's kind and pointer position in mBehind and
 * restores them when that screen comes back. The free functions bound to Lua reach the cursor
 * through the logical mediator.
 */
#include "game/flow/custom_cursor.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/program_link.h"
#include "game/flow/display_link.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/animators.h"
#include "game/visual/effect_list.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "media/services/cursor_link.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "ui/lua/lua_binding.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <algorithm>
#include <cmath>

using KV50::str;

namespace
{

// Visual state names indexed by cursor kind. ShowKind and StartSomersault index this directly for
// kinds 0 to kNegativeApply, so its order has to follow the kind numbers.
const char* const kKindStates[] = {"normal", "negative", "positive", "somersaults", "gear",
                                   "take",   "can_take", "hand",     "glass",       "negative_apply"};

// The end of a state of the cursor's visual; stays registered for every later end.
class GCursorNotify final : public GIVONotificationCommand
{
public:
    // Holds the cursor without owning it; the notify is handed to the states of the cursor's own
    // visual.
    GCursorNotify(TCustomCursor* cursor, int kind) : mCursor(cursor), mKind(kind) {}
    // Passes back the kind it was registered for, so OnStateEnd can tell the tumble's end from the
    // positive state's end.
    bool Execute() override
    {
        mCursor->OnStateEnd(mKind);
        return true;
    }

private:
    TCustomCursor* mCursor;
    int mKind;
};

// Null when there is no mediator or it holds no cursor; the Lua entry points below then do
// nothing, and HasDelayLuaStr returns false.
TCustomCursor* Cursor()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? mediator->GetCursor() : nullptr;
}

void ReplacementScreens(const str& lua, bool fadeBackIn)
{
    if (TCustomCursor* cursor = Cursor()) cursor->GetFade().StartReplace(lua, fadeBackIn);
}

void AppearScreenEffect()
{
    if (TCustomCursor* cursor = Cursor()) cursor->GetFade().StartAppear();
}

bool HasDelayLuaStr()
{
    TCustomCursor* cursor = Cursor();
    return cursor && cursor->HasPendingCommand();
}

// The renderer's device layer, through which the system pointer is read and moved.
KV50::TRendererImpl* PointerLayer()
{
    // Null without a renderer; callers then neither read nor move the system pointer.
    KV50::TRenderer* renderer = KV50::TRenderer::InstanceIfAny();
    return renderer ? renderer->GetImpl() : nullptr;
}

} // namespace

// The manager exists from construction, so OnTimer and Draw can use it before any Load.
TCustomCursor::TCustomCursor() : mManager(std::make_unique<GVManager>()) {}

TCustomCursor::~TCustomCursor()
{
    // The timer goes first. The mediator's pointer is cleared only while it still names this
    // cursor.
    DetachObjectTimer();
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (mediator->GetCursor() == this) mediator->SetCursor(nullptr);
    mVisual.reset();
    mManager.reset();
}

KV_DEFINE_CLASS_ID(TCustomCursor)
KV_DEFINE_KIND_OF(TCustomCursor, KV50::TWindow)

const char* TCustomCursor::GetClassName() const
{
    return "TCustomCursor";
}

bool TCustomCursor::OnAttach()
{
    // Sizes the cursor to the screen window when one exists; otherwise its size stays as it is.
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    if (KV50::TWindow* screen = manager ? manager->GetScreen() : nullptr)
        SetSize(screen->GetWidth(), screen->GetHeight());
    return true;
}

bool TCustomCursor::IsMoviePlaying()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator && mediator->GetMovieWindow() != nullptr;
}

void TCustomCursor::ShowSystemPointer(bool show)
{
    // During a movie the system pointer stays hidden even when asked to show.
    KV50::GetCursorLink().ShowCursor(show && !IsMoviePlaying());
}

void TCustomCursor::Load(const str& file, const str& folder)
{
    // The factory's base path is switched to the folder only for this load and then restored. With
    // an empty name or a failed load there is no visual: the system pointer shows and no timer
    // starts.
    ReleaseVisual();
    if (!file.IsEmpty())
    {
        GQWVFactory& factory = GQWVFactory::Instance();
        const str previous = factory.GetBasePath();
        factory.SetBasePath(folder);
        mVisual = factory.Load(file, false);
        factory.SetBasePath(previous);
        if (!mVisual)
            KV50::LogLine(str::Format("Cursor %s%s cannot be loaded: the system pointer stays", folder.CStr(),
                                      file.CStr()));
    }
    if (mVisual)
    {
        // Only the tumble and positive states report their end.
        mVisual->GetStates().AddEndStateNotify("somersaults",
                                               std::make_unique<GCursorNotify>(this, kSomersaults));
        mVisual->GetStates().AddEndStateNotify("positive", std::make_unique<GCursorNotify>(this, kPositive));
        GVObject::AttachToManager(mVisual.get(), mManager.get());
        ShowSystemPointer(false);
        // Without a program link no timer runs, so neither the negative countdown nor the
        // animations advance.
        if (KV50::TProgramLink* program = KV50::GetProgramLink())
            StartObjectTimer(program->GetTaskList(), kTimerPeriod);
    }
    else
        ShowSystemPointer(true);
    SetCursorType(kNormal);
    // Lua functions are bound once, on the first load that finds a window script. A load made
    // before any script exists tries again on the next load.
    if (!mLuaRegistered)
    {
        KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
        if (KV50::TWindowScript* script = manager ? manager->GetWindowScript() : nullptr)
        {
            RegisterLuaFunctions(script->GetRootState());
            mLuaRegistered = true;
        }
    }
}

void TCustomCursor::ReleaseVisual()
{
    // Drops the timer, the visual and everything attached to the old manager.
    DetachObjectTimer();
    mManager = std::make_unique<GVManager>();
    mVisual.reset();
}

void TCustomCursor::RegisterLuaFunctions(lua_State* state)
{
    KV50::BindLuaFunction(state, "CPP_ReplacementScreens", &ReplacementScreens);
    KV50::BindLuaFunction(state, "CPP_AppearScreenEffect", &AppearScreenEffect);
    KV50::BindLuaFunction(state, "CPP_HasDelayLuaStr", &HasDelayLuaStr);
}

// ---- Kinds --------------------------------------------------------------------------------------------

void TCustomCursor::SetCursorType(int kind)
{
    // The front screen is checked first. Checking it after ShowKind would let BringToFront store
    // the new kind for the screen that just went behind.
    FollowFrontScreen();
    ShowKind(kind);
}

int TCustomCursor::GetCursorType()
{
    // Returns the kind of the screen now in front.
    FollowFrontScreen();
    return mKind;
}

void TCustomCursor::ShowKind(int kind)
{
    // mKind is set even when nothing can be shown (no visual, or a tumble running).
    mKind = kind;
    if (!mVisual || mSomersault) return;
    mVisual->GetEffects().StopAll();
    if (kind == kNegative)
    {
        // Repeats count only while the previous negative's time still runs. Five negatives, each
        // within kNegativeDuration of the one before, give repeats 1 to 4, and the fourth repeat
        // starts the tumble.
        if (mNegativeTime > 0) ++mNegativeRepeats;
        mNegativeTime = kNegativeDuration;
        GVObject::SetState(mVisual.get(), kKindStates[kNegative], -1);
        if (mNegativeRepeats >= 4) ShowKind(kSomersaults);
        return;
    }
    if (kind == kSomersaults)
    {
        StartSomersault();
        return;
    }
    // Kinds outside 0 to kNegativeApply change mKind, but no state is set for them after the
    // effects stop.
    if (kind >= 0 && kind <= kNegativeApply) GVObject::SetState(mVisual.get(), kKindStates[kind], -1);
}

// ---- Screens ------------------------------------------------------------------------------------------

TCustomCursor::TScreenKind TCustomCursor::FrontScreen()
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    const KV50::TWindow* top = manager ? manager->GetTopModal() : nullptr;
    const auto* modal = dynamic_cast<const KV50::TModalWindow*>(top);
    // The kind and pointer are left as defaults here; BringToFront fills them when this screen is
    // saved.
    return TScreenKind{top, top ? top->GetSerial() : 0, modal ? modal->GetScreenCount() : 0, kNormal, {}};
}

bool TCustomCursor::IsOnModalStack(const TScreenKind& screen)
{
    // Each modal window is the child of the one below it; a gone window is compared, never read.
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    for (const KV50::TWindow* window = manager ? manager->GetTopModal() : nullptr; window;
         window = window->GetParent())
        if (window == screen.window && window->GetSerial() == screen.serial)
        {
            const auto* modal = dynamic_cast<const KV50::TModalWindow*>(window);
            // A match needs the same address, the same serial and the same screen count, so a new
            // window at a reused address does not count.
            return (modal ? modal->GetScreenCount() : 0) == screen.screen;
        }
    return false;
}

void TCustomCursor::FollowFrontScreen()
{
    const TScreenKind front = FrontScreen();
    // A change of front screen swaps the kinds before anything else reads mKind.
    if (!front.IsSame(mFront)) BringToFront(front);
    // The screens fading to a swap take no input: a lasting kind points at nothing of theirs any more.
    if (mFade.HasPendingCommand() && mKind != kNormal && !IsPassing(mKind)) ShowKind(kNormal);
}

void TCustomCursor::BringToFront(const TScreenKind& front)
{
    // Kinds that IsPassing accepts are saved as normal, so the screen comes back with the normal
    // pointer.
    mFront.kind = IsPassing(mKind) ? int(kNormal) : mKind;
    mFront.pointer = mPosition;
    // The leaving screen is stored first, then every entry no longer on the modal stack is
    // dropped. This includes the leaving screen itself if it was closed rather than covered.
    mBehind.push_back(mFront);
    mBehind.erase(std::remove_if(mBehind.begin(), mBehind.end(),
                                 [](const TScreenKind& screen) { return !IsOnModalStack(screen); }),
                  mBehind.end());
    mFront = front;
    for (auto it = mBehind.begin(); it != mBehind.end(); ++it)
        if (it->IsSame(front))
        {
            mFront.kind = it->kind;
            // For example, gear saved at (100,200) with the pointer now at (300,200) comes back as
            // take. Normal stays normal, and take and kinds outside 0..9 stay as they were.
            const bool moved = it->pointer.x != mPosition.x || it->pointer.y != mPosition.y;
            // What the pointer was over is no longer under it; a thing in hand, over a place that took it
            // or not, is still in hand.
            if (moved && mFront.kind != kTake && mFront.kind >= 0 && mFront.kind <= kNegativeApply)
                mFront.kind = mFront.kind == kGear ? int(kTake) : int(kNormal);
            mBehind.erase(it);
            break;
        }
    // The tumble and the refusals counted towards it were the other screen's.
    ResetNegative();
    const bool tumbled = mSomersault;
    // Cleared before ShowKind so the restored kind can show. OnStateEnd then finds mSomersault
    // false and leaves the cut tumble alone.
    mSomersault = false;
    // A kind without a state of its own (outside 0..9) shows the normal pointer, not the last screen's.
    const bool ownState = mFront.kind >= 0 && mFront.kind <= kNegativeApply;
    ShowKind(ownState ? mFront.kind : int(kNormal));
    // mKind keeps the saved kind even when it is out of range and the normal state is shown.
    mKind = mFront.kind;
    // FollowPointer skipped the visual during the tumble, so it is snapped back to the last
    // pointer position.
    if (tumbled) FollowPointer(KV50::TPoint{int32_t(mPosition.x), int32_t(mPosition.y)});
}

void TCustomCursor::StartSomersault()
{
    mSomersault = true;
    mNegativeTime = 0;
    mNegativeRepeats = 0;
    if (KV50::TRendererImpl* layer = PointerLayer())
    {
        const KV50::TScreenPoint pointer = layer->GetMousePosition();
        mSavedPointerX = pointer.x;
        mSavedPointerY = pointer.y;
    }
    // mVisual is not checked here: the only caller, ShowKind, has already returned when there is
    // no visual.
    const GObjVData& world = mVisual->GetWorld();
    mVisualStart = KV50::TVec2(world.delta_x, world.delta_y);

    GLogicalMediator& mediator = GLogicalMediator::Instance();
    // The move has length reach (120 to 200) in a random direction. For example, reach 150 and dx
    // 90 give dy = sqrt(22500 - 8100) = 120, negated on the coin toss. Because |dx| < reach, the
    // root is always real.
    const int32_t reach = mediator.RandomInt(120, 200);
    float dx = float(mediator.RandomInt(1 - reach, reach - 1));
    float dy = std::sqrt(float(reach) * float(reach) - dx * dx);
    if (mediator.RandomInt(0, 1) != 1) dy = -dy;
    const float x = mVisualStart.x;
    const float y = mVisualStart.y;
    // A move ending outside 128..896 across or 128..640 down is replaced by a fixed step inward,
    // so its length is no longer reach. For example, x 850 with dx 90 reaches 940, so dx becomes
    // -116.
    if (x + dx > 896.0f)
        dx = -116.0f;
    else if (x + dx < 128.0f)
        dx = 116.0f;
    if (y + dy > 640.0f)
        dy = -100.0f;
    else if (y + dy < 128.0f)
        dy = 100.0f;

    // The tumble's path: the third animator of the state moves by (dx, dy).
    if (GVStateData* state = mVisual->GetStates().FindState("somersaults"))
        if (GVAnimFunc* move = TypeCast<GVAnimFunc>(state->GetAnimator(2)))
            if (move->GetTracks().size() >= 2)
            {
                // The path is written before the state is set, so this tumble plays it.
                move->GetTracks()[0].keys.assign(1, dx);
                move->GetTracks()[1].keys.assign(1, dy);
            }
    GVObject::SetState(mVisual.get(), kKindStates[kSomersaults], -1);
}

void TCustomCursor::OnStateEnd(int kind)
{
    if (kind == kPositive)
    {
        // The positive state always ends back at normal.
        SetCursorType(kNormal);
        return;
    }
    // A tumble cut short when its screen went behind has ended already.
    if (kind != kSomersaults || !mVisual || !mSomersault) return;
    mSomersault = false;
    // The visual stays where the tumble left it, whatever "normal" puts into its offsets.
    const GObjVData& world = mVisual->GetWorld();
    const KV50::TVec2 end(world.delta_x, world.delta_y);
    SetCursorType(kNormal);
    // Setting the kind to normal would otherwise move the visual away from where the tumble ended.
    GVObject::SetWorldPosition(mVisual.get(), end.x, end.y);
    // The system pointer moves by as much as the visual tumbled. For example, a saved pointer at
    // (500,300) with the visual going from (500,300) to (620,210) ends at (620,210), so the
    // pointer and the drawn cursor meet again.
    if (!mOutside)
        if (KV50::TRendererImpl* layer = PointerLayer())
            layer->SetMousePosition(mSavedPointerX + int32_t(end.x - mVisualStart.x),
                                    mSavedPointerY + int32_t(end.y - mVisualStart.y));
}

bool TCustomCursor::OnTimer()
{
    FollowFrontScreen();
    // The countdown runs only while negative is the current kind. When it runs out, the repeats
    // reset and the cursor turns normal.
    if (mKind == kNegative && mNegativeTime > 0)
    {
        mNegativeTime -= kTimerPeriod;
        if (mNegativeTime <= 0)
        {
            mNegativeTime = 0;
            mNegativeRepeats = 0;
            SetCursorType(kNormal);
        }
    }
    // The manager advances by the same period the countdown used.
    mManager->Update(kTimerPeriod);
    return true;
}

// ---- Pointer ------------------------------------------------------------------------------------------

void TCustomCursor::FollowPointer(KV50::TPoint point)
{
    // The position is kept even during a tumble; BringToFront and a cut tumble return the visual
    // to it.
    mPosition = KV50::TVec2(float(point.x), float(point.y));
    if (mVisual && !mSomersault) GVObject::SetPositionInRoot(mVisual.get(), mPosition);
}

bool TCustomCursor::OnMouseDown(KV50::TPoint point)
{
    FollowPointer(point);
    return false;
}

bool TCustomCursor::OnMouseUp(KV50::TPoint point)
{
    FollowPointer(point);
    return false;
}

bool TCustomCursor::OnMouseMove(KV50::TPoint point)
{
    FollowPointer(point);
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    // Registers with the top modal window on every move, so a window that newly became the top one
    // also gets the cursor.
    if (KV50::TModalWindow* top = manager ? manager->GetTopModalWindow() : nullptr)
        top->AddMouseTracker(this);
    // Only in full screen does the pointer leave the game's 1024 x 768 (onto the letterbox bars).
    if (GetDisplayLink().IsFullScreen())
    {
        // Bounds are inclusive: x 1024 still counts as inside, while x 1025 is outside and shows
        // the system pointer.
        if (point.x < 0 || point.x > 1024 || point.y < 0 || point.y > 768)
        {
            mOutside = true;
            ShowSystemPointer(true);
            return false;
        }
        // Coming back in hides the system pointer again, but only when a visual exists to stand in
        // for it.
        if (mOutside && mVisual) ShowSystemPointer(false);
    }
    // Outside full screen, every move marks the pointer as inside.
    mOutside = false;
    return false;
}

bool TCustomCursor::OnMouseLeave()
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    if (KV50::TModalWindow* top = manager ? manager->GetTopModalWindow() : nullptr)
        top->RemoveMouseTracker(this);
    // The system pointer is shown only if it was not already shown for being outside. mOutside
    // then keeps Draw from drawing the visual.
    if (GetDisplayLink().IsFullScreen() && !mOutside) ShowSystemPointer(true);
    mOutside = true;
    if (manager) manager->Invalidate();
    return false;
}

// ---- Drawing ------------------------------------------------------------------------------------------

void TCustomCursor::Draw()
{
    // Catches up with the front screen every frame before the fade and the drawing.
    FollowFrontScreen();
    const bool movie = IsMoviePlaying();
    // Over a movie the fade moves on unseen: the movie lies above it.
    mFade.Advance(!movie);
    // Nothing is drawn when hidden, outside the game area, without a visual or under a movie. The
    // fade has advanced in every case.
    if (mVisible && !mOutside && mVisual && !movie) mManager->Draw(nullptr);
}
