#pragma once

// The hint-text panel of the in-game HUD: a remark or hint, localised and split into up to three lines
// of at most 64 characters, each written onto the screen by a wavy reveal, the lines one after the
// other, then held for five seconds and faded. When a goal is to follow the remark, its end starts a
// countdown after which the goal panel reveals the goal. The control window owns one and steps its
// countdown; the hidden-object search window builds one of its own. Main thread only.

#include "core/str.h"
#include "core/vector.h"
#include "game/visual/vertex_anim_effect.h"
#include "game/world/hud/hud_text.h"

#include <cstdint>
#include <memory>
#include <vector>

class GHintTextEffect;
class GHintTextPanel;
class GIVManager;
class GVITextObject;
class GVObject;

// The reveal of a hint line: a soft edge 44 pixels wide (opaque near, transparent far, flared by 6
// pixels) moves right at 0.35 pixels per ms, leaving columns every 11 pixels that wave up and down one
// after the other. Once the line is written it holds, then fades by a step fixed at the first fading
// update of the program (1/64 with 16 ms steps) and hides its owner at the end.
class GHintTextEffect final : public GVertexAnimEffect
{
public:
    static constexpr float kEdgeWidth = 44.0f;
    static constexpr float kSpeed = 0.35f;
    static constexpr float kFlare = -6.0f;
    static constexpr float kColumnDistance = 11.0f;
    static constexpr float kWaveStep = 0.1667f;
    static constexpr float kWaveLimit = 2.0f;

    // One line of the panel as its effect knows it.
    struct TLine
    {
        GVITextObject* text = nullptr;
        GHintTextEffect* reveal = nullptr;
        int32_t index = 0;
        GHintTextPanel* panel = nullptr;
    };

    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GHintTextEffect"; }

    // The name only: the owner keeps drawing itself whenever the effect does not run.
    bool Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node) override;
    std::unique_ptr<GIVEffect> Clone(GVObject& newOwner) const override;
    // False for an owner that is no text object or has no rendered texture.
    bool Start() override;
    bool Stop() override;
    bool Update(int32_t elapsed) override;

    void SetLine(TLine* line) { mLine = line; }
    void SetHold(int32_t ms) { mHold = ms; }
    void SetFading() { mFading = true; }
    bool IsRevealing() const { return mRevealing; }
    bool IsFading() const { return mFading; }
    float GetAlpha() const { return mAlpha; }
    int32_t GetHold() const { return mHold; }
    float GetEdgePosition() const { return mEdge; }
    size_t GetSegmentCount() const { return mSegments.size(); }
    // The four vertices of the moving edge: near top, near bottom, far top, far bottom.
    const uint32_t* GetEdgeVertices() const { return mEdgeVertices; }

    // The fade step of the program (0 until the first fading update); tests start again from 0.
    static float GetFadeStep() { return sFadeStep; }
    static void ResetFadeStep() { sFadeStep = 0.0f; }

private:
    struct TSegment
    {
        float phase = 0.0f;
        float steps = 0.0f;
        bool increasing = true;
        bool frozen = true;
        uint32_t top = 0;
        uint32_t bottom = 0;
        bool completed = false;
    };

    // A vertex at a point of the text, moved by the mesh offset, with its alpha.
    uint32_t AddPoint(float x, float y, uint8_t alpha);
    // The near vertices stay as a waving column at x; a new edge begins right of it.
    void MakeColumn(float x);
    void SetPoint(uint32_t index, float x, float y, uint8_t alpha);
    void MoveVertex(uint32_t index, float dx);
    void Wave();

    static float sFadeStep;

    std::vector<TSegment> mSegments;
    uint32_t mEdgeVertices[4] = {0, 0, 0, 0};
    float mEdge = 0.0f;
    TLine* mLine = nullptr;
    GTextMeshFrame mFrame;
    float mColumnDistance = 0.0f;
    bool mRevealing = false;
    bool mFading = false;
    float mAlpha = 1.0f;
    int32_t mHold = 0;
};

class GHintTextPanel
{
public:
    static constexpr int32_t kDisplayTime = 5000;

    GHintTextPanel();
    // Each line's effect is stopped and forgets its line; its text hidden.
    virtual ~GHintTextPanel();
    GHintTextPanel(const GHintTextPanel&) = delete;
    GHintTextPanel& operator=(const GHintTextPanel&) = delete;

    // Builds the panel from "hint_text.xml" into the manager (30 pixels higher for the hidden-object
    // window's panel); a missing description is logged.
    void Load(bool hiddenObject, GIVManager* manager);

    // Shows the localised text of the key; an empty key only starts the goal countdown when a goal
    // is to follow.
    virtual void ShowText(const KV50::str& key);
    // How many texts (non-empty keys) the panel was given: a drop that nothing answered is told apart
    // by the count before and after it.
    int32_t GetTextsGiven() const { return mTextsGiven; }
    // Set just before a text whose end reveals the next goal.
    virtual void SetGoalFollows(bool follows) { mGoalFollows = follows; }
    // Hides the lines on screen and stops their effects.
    void Hide();
    void OnLineRevealed(int32_t index);
    void StartFading();
    void OnLineFaded(int32_t index);
    // The control window's 16 ms step of the goal countdown.
    void StepCountdown();

    GVObject* GetRoot() const { return mRoot.get(); }
    const std::vector<std::unique_ptr<GHintTextEffect::TLine>>& GetLines() const { return mLines; }
    const std::vector<KV50::TVec2>& GetLinePositions() const { return mPositions; }
    const std::vector<int32_t>& GetRevealOrder() const { return mOrder; }
    int32_t GetLineCount() const { return mLineCount; }
    bool IsShowing() const { return mShowing; }
    bool GoalFollows() const { return mGoalFollows; }
    bool IsCountdownRunning() const { return mCountdownRunning; }
    int32_t GetCountdown() const { return mCountdown; }

protected:
    // Counts a text given; ShowText does, and a double that replaces it should.
    void CountText(const KV50::str& key)
    {
        if (!key.IsEmpty()) ++mTextsGiven;
    }

private:
    void StartCountdown();
    // The line at the position (relative to the root), shown and revealed; one that cannot be
    // revealed (no effect, no texture) counts as revealed at once.
    void Reveal(GHintTextEffect::TLine& line, size_t position);
    void SetLineText(GHintTextEffect::TLine& line, const KV50::str& text);

    std::vector<std::unique_ptr<GHintTextEffect::TLine>> mLines;
    std::vector<KV50::TVec2> mPositions;
    std::unique_ptr<GVObject> mRoot;
    int32_t mLineCount = 0;
    std::vector<int32_t> mOrder;
    bool mGoalFollows = false;
    int32_t mCountdown = 0;
    bool mCountdownRunning = false;
    bool mShowing = false;
    int32_t mTextsGiven = 0;
};
