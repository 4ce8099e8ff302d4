/*
 * Owns a level's running scenes, ticks the commands they wait on, and keeps the channel queues,
 * scene lists, log and limits on scenes, commands and text. A GBusy guard counts nested calls that
 * may run scene scripts. While that count is above 0, Clear parks scenes in mAbandoned instead of
 * freeing them, and the last guard to end frees them. Scenes come in through CreateScene followed
 * by StartScene(scene, starter), or through RestoreScene followed by StartScene(scene), which
 * adopts the returned pointer. OnTimer drops ended scenes and passes kPeriod to the last command
 * of each waiting scene.
 */
#include "game/flow/scenes/scene_manager.h"

#include "core/log.h"
#include "core/task.h"
#include "game/flow/scenes/scene.h"

#include <tinyxml.h>

#include <algorithm>

using namespace KV50;

// Nesting counter: only the outermost guard, ending at 0, frees the scenes a Clear parked, because
// no script of theirs can still be running then.
class GSceneManager::GBusy
{
public:
    explicit GBusy(GSceneManager& manager) : mManager(manager) { ++mManager.mBusy; }
    ~GBusy()
    {
        if (--mManager.mBusy == 0) mManager.mAbandoned.clear();
    }
    GBusy(const GBusy&) = delete;
    GBusy& operator=(const GBusy&) = delete;

private:
    GSceneManager& mManager;
};

GSceneManager& GSceneManager::Instance()
{
    static GSceneManager manager;
    return manager;
}

GSceneManager::~GSceneManager()
{
    // Clear is called with mBusy at 0 here, so it frees the running scenes itself; the second
    // clear frees any that were parked earlier.
    Clear();
    mAbandoned.clear();
}

void GSceneManager::StartTimer(TTaskList& list)
{
    // Starts a timer only when none exists, so calling it again does not add a second tick.
    if (!GetObjectTimer()) StartObjectTimer(list, kPeriod);
}

void GSceneManager::ForgetTimer()
{
    DetachObjectTimer();
}

