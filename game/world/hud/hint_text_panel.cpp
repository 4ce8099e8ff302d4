/*
 * Builds the remark panel from its description: up to nine hidden text lines, each with a reveal
 * effect. It shows a remark by splitting its text into at most three lines, which are revealed one
 * after another. Each effect reports its end through OnLineRevealed, which starts the next line,
 * and the last line's hold ends in StartFading for every shown line, each of which leaves the
 * order through OnLineFaded. When a goal is to follow, the end of the remark starts a countdown
 * that StepCountdown runs down before the goal panel announces the goal.
 */
#include "game/world/hud/hint_text_panel.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/text_lines.h"
#include "game/visual/description_file.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/goal_panel.h"
#include "game/world/hud/hud_text.h"

#include <algorithm>

using namespace KV50;

namespace
{

constexpr const char* kHintDescription = "hint_text.xml";
constexpr int kHintMaxLines = 9;

} // namespace

// ---- The reveal -----------------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GHintTextEffect, GVertexAnimEffect, GIVEffect)

float GHintTextEffect::sFadeStep = 0.0f;

bool GHintTextEffect::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    return GDefEffect::Init(factory, owner, node);
}

std::unique_ptr<GIVEffect> GHintTextEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GHintTextEffect>();
    CopyBaseTo(*clone, newOwner);
    return clone;
}

// The colour is set before the vertex is added, so the vertex takes white with that alpha; its
// drawn and base positions then get the frame offset.
uint32_t GHintTextEffect::AddPoint(float x, float y, uint8_t alpha)
{
    GVertexAnimData& mesh = GetMesh();
    mesh.SetColour(TColor(1.0f, 1.0f, 1.0f, float(alpha) / 255.0f));
    const uint32_t index = uint32_t(mesh.AddVertex(int32_t(x), int32_t(y)));
    GVAnimVertex& vertex = mesh.GetVertices()[index];
    vertex.vertex.x += mFrame.offsetX;
    vertex.vertex.y += mFrame.offsetY;
    vertex.baseX += mFrame.offsetX;
    vertex.baseY += mFrame.offsetY;
    return index;
}

// Moves an existing vertex to a frame position; u comes from the frame-local x over the texture
// width, and the alpha replaces the top byte.
void GHintTextEffect::SetPoint(uint32_t index, float x, float y, uint8_t alpha)
{
    GVertexAnimData& mesh = GetMesh();
    GVAnimVertex& vertex = mesh.GetVertices()[index];
    const TTexturePtr& texture = mesh.GetTexture();
    vertex.vertex.x = vertex.baseX = x + mFrame.offsetX;
    vertex.vertex.y = vertex.baseY = y + mFrame.offsetY;
    vertex.vertex.u = texture && texture->GetWidth() > 0 ? x / float(texture->GetWidth()) : 0.0f;
    vertex.vertex.colour = TColor32((vertex.vertex.colour.value & 0x00ffffffu) | (uint32_t(alpha) << 24));
}

void GHintTextEffect::MoveVertex(uint32_t index, float dx)
{
    GVertexAnimData& mesh = GetMesh();
    GVAnimVertex& vertex = mesh.GetVertices()[index];
    const TTexturePtr& texture = mesh.GetTexture();
    vertex.vertex.x += dx;
    vertex.baseX += dx;
    if (texture && texture->GetWidth() > 0) vertex.vertex.u += dx / float(texture->GetWidth());
}

bool GHintTextEffect::Start()
{
    GVertexAnimData& mesh = GetMesh();
    mSegments.clear();
    mAlpha = 1.0f;
    mFading = false;
    if (!PrepareTextMesh(GetOwner(), mesh, mFrame)) return false;
    mRevealing = true;
    mColumnDistance = 0.0f;
    const float x0 = mFrame.left;
    TSegment first;
    first.frozen = false;
    // The first segment sits one pixel left of the text. The edge column is opaque, and the wedge
    // ahead of it ends kEdgeWidth further on at alpha 0, pulled in by kFlare at top and bottom,
    // which gives a tapered edge.
    first.top = AddPoint(x0 - 1.0f, mFrame.top, 255);
    first.bottom = AddPoint(x0 - 1.0f, mFrame.bottom, 255);
    mSegments.push_back(first);
    mEdge = x0;
    mEdgeVertices[0] = AddPoint(x0, mFrame.top, 255);
    mEdgeVertices[1] = AddPoint(x0, mFrame.bottom, 255);
    mEdgeVertices[2] = AddPoint(x0 + kEdgeWidth, mFrame.top + kFlare, 0);
    mEdgeVertices[3] = AddPoint(x0 + kEdgeWidth, mFrame.bottom - kFlare, 0);
    mesh.AddTriangle(first.top, first.bottom, mEdgeVertices[0]);
    mesh.AddTriangle(first.bottom, mEdgeVertices[1], mEdgeVertices[0]);
    mesh.AddTriangle(mEdgeVertices[0], mEdgeVertices[1], mEdgeVertices[2]);
    mesh.AddTriangle(mEdgeVertices[1], mEdgeVertices[3], mEdgeVertices[2]);
    GDefEffect::Start();
    return true;
}

