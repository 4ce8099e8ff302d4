/*
 * Animates the main menu and wires it to Lua. GMainMenuContainer collects up to kMaxStrips
 * interface layers "stl_<n>" holding objects "mm_strip_<n>". It staggers their first starts in
 * shuffled order, then counts each strip down between its "begin" and "end" states, whose end
 * notifications start the next wait. GMainMenu loads the "main_menu" object, lays out the hint
 * frame, and launches crows and birdies in turn and the glowworm on its own timer. It also keeps
 * the welcome text and the hidden-object button in step with the profile. On the first menu tick
 * of the run it starts the session's pre-menu video.
 */
#include "game/flow/frontend/main_menu.h"

#include "core/class_kind.h"
#include "core/program_link.h"
#include "core/string_table.h"
#include "game/flow/display_link.h"
#include "game/flow/frontend/flash_manager.h"
#include "game/flow/frontend/window_handles.h"
#include "game/flow/game_options.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/controls.h"
#include "game/visual/draw_effects.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_states.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "media/sound/sound.h"
#include "ui/lua/lua_args.h"
#include "ui/lua/window_style.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <lua.hpp>

#include <cstdlib>
#include <numeric>
#include <utility>

using KV50::str;

namespace
{

// When set, replaces std::rand in the strip shuffle.
GStripDraw gStripDraw = nullptr;
// Shared by every menu in the run: false until the first menu's first tick, and also read and set
// through IsVideoStarted and SetVideoStarted.
bool gVideoStarted = false;

constexpr const char* kEnableOhMode = "enableOhMode";
constexpr const char* kHoButton = "ho_play_btn";

// Every random choice in the menu is drawn from the mediator's source.
int32_t Random(int32_t low, int32_t high)
{
    return GLogicalMediator::Instance().RandomInt(low, high);
}

KV50::TWindowScript* WindowScript()
{
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    return manager ? manager->GetWindowScript() : nullptr;
}

bool HasPlayers()
{
    GGameOptions* options = GGameOptions::Instance();
    return options && options->GetNumUsers() > 0;
}

// The state "<prefix><n>" on the object's whole tree.
void PlayNumbered(GVObject* object, const char* pattern, int32_t number)
{
    // The pattern takes the number through %d, so "fly_%d" and 2 give the state "fly_2".
    if (object) GVObject::SetState(object, str::Format(pattern, int(number)), -1);
}

class GStripNotify final : public GIVONotificationCommand
{
public:
    GStripNotify(GMainMenuStrip& strip, int32_t kind) : mStrip(strip), mKind(kind) {}

    // Stays registered: the strip plays its states again and again.
    bool Execute() override
    {
        // The end of "begin" leads to waiting for "end", and the end of "end" to waiting for
        // "begin"; Enter gives the new countdown.
        if (mKind == GMainMenuStrip::kBegin)
        {
            mStrip.state = GMainMenuStrip::kWaitEnd;
            mStrip.Enter(GMainMenuStrip::kWaitEnd);
        }
        else if (mKind == GMainMenuStrip::kEnd)
        {
            mStrip.state = GMainMenuStrip::kWaitBegin;
            mStrip.Enter(GMainMenuStrip::kWaitBegin);
        }
        return true;
    }

private:
    GMainMenuStrip& mStrip;
    int32_t mKind;
};

GMainMenu* BoundMenu(lua_State* state)
{
    // The upvalue holds the menu's handle as a number, pushed when the closure was made; the call
    // is skipped when Find answers null.
    const auto id = uint32_t(lua_tonumber(state, lua_upvalueindex(1)));
    return static_cast<GMainMenu*>(GWindowHandles::Instance().Find(id));
}

int LuaSetWelcomeName(lua_State* state)
{
    if (GMainMenu* menu = BoundMenu(state)) menu->SetWelcomeName();
    return 0;
}

int LuaIsOhModeEnable(lua_State* state)
{
    // The profile value defaults to 0, so the mode reads as off until it is unlocked.
    lua_pushboolean(state, HOProfileInt(kEnableOhMode, 0) != 0);
    return 1;
}

} // namespace

