#pragma once

// The owner of the running scenes of the current level: it creates, restores and starts them, finds
// them by ID (for "_Pop" and the end-of-state notifications of waiting commands), ticks the last
// command of every waiting scene every 16 ms on the game modal's task list and deletes a scene at the
// first tick after it ended. Scripts run from inside the tick may start scenes (appended and ticked
// from the next tick) or clear the manager (the deletions then wait until the tick, or the start that
// ran the script, has returned). A function-local singleton. Main thread only.
//
// A level's scenes together are bounded as each scene is, however many the level starts: at most 32
// live at once (a 33rd is not started or restored, with one log line naming it), their histories hold
// at most 20,000 commands, and their commands' texts and start arguments (as a saved game writes them)
// at most 1 MiB; a command or a start that would pass one ends its scene with one line, and the level
// goes on. Every scene saved within these comes back (its save stays well below what a saved game may
// be). The scene log keeps its last 256 lines.

#include "core/str.h"
#include "game/flow/game_object_timer.h"
#include "game/flow/scene_script_registry.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace KV50
{
class TTaskList;
}

class GISceneStarterDef;
class GScene;
class TiXmlElement;

class GSceneManager final : public GBaseTimerObj
{
public:
    static constexpr int32_t kPeriod = 16;
    static constexpr size_t kMaxScenes = 32;
    static constexpr size_t kMaxCommands = 20000;
    static constexpr size_t kMaxTextBytes = size_t(1) << 20;
    static constexpr size_t kMaxLogLines = 256;

    static GSceneManager& Instance();
    // Clears every scene.
    ~GSceneManager() override;

    // A timer of 16 ms on the list (the game modal's) unless one runs already.
    void StartTimer(KV50::TTaskList& list);
    // The level is left: the timer stops ticking the manager and goes with its list.
    void ForgetTimer();
    // Deletes the ended scenes and ticks the last command of each waiting one, in list order.
    bool OnTimer() override;

    // A new scene bound to its script, in the running list and not yet started; null (and the scene
    // deleted) when the script does not run or the level has kMaxScenes already (logged).
    GScene* CreateScene(GSceneScriptId script);
    // Starts a created scene with the starter's arguments; false when it has an error afterwards.
    bool StartScene(GScene* scene, GISceneStarterDef& starter);
    // A saved scene ("scene" element) bound again with its saved parameters and its history as the
    // replay cursor; null for an unknown name, a script that does not run or a level that has kMaxScenes
    // already (logged). Not yet running.
    GScene* RestoreScene(const TiXmlElement* element, int32_t levelNumber);
    // Appends the restored scene and starts it with its own parameters; the replay then ends.
    bool StartScene(GScene* scene);
    // The first running scene of that ID, or null.
    GScene* FindScene(int32_t sceneId) const;
    // "<id> <name>;scene;<text>"; the oldest line goes past kMaxLogLines.
    void AddLogLine(int32_t sceneId, const KV50::str& name, const KV50::str& text);
    // Why one more command keeping that many bytes of text (none for a command that enters no history)
    // would pass the ceilings of the level's scenes together; empty when it passes.
    KV50::str RefuseCommand(bool entersHistory, size_t textBytes) const;
    // What the level's scenes hold together: commands in their histories, and bytes of text.
    size_t GetCommandCount() const;
    size_t GetTextBytes() const;
    // Every scene deleted (later, for those that may still run), every list emptied.
    void Clear();

    // --- Channels and scene lists --------------------------------------------------------------------
    bool AcquireChannel(GScene* scene, int32_t channel);
    void ReleaseChannel(int32_t channel, GScene* scene);
    void WakeChannel(int32_t channel);
    bool UpdateSceneList(GScene* scene, bool flag, int32_t listIndex);
    // A channel closed (queued scenes wait) or open.
    void SetChannelBlocked(int32_t channel, bool blocked);

    const std::vector<std::unique_ptr<GScene>>& GetScenes() const { return mScenes; }
    const std::deque<KV50::str>& GetLog() const { return mLog; }
    const std::deque<GScene*>& GetChannelQueue(int32_t channel) const { return mChannels[channel & 1].queue; }
    const std::vector<GScene*>& GetSceneList(int32_t index) const { return mLists[index & 1]; }

private:
    GSceneManager() = default;
    // Whether one more scene fits; when not, the line naming it ("started" or "restored").
    bool HasRoomForScene(const char* what, const KV50::str& name) const;

    // Counts the calls that may be running a scene's script; deletions wait for the outermost.
    class GBusy;

    struct GChannel
    {
        std::deque<GScene*> queue;
        bool blocked = false;
    };

    std::vector<std::unique_ptr<GScene>> mScenes;
    std::vector<GScene*> mLists[2];
    GChannel mChannels[2];
    std::deque<KV50::str> mLog;
    int32_t mBusy = 0;
    // Scenes cleared while a script may run, deleted once none does.
    std::vector<std::unique_ptr<GScene>> mAbandoned;
};
