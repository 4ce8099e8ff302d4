#pragma once

// The level's tutorial: the tips of the game by id, armed by the level script, scenes and mini-games,
// counted down while nothing is shown, shown one at a time in the order they were armed, closed by the
// panel's OK button or a press outside the panel, and remembered per player once shown (or retired
// unseen while tips are off). Presses on the panel are its own; a press beside it closes the tip, and
// a mini-game's tip keeps that press while other tips let it reach the game. Without its panel
// description no tip shows and the level plays on. Main thread only.

#include "game/flow/tutorial.h"

#include <map>
#include <memory>
#include <vector>

class GTutorialMessageHandler;
class GTutorialPanel;

class GTutorialManager final : public GITutorial
{
public:
    // The tips the game knows, by kind of handler.
    enum class TKind
    {
        kPlain,
        kInventory,
        kFirefly,
        kMinigame,
        kSkipMinigame,
    };
    struct TMessage
    {
        int32_t id;
        const char* name;
        TKind kind;
        bool arrow;
    };
    static const std::vector<TMessage>& Messages();

    GTutorialManager();
    ~GTutorialManager() override;

    void Init(bool tips) override;
    void Update(int32_t elapsed) override;
    void RestoreSeen() override;
    // Kind 1 arms an idle tip (true for one armed, ready or shown already); kind 2 puts an armed or
    // ready tip back to counting the given delay, out of the queue (false). False while tips are off,
    // without the panel, for an unknown id, a done tip and any other kind.
    bool TutMessage(int32_t id, int32_t kind, int32_t delay) override;
    // A shown tip is saved (and remembered) as done.
    void SaveState(TiXmlElement* root) const override;
    // Seen tips are done whatever the save says; armed and ready ones wait again in save order.
    void LoadState(const TiXmlElement* root) override;
    bool OnMouseDown(KV50::TPoint point) override;
    bool OnMouseUp(KV50::TPoint point) override;
    bool OnMouseMove(KV50::TPoint point) override;
    bool IsMessageShown() const override { return mCurrent != nullptr; }
    void SetEnabled(bool enabled) override { mEnabled = enabled; }

    // The shown tip is done and the panel hidden.
    void CloseMessage() override;

    bool IsEnabled() const { return mEnabled; }
    GTutorialMessageHandler* GetMessage(int32_t id) const;
    GTutorialMessageHandler* GetCurrent() const { return mCurrent; }
    GTutorialPanel* GetPanel() const { return mPanel.get(); }
    // The waiting tips' ids in order.
    std::vector<int32_t> GetQueue() const;

private:
    bool HasPanel() const;
    void Enqueue(GTutorialMessageHandler* handler);
    void Dequeue(GTutorialMessageHandler* handler);

    std::vector<std::unique_ptr<GTutorialMessageHandler>> mHandlers;
    std::map<int32_t, GTutorialMessageHandler*> mById;
    std::vector<GTutorialMessageHandler*> mQueue;
    std::unique_ptr<GTutorialPanel> mPanel;
    GTutorialMessageHandler* mCurrent = nullptr;
    bool mEnabled = false;
};