// The edge column becomes a fixed segment that joins the wave. The wedge's far pair is reused as
// the new edge one pixel past x and made opaque, and a new far pair is added, so the old wedge
// triangles become solid text and each column costs two vertices and two triangles.
void GHintTextEffect::MakeColumn(float x)
{
    TSegment segment;
    segment.top = mEdgeVertices[0];
    segment.bottom = mEdgeVertices[1];
    mSegments.push_back(segment);
    mEdgeVertices[0] = mEdgeVertices[2];
    mEdgeVertices[1] = mEdgeVertices[3];
    SetPoint(mEdgeVertices[0], x + 1.0f, mFrame.top, 255);
    SetPoint(mEdgeVertices[1], x + 1.0f, mFrame.bottom, 255);
    mEdgeVertices[2] = AddPoint(x + kEdgeWidth, mFrame.top + kFlare, 0);
    mEdgeVertices[3] = AddPoint(x + kEdgeWidth, mFrame.bottom - kFlare, 0);
    GetMesh().AddTriangle(mEdgeVertices[0], mEdgeVertices[1], mEdgeVertices[2]);
    GetMesh().AddTriangle(mEdgeVertices[1], mEdgeVertices[3], mEdgeVertices[2]);
}

bool GHintTextEffect::Stop()
{
    GDefEffect::Stop();
    // A hold set before a Stop is lost here.
    mHold = 0;
    GetMesh().Clear();
    mSegments.clear();
    return true;
}

bool GHintTextEffect::Update(int32_t elapsed)
{
    if (!IsActive()) return true;
    if (mRevealing)
    {
        // The distance moved scales with the elapsed time, at kSpeed per unit.
        const float step = float(elapsed) * kSpeed;
        mEdge += step;
        if (mEdge >= mFrame.right)
        {
            mRevealing = false;
            mEdge = mFrame.right + 1.0f;
            // A last column closes the text at right + 1 before the panel hears of it. The panel
            // may stop this effect from the callback, and in that case nothing more is done on the
            // cleared mesh.
            MakeColumn(mEdge);
            if (mLine && mLine->panel) mLine->panel->OnLineRevealed(mLine->index);
            if (!IsActive()) return true;
        }
        else
        {
            // Between columns only the edge and the wedge move; a fixed column is left behind
            // every kColumnDistance.
            for (uint32_t vertex : mEdgeVertices)
                MoveVertex(vertex, step);
            mColumnDistance += step;
            if (mColumnDistance >= kColumnDistance)
            {
                mColumnDistance = 0.0f;
                MakeColumn(mEdge);
            }
        }
    }
    else if (mHold > 0)
    {
        // The hold runs only after the reveal has ended. When it runs out, the panel starts fading
        // every shown line, not just this one.
        mHold -= elapsed;
        if (mHold <= 0)
        {
            mHold = 0;
            if (mLine && mLine->panel) mLine->panel->StartFading();
        }
    }
    if (mFading && mAlpha > 0.0f)
    {
        // The fade step is shared by every effect and is fixed by the first fading update: an
        // elapsed time of 16 gives 16 / 1024 = 0.015625, so alpha reaches 0 after 64 updates.
        if (sFadeStep <= 0.0f) sFadeStep = float(elapsed) / 1024.0f;
        mAlpha -= sFadeStep;
        if (mAlpha <= 0.0f)
        {
            mAlpha = 0.0f;
            // A fully faded line is hidden and stopped before the panel removes it from its order.
            GVObject::SetVisible(GetOwner(), false);
            Stop();
            if (mLine && mLine->panel) mLine->panel->OnLineFaded(mLine->index);
            return true;
        }
    }
    Wave();
    return true;
}

