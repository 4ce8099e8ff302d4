#pragma once

// The goal panel of the in-game HUD: up to three goal texts in the colours of their lines, laid out
// by how many there are, revealed from left to right by a sweeping edge when a new goal arrives. The
// goal button of the right panel and its own close button open and close it; while it is closed a
// new goal makes the goal button blink. The goals hand it their text keys; the level saves and
// restores its texts. Owned by the control window. Main thread only.

#include "core/color.h"
#include "core/str.h"
#include "game/visual/controls.h"
#include "game/visual/vertex_anim_effect.h"
#include "game/world/hud/hud_text.h"

#include <memory>
#include <vector>

class GGoalPanel;
class GIVEffect;
class GIVManager;
class GVControlContainer;
class GVITextObject;
class GVObject;
class TiXmlElement;

// Opens or closes the panel (the goal button), or only closes it (the panel's own close button).
class GOpenGoalPanelCommand final : public GIVControlCommand
{
public:
    GOpenGoalPanelCommand(GGoalPanel* panel, bool close) : mPanel(panel), mClose(close) {}
    void Execute(GVControl* control) override;

private:
    GGoalPanel* mPanel;
    bool mClose;
};

// The reveal of a goal line: a quad over the text whose right edge sweeps to the right by "vel_x"
// pixels every second step, trailed by a strip at 0.4 alpha. At the right end the panel's first line
// blinks and the effect stops, leaving the plain text. While the panel closes it follows the owner's
// alpha.
class GGoalTextEffect final : public GVertexAnimEffect
{
public:
    static constexpr int32_t kDefaultSpeed = 12;

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GGoalTextEffect"; }

    // The name and "vel_x" (12 when absent or not above 0, which would never end); the owner keeps
    // drawing itself whenever the effect does not run.
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // False for an owner that is no text object or has no rendered texture.
    bool Start() override;
    bool Stop() override;
    bool Update(int32_t elapsed) override;

    void SetFollowing(bool following) { mFollowing = following; }
    bool IsSweeping() const { return mSweeping; }
    bool IsFollowing() const { return mFollowing; }
    float GetEdge() const { return mEdge; }
    int32_t GetSpeed() const { return mSpeed; }

private:
    GTextMeshFrame mFrame;
    int32_t mSpeed = kDefaultSpeed;
    float mEdge = 0.0f;
    int32_t mSteps = 0;
    bool mSweeping = false;
    bool mFollowing = false;
};

class GGoalPanel
{
public:
    struct TEntry
    {
        GGoalTextEffect* reveal = nullptr;
        GVITextObject* text = nullptr;
        GVObject* line = nullptr;
    };

    GGoalPanel();
    virtual ~GGoalPanel();
    GGoalPanel(const GGoalPanel&) = delete;
    GGoalPanel& operator=(const GGoalPanel&) = delete;

    // Builds the panel from "goal_panel.xml" into the manager, its close button into the container; a
    // missing description or line is logged with its name.
    void Load(GVControlContainer& controls, GIVManager* manager);
    // Opens or closes; false when unchanged.
    bool SetShown(bool shown);
    bool IsShown() const { return mShown; }
    // Whether the open panel shows a picture of its own under the point (its backdrop).
    bool IsOver(KV50::TPoint point) const;
    // The right panel's goal button and its "new_goal" effect, which blink for a new goal.
    void SetGoalButton(GVButton* button, GIVEffect* newGoal);

    // Replaces the texts and fills the lines at once.
    virtual void SetGoalTexts(const std::vector<KV50::str>& texts);
    // Replaces the texts and marks them changed: the lines take them at the next Update.
    virtual void SetPendingTexts(const std::vector<KV50::str>& texts);
    // Fills the lines when the panel is open and its texts changed; with `animate` a new goal is
    // announced (the sweep, and the blinking button).
    virtual void Update(bool animate);
    // Every line back to its plain state.
    virtual void ResetEntries();
    // True while the panel is restored from a save (the goals then leave its texts alone).
    virtual bool IsLoading() const { return mLoading; }
    // The first line plays "blink" (the end of a sweep).
    void BlinkFirstLine();

    // "goal_panel" with a "task<k>" per text.
    virtual void SaveState(TiXmlElement* parent) const;
    virtual bool LoadState(const TiXmlElement* parent);

    // The font colour of a line's text: eight hexadecimal digits, red, green, blue and alpha.
    static KV50::str FontColorText(const KV50::TColor& colour);
    // The text a line shows for the k-th non-empty key.
    static KV50::str DisplayText(const KV50::str& key, size_t k);

    GVObject* GetRoot() const { return mRoot.get(); }
    const std::vector<TEntry>& GetEntries() const { return mEntries; }
    const std::vector<KV50::str>& GetTexts() const { return mTexts; }
    const std::vector<KV50::TVec2>& GetLinePositions() const { return mPositions; }
    bool IsDirty() const { return mDirty; }

private:
    void FillLines(bool animate);
    void SetLineText(TEntry& entry, const KV50::str& text);

    std::unique_ptr<GVObject> mRoot;
    bool mShown = false;
    std::vector<TEntry> mEntries;
    std::vector<KV50::str> mTexts;
    bool mDirty = false;
    bool mLoading = false;
    std::vector<KV50::TVec2> mPositions;
    GIVEffect* mNewGoal = nullptr;
    GVButton* mGoalButton = nullptr;
};