void SetStripDraw(GStripDraw draw)
{
    gStripDraw = draw;
}

// ---- Strips -------------------------------------------------------------------------------------------

void GMainMenuStrip::Init(GVObject* strip)
{
    object = strip;
    // Loaded here; the container's destructor releases them.
    GVObject::LoadTexturesManual(object, true);
    // The container's staggered start overwrites this first countdown.
    countdown = kFirstDelay;
    // The notifications keep a reference to this strip, so it must stay at one address; the
    // container holds each strip through a unique_ptr for that.
    object->GetStates().AddEndStateNotify("begin", std::make_unique<GStripNotify>(*this, kBegin));
    object->GetStates().AddEndStateNotify("end", std::make_unique<GStripNotify>(*this, kEnd));
}

void GMainMenuStrip::Enter(int32_t next)
{
    switch (next)
    {
    case kWaitBegin:
        // The wait before the next "begin" is drawn from 10000 to 30000 ms, and the wait before
        // "end" from 1000 to 5000 ms.
        countdown = Random(10000, 30000);
        break;
    case kWaitEnd:
        countdown = Random(1000, 5000);
        break;
    // Playing states zero the countdown, and OnTimer counts down waiting strips only.
    case kBegin:
        countdown = 0;
        GVObject::SetState(object, "begin", -1);
        break;
    case kEnd:
        countdown = 0;
        GVObject::SetState(object, "end", -1);
        break;
    default:
        break;
    }
}

GMainMenuContainer::~GMainMenuContainer()
{
    for (const auto& strip : mStrips)
        GVObject::LoadTexturesManual(strip->object, false);
}

KV_DEFINE_CLASS_ID(GMainMenuContainer)
KV_DEFINE_KIND_OF(GMainMenuContainer, KV50::TWindow)

KV50::TWindow* GMainMenuContainer::Create()
{
    return new GMainMenuContainer();
}

const char* GMainMenuContainer::GetClassName() const
{
    return "GMainMenuContainer";
}