bool GSceneManager::OnTimer()
{
    // A tick inside a tick (a script running the frame loop) would step the same commands twice.
    if (mBusy > 0) return true;
    GBusy busy(*this);
    // By index: scripts run here may append scenes (ticked in turn); a clear empties the list (its
    // scenes wait in mAbandoned until the tick returns).
    for (size_t i = 0; i < mScenes.size();)
    {
        GScene* scene = mScenes[i].get();
        // An ended scene is moved out and freed at the end of this block; continue keeps i, which
        // now names the next scene.
        if (scene->GetState() == GScene::kEnded)
        {
            std::unique_ptr<GScene> ended = std::move(mScenes[i]);
            mScenes.erase(mScenes.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (scene->GetState() == GScene::kWaiting)
            if (GBaseCommand* command = scene->LastCommand()) command->Update(kPeriod);
        ++i;
    }
    return true;
}

bool GSceneManager::HasRoomForScene(const char* what, const str& name) const
{
    // Parked scenes count too, because they stay in memory until the tick or start that parked
    // them returns.
    const size_t count = mScenes.size() + mAbandoned.size();
    if (count < kMaxScenes) return true;
    LogLine(str::Format("Scene \"%s\" is not %s: the level has %zu scenes already, the most it may",
                        name.CStr(), what, count));
    return false;
}

GScene* GSceneManager::CreateScene(GSceneScriptId script)
{
    if (!HasRoomForScene("started", script.GetName())) return nullptr;
    auto scene = std::make_unique<GScene>();
    scene->RegisterLuaApi();
    scene->Bind(script);
    // On a bind error the unique_ptr frees the scene, and nothing is added to mScenes.
    if (scene->GetErrorCode() != 0) return nullptr;
    mScenes.push_back(std::move(scene));
    return mScenes.back().get();
}

bool GSceneManager::StartScene(GScene* scene, GISceneStarterDef& starter)
{
    if (!scene) return false;
    GBusy busy(*this);
    return scene->Start(starter);
}

GScene* GSceneManager::RestoreScene(const TiXmlElement* element, int32_t levelNumber)
{
    if (!element) return nullptr;
    const char* name = element->Attribute("name");
    const GSceneScriptId script = GSceneScriptRegistry::Instance().Resolve(name ? name : "", levelNumber);
    if (script.IsNull() || !HasRoomForScene("restored", script.GetName())) return nullptr;
    auto scene = std::make_unique<GScene>();
    scene->RegisterLuaApi();
    scene->Bind(script);
    if (scene->GetErrorCode() != 0) return nullptr;
    // The state is loaded first, then the params are rebuilt from the same element, and the replay
    // cursor points at the first saved command.
    scene->LoadState(element);
    scene->GetParams().Clear();
    scene->GetParams().LoadParams(element);
    const TiXmlElement* history = element->FirstChildElement("history");
    scene->SetReplayCursor(history ? history->FirstChildElement() : nullptr);
    // The scene is not in mScenes yet; the caller owns it until StartScene(scene) adopts it.
    return scene.release();
}

bool GSceneManager::StartScene(GScene* scene)
{
    if (!scene) return false;
    // Adopted before starting, so a Clear during the start parks or frees it like any other scene.
    mScenes.emplace_back(scene);
    bool result = false;
    {
        GBusy busy(*this);
        result = scene->Start(scene->GetParams());
    }
    // A clear during the start took the scene away (and freed it).
    for (const auto& running : mScenes)
    {
        // Only the address is compared, never dereferenced, because a parked scene may already be
        // freed.
        if (running.get() != scene) continue;
        // An error that ended the scene stopped the replay: its reason is the one to name.
        if (scene->GetReplayCursor() && scene->GetErrorCode() > 0)
            LogLine(str::Format("Scene %d %s: the replay of its saved history stopped after %zu of its %zu "
                                "commands: %s",
                                scene->GetSceneId(), scene->GetName().CStr(), scene->GetReplayedCount(),
                                scene->GetSavedHistoryLength(), scene->GetErrorText().CStr()));
        else if (scene->GetReplayCursor())
            LogLine(str::Format("Scene %d %s: the saved history does not match the script; the rest of the "
                                "scene runs again",
                                scene->GetSceneId(), scene->GetName().CStr()));
        scene->SetReplayCursor(nullptr);
    }
    return result;
}

GScene* GSceneManager::FindScene(int32_t sceneId) const
{
    for (const auto& scene : mScenes)
        if (scene->GetSceneId() == sceneId) return scene.get();
    return nullptr;
}

void GSceneManager::AddLogLine(int32_t sceneId, const str& name, const str& text)
{
    // Nothing reads the log back; a scene asserting on every tick would grow it until the level ends.
    if (mLog.size() >= kMaxLogLines) mLog.pop_front();
    mLog.push_back(str::Format("%d %s;scene;%s", sceneId, name.CStr(), text.CStr()));
}

size_t GSceneManager::GetCommandCount() const
{
    size_t count = 0;
    for (const auto* list : {&mScenes, &mAbandoned})
        for (const auto& scene : *list)
            count += scene->GetHistory().size();
    return count;
}

size_t GSceneManager::GetTextBytes() const
{
    size_t bytes = 0;
    for (const auto* list : {&mScenes, &mAbandoned})
        for (const auto& scene : *list)
            bytes += scene->GetTextBytes();
    return bytes;
}

// Returns an empty string when the command may be added; otherwise it returns the reason. The
// history count is checked only for commands that enter the history.
str GSceneManager::RefuseCommand(bool entersHistory, size_t textBytes) const
{
    if (entersHistory)
        if (const size_t count = GetCommandCount(); count >= kMaxCommands)
            return str::Format("the level's scenes hold %zu commands, the most they may", count);
    const size_t bytes = GetTextBytes();
    // The clamp keeps the subtraction from wrapping. For example, with a cap of 1000 and 900 bytes
    // kept, 150 more is refused because 150 > 100. With 1200 kept, only 0 more passes.
    if (textBytes > kMaxTextBytes - std::min(bytes, kMaxTextBytes))
        return str::Format("%zu bytes of text more would take the level's scenes past %zu (they keep %zu)",
                           textBytes, kMaxTextBytes, bytes);
    return str();
}

void GSceneManager::Clear()
{
    mLog.clear();
    std::vector<std::unique_ptr<GScene>> scenes;
    scenes.swap(mScenes);
    for (auto& channel : mChannels)
    {
        channel.queue.clear();
        channel.blocked = false;
    }
    for (auto& list : mLists)
        list.clear();
    // When nothing is running, the local vector frees the scenes on return.
    if (mBusy == 0) return;
    // A script of one of them may be running below this call: they end now and go once it returned.
    for (auto& scene : scenes)
    {
        scene->Abandon();
        mAbandoned.push_back(std::move(scene));
    }
}

// ---- Channels and scene lists -------------------------------------------------------------------------

bool GSceneManager::AcquireChannel(GScene* scene, int32_t channel)
{
    if (!scene) return false;
    // Any channel of 2 or more is treated as channel 0.
    GChannel& wait = mChannels[channel >= 2 ? 0 : channel];
    // When the channel is open, the callback is granted at once and the scene is not queued. The
    // return value says whether the scene has to wait.
    if (!wait.blocked)
    {
        if (GISceneChannelCallback* callback = scene->GetChannelCallback()) callback->OnChannel(0);
        return false;
    }
    wait.queue.push_back(scene);
    return true;
}

void GSceneManager::ReleaseChannel(int32_t channel, GScene* scene)
{
    if (channel < 0 || channel > 1 || !scene) return;
    std::deque<GScene*>& queue = mChannels[channel].queue;
    const bool head = !queue.empty() && queue.front()->GetSceneId() == scene->GetSceneId();
    // Removes every entry with that id, and wakes the next waiter only if the released scene was
    // at the head.
    std::erase_if(queue, [&](GScene* each) { return each->GetSceneId() == scene->GetSceneId(); });
    if (head && !queue.empty()) WakeChannel(channel);
}

void GSceneManager::WakeChannel(int32_t channel)
{
    if (channel < 0 || channel > 1) return;
    GChannel& wait = mChannels[channel];
    if (wait.blocked) return;
    // Waiters without a callback are dropped. The woken head stays queued until it releases the
    // channel.
    while (!wait.queue.empty() && !wait.queue.front()->GetChannelCallback())
        wait.queue.pop_front();
    if (!wait.queue.empty()) wait.queue.front()->GetChannelCallback()->OnChannel(0);
}

bool GSceneManager::UpdateSceneList(GScene* scene, bool flag, int32_t listIndex)
{
    // Only list 1 is kept; any other index changes nothing and returns false. Entries are unique
    // by scene id, and the result tells whether the list changed.
    if (listIndex != 1 || !scene) return false;
    std::vector<GScene*>& list = mLists[1];
    auto same = std::find_if(list.begin(), list.end(),
                             [&](GScene* each) { return each->GetSceneId() == scene->GetSceneId(); });
    if (flag)
    {
        if (same != list.end()) return false;
        list.push_back(scene);
        return true;
    }
    if (same == list.end()) return false;
    list.erase(same);
    return true;
}

void GSceneManager::SetChannelBlocked(int32_t channel, bool blocked)
{
    // Setting the flag does not wake anyone; clearing it needs a call to WakeChannel to serve the
    // queue.
    if (channel >= 0 && channel <= 1) mChannels[channel].blocked = blocked;
}