void GHintTextEffect::Wave()
{
    GVertexAnimData& mesh = GetMesh();
    std::vector<GVAnimVertex>& vertices = mesh.GetVertices();
    // Each segment that is not frozen swings its vertical offset between -kWaveLimit and
    // kWaveLimit by kWaveStep per update, turning at either limit. A frozen segment starts only in
    // the update in which its predecessor completes, and that predecessor is then set to move the
    // other way.
    for (size_t i = 0; i < mSegments.size(); ++i)
    {
        TSegment& segment = mSegments[i];
        // completed is a pulse that lasts one update: steps accumulates kWaveStep and fires each
        // time it reaches 0.5, then starts again.
        segment.completed = false;
        if (segment.frozen && i > 0 && mSegments[i - 1].completed)
        {
            segment.frozen = false;
            mSegments[i - 1].increasing = !segment.increasing;
        }
        if (!segment.frozen)
        {
            segment.phase += segment.increasing ? kWaveStep : -kWaveStep;
            if (segment.phase >= kWaveLimit)
            {
                segment.phase = kWaveLimit;
                segment.increasing = false;
            }
            else if (segment.phase <= -kWaveLimit)
            {
                segment.phase = -kWaveLimit;
                segment.increasing = true;
            }
            mesh.SetVertexOffset(segment.top, 0.0f, segment.phase);
            mesh.SetVertexOffset(segment.bottom, 0.0f, segment.phase);
            segment.steps += kWaveStep;
            if (segment.steps >= 0.5f)
            {
                segment.steps = 0.0f;
                segment.completed = true;
            }
        }
        if (mFading)
        {
            // While fading, only the segments' vertices take the shared alpha; the rounding maps
            // 0.5 to 128.
            const uint32_t alpha = uint32_t(mAlpha * 255.0f + 0.5f) << 24;
            for (uint32_t index : {segment.top, segment.bottom})
                vertices[index].vertex.colour =
                    TColor32((vertices[index].vertex.colour.value & 0x00ffffffu) | alpha);
        }
    }
}

// ---- The panel ------------------------------------------------------------------------------------------

GHintTextPanel::GHintTextPanel() = default;

GHintTextPanel::~GHintTextPanel()
{
    // Each effect is stopped and cut from its line so it no longer calls back into this panel.
    for (auto& line : mLines)
        if (line->reveal)
        {
            line->reveal->Stop();
            line->reveal->SetLine(nullptr);
        }
}

void GHintTextPanel::Load(bool hiddenObject, GIVManager* manager)
{
    mRoot = GQWVFactory::Instance().Load(kHintDescription, true);
    if (!mRoot)
    {
        LogLine(str("HUD: ") + kHintDescription + " does not load; remarks are not shown");
        return;
    }
    if (manager) GVObject::AttachToManager(mRoot.get(), manager);
    // In hidden-object mode the whole panel sits 30 less in y.
    if (hiddenObject)
        GVObject::SetPositionXY(mRoot.get(), mRoot->GetLocal().delta_x, mRoot->GetLocal().delta_y - 30.0f);
    GVObject::SetState(mRoot.get(), "normal", -1);
    mLines.clear();
    mPositions.clear();
    // Lines hint_text_1 onward are taken up to the first missing one, nine at most; a line's index
    // is its position in that list.
    for (int k = 1; k <= kHintMaxLines; ++k)
    {
        auto* text =
            TypeCast<GVITextObject>(GVObject::FindChild(mRoot.get(), FormatPattern("hint_text_%d", k)));
        if (!text) break;
        auto line = std::make_unique<GHintTextEffect::TLine>();
        line->text = text;
        line->index = k - 1;
        line->panel = this;
        line->reveal = TypeCast<GHintTextEffect>(text->GetEffects().FindEffect("hint_text"));
        if (line->reveal) line->reveal->SetLine(line.get());
        mPositions.push_back(TVec2(text->GetWorld().delta_x, text->GetWorld().delta_y));
        // Nothing shows until a text comes.
        GVObject::SetVisible(text, false);
        mLines.push_back(std::move(line));
    }
    if (mLines.empty()) LogLine(str("HUD: ") + kHintDescription + " has no text object \"hint_text_1\"");
}

void GHintTextPanel::StartCountdown()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    // The session's remark delay is used, or 4000 without a session; at 16 per StepCountdown, 4000
    // takes 250 steps.
    mCountdown = session ? session->GetRemarkDelay() : 4000;
    mCountdownRunning = true;
}