void GMainMenuContainer::PostChildrenInit(const KV50::TWindowStyle& style)
{
    KV50::TWindow::PostChildrenInit(style);
    // The numbering must run without gaps: the first missing "stl_<n>" ends the search, while a
    // child of another kind or without its strip object is skipped.
    for (int i = 1; i <= kMaxStrips; ++i)
    {
        KV50::TWindow* child = FindChild(str::Format("stl_%d", i));
        if (!child) break;
        if (!child->IsKindOf(GQWVInterfaceLayer::ClassId())) continue;
        GVObject* object =
            static_cast<GQWVInterfaceLayer*>(child)->FindLayerObject(str::Format("mm_strip_%d", i));
        if (!object) continue;
        auto strip = std::make_unique<GMainMenuStrip>();
        strip->Init(object);
        mStrips.push_back(std::move(strip));
    }
    std::vector<size_t> order(mStrips.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // A Fisher-Yates shuffle of the strip indices. The absolute value keeps a negative draw from
    // the custom source in range for the modulo.
    for (size_t i = order.size(); i > 1; --i)
    {
        const int draw = gStripDraw ? gStripDraw() : std::rand();
        std::swap(order[i - 1], order[size_t(draw < 0 ? -draw : draw) % i]);
    }
    for (size_t place = 0; place < order.size(); ++place)
    {
        GMainMenuStrip& strip = *mStrips[order[place]];
        // Strips start in shuffled order, kStripSpacing apart: the strip placed third first waits
        // kFirstDelay + 2 * kStripSpacing.
        strip.countdown = GMainMenuStrip::kFirstDelay + kStripSpacing * int32_t(place);
        strip.state = GMainMenuStrip::kWaitBegin;
    }
    // The style's "timer" (default 16 ms) is both the timer period and the step taken off every
    // countdown.
    mPeriod = style.GetInt("timer", 16);
    StartTimer(mPeriod, 1);
}

bool GMainMenuContainer::OnTimer()
{
    for (const auto& strip : mStrips)
    {
        if (strip->state != GMainMenuStrip::kWaitBegin && strip->state != GMainMenuStrip::kWaitEnd) continue;
        // A countdown already at 0 is left alone until Enter gives it a new one.
        if (strip->countdown <= 0) continue;
        strip->countdown -= mPeriod;
        // With 16 ms, a countdown of 40 goes to 24, then 8, then -8, which fires and is clamped to
        // 0.
        if (strip->countdown >= 1) continue;
        strip->countdown = 0;
        strip->state =
            strip->state == GMainMenuStrip::kWaitBegin ? GMainMenuStrip::kBegin : GMainMenuStrip::kEnd;
        // Enter plays "begin" or "end", and that state's end notification returns the strip to
        // waiting.
        strip->Enter(strip->state);
    }
    return true;
}

// ---- Hint frame ---------------------------------------------------------------------------------------

void GMainMenuHintFrame::Init(GVObject* frameRoot)
{
    root = frameRoot;
    // Parts that are not found stay null; Layout skips null pointers.
    auto find = [&](const char* name) { return GVObject::FindChild(root, name); };
    top = find("top");
    topLeft = find("top_left");
    topRight = find("top_right");
    bottomLeft = find("bottom_left");
    bottomRight = find("bottom_right");
    bottom = find("bottom");
    tutLeft = find("tut_left");
    tutRight = find("tut_right");
    auto fill = [](GVObject* side)
    { return side ? TypeCast<GFillTexture>(side->GetEffects().FindEffect("fill")) : nullptr; };
    leftFill = fill(tutLeft);
    rightFill = fill(tutRight);
    text = TypeCast<GVITextObject>(find("hint_wnd_text"));
    Layout();
}

void GMainMenuHintFrame::Layout()
{
    if (!root || !text) return;
    // The frame's height is the text's height, but never less than 51 minus the text box's top. A
    // box top of 11 with 30 px of text gives 40.
    const GVTextExtent bounds = text->GetTextBounds();
    const KV50::TRect box = text->GetTextRect();
    float height = bounds.bottom - bounds.top;
    if (float(51 - box.top) > height) height = float(51 - box.top);
    // The bottom edge sits at half - 2 and the top at -(half + 2), so the frame straddles the
    // root's y = 0; the corner pieces sit one pixel off the edges.
    const float half = height * 0.5f;
    auto placeY = [](GVObject* object, float y)
    {
        if (object) GVObject::SetPositionXY(object, object->GetLocal().delta_x, y);
    };
    placeY(bottom, half - 2.0f);
    placeY(bottomLeft, half - 1.0f);
    placeY(bottomRight, half - 1.0f);
    placeY(top, -(half + 2.0f));
    placeY(topLeft, -(half + 2.0f));
    placeY(topRight, -(half + 2.0f) + 1.0f);
    // The side fills read bounding boxes, so the new positions are applied before them.
    root->FullUpdate();
    auto side = [](GVObject* upper, GVObject* lower, GVObject* column, GFillTexture* fill)
    {
        if (!upper || !lower || !column || !fill) return;
        const int32_t from = int32_t(upper->GetBoundingBox().bottom);
        const int32_t to = int32_t(lower->GetBoundingBox().top);
        // Stopped before the early return, so a side whose corners meet or overlap shows no fill.
        fill->Stop();
        if (to <= from) return;
        const GVBoundingBox& area = column->GetBoundingBox();
        // The fill spans the column's width from the upper corner's bottom to the lower corner's
        // top, both rows included, hence the + 1.
        fill->SetRect(int32_t(area.left), from, int32_t(area.right - area.left), to - from + 1);
        fill->Start();
    };
    side(topLeft, bottomLeft, tutLeft, leftFill);
    side(topRight, bottomRight, tutRight, rightFill);
}

// ---- Flocks -------------------------------------------------------------------------------------------

void GMainMenu::GCrows::Load(GVObject* within)
{
    // The pattern carries one %d. Members that are not found are skipped, so a flock can be
    // smaller than kFlockSize, and each member's home position is recorded for the launches.
    for (int i = 1; i <= kFlockSize; ++i)
        if (GVObject* object = GVObject::FindChild(within, str::Format(pattern.CStr(), i)))
            members.push_back({object, object->GetLocal().delta_x, object->GetLocal().delta_y});
}

void GMainMenu::GCrows::Launch()
{
    // Drawn before the empty check, so even an empty flock uses up a random number.
    const int32_t flight = Random(0, 2);
    if (members.empty()) return;
    // The leader flies from where it stands; only the other members are moved.
    PlayNumbered(members[0].object, "fly_%d", flight + 1);
    for (size_t i = 1; i < members.size(); ++i)
        LaunchMember(members[i]);
}

void GMainMenu::GCrows::LaunchMember(TMember& member)
{
    const int32_t flight = Random(1, 3);
    const int32_t dy = Random(-10, 10);
    const int32_t dx = Random(-20, 10);
    // Offsets are taken from the home position recorded in Load, so jitter does not build up over
    // launches.
    GVObject::SetPositionXY(member.object, member.homeX + float(dx), member.homeY + float(dy));
    PlayNumbered(member.object, "fly_%d", flight);
}

void GMainMenu::GBirdies::LaunchMember(TMember& member)
{
    const int32_t flight = Random(1, 3);
    // Birdies never get a positive dy and spread evenly to both sides, while crows drift further
    // to the negative x side.
    const int32_t dy = Random(-20, 0);
    const int32_t dx = Random(-20, 20);
    GVObject::SetPositionXY(member.object, member.homeX + float(dx), member.homeY + float(dy));
    PlayNumbered(member.object, "fly_%d", flight);
}

// ---- The menu -----------------------------------------------------------------------------------------

GMainMenu::GMainMenu() : mHandle(GWindowHandles::Instance().Add(this))
{
    // Loaded ahead of the music scheme that plays it; the menu keeps no reference.
    KV50::TSound::GetSound(kMusic);
    // Binds the global SetWelcomeName to this menu's handle; a later menu's constructor binds it
    // again to its own.
    if (KV50::TWindowScript* script = WindowScript())
    {
        lua_State* state = script->GetRootState();
        lua_pushnumber(state, double(mHandle));
        lua_pushcclosure(state, &LuaSetWelcomeName, 1);
        KV50::LuaSetRawGlobal(state, "SetWelcomeName");
    }
}

GMainMenu::~GMainMenu()
{
    GWindowHandles::Instance().Release(mHandle);
    if (mMainMenu) GVObject::LoadTexturesManual(mMainMenu, false);
}

KV_DEFINE_CLASS_ID(GMainMenu)
KV_DEFINE_KIND_OF(GMainMenu, GQWVInterfaceLayer)

KV50::TWindow* GMainMenu::Create()
{
    return new GMainMenu();
}

const char* GMainMenu::GetClassName() const
{
    return "GMainMenu";
}

bool GMainMenu::IsVideoStarted()
{
    return gVideoStarted;
}

void GMainMenu::SetVideoStarted(bool started)
{
    gVideoStarted = started;
}

void GMainMenu::OnLayerReady()
{
    if (KV50::TWindowScript* script = WindowScript())
    {
        lua_State* state = script->GetRootState();
        // The function reads the profile on each call and is tied to no menu.
        lua_pushcfunction(state, &LuaIsOhModeEnable);
        KV50::LuaSetRawGlobal(state, "IsOhModeEnable");
    }
}

void GMainMenu::PostChildrenInit(const KV50::TWindowStyle& style)
{
    GQWVInterfaceLayer::PostChildrenInit(style);
    mMainMenu = FindLayerObject("main_menu");
    // Without "main_menu" there are no flocks, hint frame or welcome text, but OnTimer still
    // starts the video.
    if (!mMainMenu) return;
    GVObject::LoadTexturesManual(mMainMenu, true);
    if (GVObject* hint = GVObject::FindChild(mMainMenu, "hint_wnd")) mHintFrame.Init(hint);
    mCrows.Load(mMainMenu);
    mBirdies.Load(mMainMenu);
    mGlowworm = GVObject::FindChild(mMainMenu, "glowworm_1");
    // The glowworm first flies crows.period - 500 ms after the first flock launch.
    mFlockTimer = Random(1000, 3000);
    mGlowTimer = mCrows.period + mFlockTimer - 500;
    // The birdies' range sets the gap after every flock launch, the crows' included.
    mBirdiesLow = style.GetInt("range_time_birdies_low", 2000);
    mBirdiesHigh = style.GetInt("range_time_birdies_hi", 8000);
    mFireflyLow = style.GetInt("range_time_firefly_low", 5000);
    mFireflyHigh = style.GetInt("range_time_firefly_hi", 10000);
    mWelcomeText = TypeCast<GVITextObject>(GVObject::FindChild(mMainMenu, "welcome_text"));
    SetWelcomeName();
    // The mode means nothing on our device; it is kept for the video that follows.
    if (!gVideoStarted) GetDisplayLink().SetDialogBoxMode(true);
}

bool GMainMenu::OnTimer()
{
    const bool keep = GQWVInterfaceLayer::OnTimer();
    const int32_t period = GetTimerPeriod();
    mFlockTimer -= period;
    if (mFlockTimer <= 0)
    {
        // Crows go first and the flocks alternate. The next launch waits the period of the flock
        // just launched plus a random gap.
        GCrows& flock = mUseBirdies ? static_cast<GCrows&>(mBirdies) : mCrows;
        mFlockTimer = flock.period + Random(mBirdiesLow, mBirdiesHigh);
        flock.Launch();
        mUseBirdies = !mUseBirdies;
    }
    mGlowTimer -= period;
    if (mGlowTimer <= 0)
    {
        // 2000 ms are added on top of the firefly range.
        mGlowTimer = Random(mFireflyLow, mFireflyHigh) + 2000;
        PlayNumbered(mGlowworm, "fly_%d", Random(1, kGlowwormFlights));
    }
    if (gVideoStarted)
    {
        // After the first tick, kNewUserText is run on every tick for as long as there are no
        // players.
        if (!HasPlayers())
            if (KV50::TWindowScript* script = WindowScript()) script->DoLuaString(kNewUserText);
        return keep;
    }
    // Only the first menu tick of the run gets here. It clears the dialog box mode set in
    // PostChildrenInit and sets the flag even when no video plays.
    GetDisplayLink().SetDialogBoxMode(false);
    gVideoStarted = true;
    // A game without a pre-menu video plays nothing (there is no file to open).
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    if (session && !session->GetPreMenuVideoName().IsEmpty())
        GFlashManager::Instance().PlayMovie(session->GetPreMenuVideoName(), session->GetPreMenuVideoMinTime(),
                                            str());
    return keep;
}

void GMainMenu::SetWelcomeName()
{
    if (!mWelcomeText) return;
    if (HasPlayers())
    {
        GVObject::SetVisible(mWelcomeText, true);
        KV50::TProgramLink* program = KV50::GetProgramLink();
        KV50::TStringTable* strings = program ? program->GetStringTable() : nullptr;
        const str name = GGameOptions::Instance()->GetCurrentUserName();
        // The "welcome" string with the name as its argument, or the bare name without a string
        // table.
        mWelcomeText->SetText(strings ? strings->Lookup("welcome", name) : name);
        if (GGameSession* session = GLogicalMediator::Instance().GetSession())
            session->GetSaveSlot().ReadLoadLevelNum();
    }
    else
    {
        // With no players, the text is emptied and hidden.
        mWelcomeText->SetText(str());
        GVObject::SetVisible(mWelcomeText, false);
    }
    if (GVControl* button = GetControls().FindControl(kHoButton))
        button->SetEnabled(HOProfileInt(kEnableOhMode, 0) != 0);
    // Runs on every call, with or without players.
    GHOLocationTable::Instance().LoadTimers();
}

void GMainMenu::UnlockHoMode()
{
    if (GVControl* button = GetControls().FindControl(kHoButton)) button->SetEnabled(true);
    SetHOProfileInt(kEnableOhMode, 1, true);
    // The button and the profile change even without "main_menu"; only this text needs it.
    if (GVObject* text = mMainMenu ? GVObject::FindChild(mMainMenu, "oh_mode_disabled_text") : nullptr)
        GVObject::SetVisible(text, false);
}
