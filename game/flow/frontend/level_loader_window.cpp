/*
 * Runs the loading screen as a state machine stepped by the layer's timer. PostChildrenInit finds
 * the label and picks its text. It then chooses kWaiting when the factory's cached descriptions
 * already belong to the level to load, and kStart otherwise. Each OnTimer advances the dots and
 * handles one state. kStart drops the old level and its cached descriptions and lists the new
 * ones. kLoading caches them within a time budget. kFinishing records the level and shows the game
 * window. kWaiting only idles. The label's textures are loaded in PostChildrenInit and released in
 * the destructor.
 */
#include "game/flow/frontend/level_loader_window.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/program_link.h"
#include "core/string_table.h"
#include "core/time_source.h"
#include "game/flow/game_class_factory.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

using KV50::str;

namespace
{

// Suffixes indexed by mDots, which cycles 0 to 3; index 0 shows the bare word.
const char* const kDots[] = {"", "  .", "  . .", "  . . ."};

// The level number in the session's save slot, or 0 when there is no session.
int LevelToLoad()
{
    GGameSession* session = GLogicalMediator::Instance().GetSession();
    return session ? session->GetSaveSlot().GetLoadLevelNum() : 0;
}

void DestroyLevel()
{
    if (GGameSession* session = GLogicalMediator::Instance().GetSession()) session->DestroyLevel();
}

} // namespace

GLevelLoaderWnd::~GLevelLoaderWnd()
{
    if (mLabel) GVObject::LoadTexturesManual(mLabel, false);
}

KV_DEFINE_CLASS_ID(GLevelLoaderWnd)
KV_DEFINE_KIND_OF(GLevelLoaderWnd, GQWVInterfaceLayer)

KV50::TWindow* GLevelLoaderWnd::Create()
{
    return new GLevelLoaderWnd();
}

const char* GLevelLoaderWnd::GetClassName() const
{
    return "GLevelLoaderWnd";
}

void GLevelLoaderWnd::PostChildrenInit(const KV50::TWindowStyle& style)
{
    GQWVInterfaceLayer::PostChildrenInit(style);
    mLabel = TypeCast<GVITextObject>(FindLayerObject("level_loader"));
    if (!mLabel)
    {
        KV50::LogLine("Level loader without a text object \"level_loader\": the level is never shown");
        return;
    }
    GVObject::LoadTexturesManual(mLabel, true);
    KV50::TProgramLink* program = KV50::GetProgramLink();
    KV50::TStringTable* strings = program ? program->GetStringTable() : nullptr;
    // Without the label in the string table (the demo has none) the English word.
    str raw;
    // Find fills raw only to test that the entry exists; the text shown is Lookup's result.
    mLoadingText = strings && strings->Find("loading", raw) ? strings->Lookup("loading") : str("Loading");
    mLabel->SetText(mLoadingText);
    mWaitTime = 0;
    // A match skips reloading, and the screen only waits kWaitTime before finishing.
    mState = GGameClassFactory::Instance().GetDescriptionLevel() == LevelToLoad() ? kWaiting : kStart;
}

void GLevelLoaderWnd::ShowDots()
{
    // Wraps after three dots: 0, 1, 2, 3, 0.
    mDots = (mDots + 1) % 4;
    mDotTime = 0;
    if (mLabel) mLabel->SetText(mLoadingText + kDots[mDots]);
}

bool GLevelLoaderWnd::OnTimer()
{
    const bool keep = GQWVInterfaceLayer::OnTimer();
    const int32_t tick = GetTimerPeriod();
    mDotTime += tick;
    // The dots step every 128 ms while loading and every 320 ms while only waiting; with a 16 ms
    // period that is every 8 or every 20 ticks.
    if (mDotTime >= (mState == kWaiting ? kWaitingDotTime : kDotTime)) ShowDots();
    GGameClassFactory& factory = GGameClassFactory::Instance();
    std::vector<str>& list = factory.GetDescriptions();
    switch (mState)
    {
    case kStart:
        // The old level goes first. The old descriptions are uncached and the list is emptied
        // before the new level's descriptions are preloaded into the same list.
        DestroyLevel();
        for (const str& description : list)
            GQWVFactory::Instance().Uncache(description);
        list.clear();
        factory.PreloadDescriptions(str::Format("level_%d/", LevelToLoad()), list);
        mPosition = 0;
        mState = kLoading;
        break;
    case kLoading:
    {
        // At least one description is cached per tick. The loop stops once 32 ms of engine time
        // have passed, so one slow description can overrun the budget; the unsigned subtraction
        // keeps the elapsed time right across a timer wrap.
        const uint32_t start = KV50::GetEngineTimer();
        while (mPosition < list.size())
        {
            GQWVFactory::Instance().Cache(list[mPosition++]);
            if (KV50::GetEngineTimer() - start >= uint32_t(kWorkPerTick)) break;
        }
        if (mPosition >= list.size()) mState = kFinishing;
        break;
    }
    case kFinishing:
    {
        // Recording the level lets the next visit to this screen take the kWaiting path.
        factory.SetDescriptionLevel(LevelToLoad());
        // Set before the Lua call, so later ticks only animate the dots.
        mState = kIdle;
        KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
        CallLuaFunction(manager ? manager->GetWindowScript() : nullptr, "ShowGameWnd");
        break;
    }
    case kWaiting:
        // mWaitTime is 0 only on the first waiting tick, so the previous level is destroyed once.
        if (mWaitTime == 0) DestroyLevel();
        mWaitTime += tick;
        // With a 16 ms period, 64 ticks reach 1024 ms.
        if (mWaitTime >= kWaitTime) mState = kFinishing;
        break;
    default:
        break;
    }
    return keep;
}