void GHintTextPanel::SetLineText(GHintTextEffect::TLine& line, const str& text)
{
    if (line.reveal && line.reveal->IsActive()) line.reveal->Stop();
    line.text->SetText(text);
}

void GHintTextPanel::Reveal(GHintTextEffect::TLine& line, size_t position)
{
    if (position < mPositions.size()) GVObject::SetPositionInRoot(line.text, mPositions[position]);
    GVObject::SetVisible(line.text, true);
    // A line that cannot be revealed shows its text as it is, and the text goes on.
    if (!line.reveal || !line.reveal->Start()) OnLineRevealed(line.index);
}

void GHintTextPanel::ShowText(const str& key)
{
    CountText(key);
    // No text, or no lines to show it (the description did not load, which was said): the goal still
    // follows.
    if (key.IsEmpty() || mLines.empty())
    {
        if (mGoalFollows) StartCountdown();
        return;
    }
    mShowing = true;
    const GTextLines split = SplitTextLines(HudText(key));
    mLineCount = split.count;
    // Every line is hidden and its reveal stopped first, so a new remark cuts off the one before
    // it.
    for (auto& line : mLines)
    {
        GVObject::SetVisible(line->text, false);
        if (line->reveal) line->reveal->Stop();
    }
    mOrder.clear();
    const str parts[] = {split.line1, split.line2, split.line3};
    // One to three lines are used: a split count of 0 still uses one line, and more than three are
    // cut to three.
    const int count = std::clamp(split.count, 1, 3);
    if (int(mLines.size()) < count)
    {
        LogLine(str("HUD: ") + kHintDescription + " has too few lines for \"" + key + "\"");
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        SetLineText(*mLines[size_t(i)], parts[i]);
        // mOrder lists the line indices in reveal order, here 0 up to count − 1.
        mOrder.push_back(i);
    }
    // Only the first line starts now. A single line goes to place 1, the middle one; with two or
    // three lines, each takes the place equal to its index.
    Reveal(*mLines[0], count == 1 ? 1 : 0);
    // Only the last line holds, so the fade begins after the whole remark has been revealed.
    if (GHintTextEffect* last = mLines[size_t(count - 1)]->reveal) last->SetHold(kDisplayTime);
    for (size_t i = size_t(count); i < mLines.size() && i < 3; ++i)
        if (mLines[i]->reveal) mLines[i]->reveal->Stop();
}

void GHintTextPanel::OnLineRevealed(int32_t index)
{
    // An index no longer in the order is ignored. After the last line the remark is done, and a
    // following goal gets its countdown.
    auto found = std::find(mOrder.begin(), mOrder.end(), index);
    if (found == mOrder.end()) return;
    if (found + 1 == mOrder.end())
    {
        mShowing = false;
        if (mGoalFollows) StartCountdown();
        return;
    }
    const int32_t next = *(found + 1);
    if (next >= 0 && size_t(next) < mLines.size()) Reveal(*mLines[size_t(next)], size_t(next));
}

void GHintTextPanel::StartFading()
{
    for (int32_t index : mOrder)
        if (index >= 0 && size_t(index) < mLines.size() && mLines[size_t(index)]->reveal)
            mLines[size_t(index)]->reveal->SetFading();
}

void GHintTextPanel::OnLineFaded(int32_t index)
{
    // The line count follows the lines still in the order and is 0 once all have faded.
    mOrder.erase(std::remove(mOrder.begin(), mOrder.end(), index), mOrder.end());
    mLineCount = int32_t(mOrder.size());
}

void GHintTextPanel::Hide()
{
    for (int32_t index : mOrder)
        if (index >= 0 && size_t(index) < mLines.size() && mLines[size_t(index)]->reveal)
        {
            GVObject::SetVisible(mLines[size_t(index)]->text, false);
            mLines[size_t(index)]->reveal->Stop();
        }
    mOrder.clear();
    mLineCount = 0;
}

void GHintTextPanel::StepCountdown()
{
    // Runs only while a countdown runs and a goal follows; the fixed 16 matches the control
    // window's step.
    if (!mCountdownRunning || !mGoalFollows) return;
    mCountdown -= 16;
    if (mCountdown > 0) return;
    mCountdown = 0;
    mCountdownRunning = false;
    // Both flags drop, so the goal is announced once, with its sweep, through the goal panel's
    // Update(true).
    mGoalFollows = false;
    if (GGoalPanel* goals = GLogicalMediator::Instance().GetGoalPanel()) goals->Update(true);
}
