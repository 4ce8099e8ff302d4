/*
 * Builds the goal panel from its description, keeping up to three line objects, their reveal
 * effects and the places to lay them out. Texts are held as keys and turned into coloured display
 * text when the lines are filled, either at once or at the next Update while the panel is open. A
 * reveal's sweep ends by reaching back through the mediator to blink the first line. Saves keep
 * the keys as numbered task elements.
 */
#include "game/world/hud/goal_panel.h"

#include "core/log.h"
#include "core/str_format.h"
#include "game/flow/game_session.h"
#include "game/flow/logical_mediator.h"
#include "game/visual/control_container.h"
#include "game/visual/description_file.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/world/hud/hud_text.h"
#include "game/world/save_attributes.h"
#include "game/world/world_level.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

using namespace KV50;

namespace
{

constexpr const char* kGoalDescription = "goal_panel.xml";
constexpr float kGoalTrailAlpha = 0.4f;

TColor32 GoalWithAlpha(TColor32 colour, float alpha)
{
    // Keeps the low 24 colour bits and rounds the clamped alpha into the top byte: 0.4 gives 0.4 ×
    // 255 + 0.5 = 102.5, truncated to 102.
    const uint32_t a = uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    return TColor32((colour.value & 0x00ffffffu) | (a << 24));
}

// Whether a picture of the tree (an object with a frame) covers the point.
bool PictureAt(const GVObject* object, float x, float y)
{
    // Only objects with a current frame count, in a box closed on the left and top and open on the
    // right and bottom; children are searched depth first.
    const GVBoundingBox& box = object->GetBoundingBox();
    if (object->GetCurrentFrame() && x >= box.left && x < box.right && y >= box.top && y < box.bottom)
        return true;
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (PictureAt(GVObject::GetChild(object, i), x, y)) return true;
    return false;
}

} // namespace

void GOpenGoalPanelCommand::Execute(GVControl*)
{
    // The toggling kind flips the shown state; the closing kind only closes an open panel.
    if (!mPanel) return;
    if (!mClose)
        mPanel->SetShown(!mPanel->IsShown());
    else if (mPanel->IsShown())
        mPanel->SetShown(false);
}

// ---- The reveal -----------------------------------------------------------------------------------------

KV_DEFINE_TYPE_INFO(GGoalTextEffect, GVertexAnimEffect, GIVEffect)

bool GGoalTextEffect::Init(GIVFactory& factory, GVObject& owner, const GIFileNode& node)
{
    GDefEffect::Init(factory, owner, node);
    mSpeed = node.GetInt("vel_x", kDefaultSpeed);
    if (mSpeed <= 0) mSpeed = kDefaultSpeed;
    return true;
}

std::unique_ptr<GIVEffect> GGoalTextEffect::Clone(GVObject& newOwner) const
{
    auto clone = std::make_unique<GGoalTextEffect>();
    CopyBaseTo(*clone, newOwner);
    clone->mSpeed = mSpeed;
    return clone;
}

bool GGoalTextEffect::Start()
{
    mSweeping = true;
    mFollowing = false;
    GVertexAnimData& mesh = GetMesh();
    if (!PrepareTextMesh(GetOwner(), mesh, mFrame)) return false;
    const int32_t left = int32_t(mFrame.left);
    const int32_t top = int32_t(mFrame.top);
    const int32_t bottom = int32_t(mFrame.bottom);
    // Column c holds vertices 2c (top) and 2c+1 (bottom): with left 100 and speed 12 the columns
    // sit at 100, 101, 102 and 112, the first two opaque and the last two at the trail alpha.
    const int32_t xs[] = {left, left + 1, left + 2, left + mSpeed};
    for (int column = 0; column < 4; ++column)
    {
        mesh.SetColour(TColor(1.0f, 1.0f, 1.0f, column < 2 ? 1.0f : kGoalTrailAlpha));
        mesh.AddVertex(xs[column], top);
        mesh.AddVertex(xs[column], bottom);
    }
    mesh.SetColour(TColor(1.0f, 1.0f, 1.0f, 1.0f));
    // Two triangles join each pair of neighbouring columns, giving an opaque quad, a one-pixel
    // blend and the trail.
    for (uint32_t i = 0; i < 3; ++i)
    {
        mesh.AddTriangle(2 * i + 1, 2 * i, 2 * i + 2);
        mesh.AddTriangle(2 * i + 1, 2 * i + 2, 2 * i + 3);
    }
    // The edge counts from 1, not from the left side: with a right side of 241 and speed 12 it
    // reaches 241 after 20 moves, that is 40 updates.
    mEdge = 1.0f;
    mSteps = 0;
    mesh.Translate(mFrame.offsetX, mFrame.offsetY);
    GDefEffect::Start();
    return true;
}

bool GGoalTextEffect::Stop()
{
    GDefEffect::Stop();
    GetMesh().Clear();
    mFollowing = false;
    return true;
}

bool GGoalTextEffect::Update(int32_t)
{
    if (!IsActive()) return true;
    std::vector<GVAnimVertex>& vertices = GetMesh().GetVertices();
    // The counter rises on every update, but the edge moves only on even counts.
    if (mSweeping && ++mSteps % 2 == 0)
    {
        mEdge += float(mSpeed);
        if (mEdge >= mFrame.right)
        {
            mSweeping = false;
            // Stop clears the mesh after the blink, so the owner's plain text is what remains.
            mEdge = mFrame.right + 1.0f;
            if (GGoalPanel* panel = GLogicalMediator::Instance().GetGoalPanel()) panel->BlinkFirstLine();
            Stop();
            return true;
        }
        const TTexturePtr& texture = GetMesh().GetTexture();
        // The texture coordinate shifts with the vertices, so the sampled text stays put on
        // screen; without a usable texture width it does not change.
        const float du =
            texture && texture->GetWidth() > 0 ? float(mSpeed) / float(texture->GetWidth()) : 0.0f;
        // Vertices 2 to 7 are columns 1 to 3. Column 0 stays at the left side, so the opaque quad
        // widens while the trail keeps its width.
        for (size_t i = 2; i < vertices.size() && i < 8; ++i)
        {
            vertices[i].vertex.x += float(mSpeed);
            vertices[i].baseX += float(mSpeed);
            vertices[i].vertex.u += du;
        }
    }
    if (mFollowing)
    {
        // The first two columns take the owner's world alpha and the trail takes 0.4 of it; with
        // no owner, full alpha is used.
        const float alpha = GetOwner() ? GetOwner()->GetWorld().alpha : 1.0f;
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i].vertex.colour =
                GoalWithAlpha(vertices[i].vertex.colour, i < 4 ? alpha : kGoalTrailAlpha * alpha);
    }
    return true;
}

// ---- The panel ------------------------------------------------------------------------------------------

GGoalPanel::GGoalPanel() = default;

GGoalPanel::~GGoalPanel()
{
    for (TEntry& entry : mEntries)
        if (entry.reveal) entry.reveal->Stop();
}

void GGoalPanel::Load(GVControlContainer& controls, GIVManager* manager)
{
    mRoot = GQWVFactory::Instance().Load(kGoalDescription, true);
    if (!mRoot)
    {
        LogLine(str("HUD: ") + kGoalDescription + " does not load; the goal panel is left out");
        return;
    }
    if (manager) GVObject::AttachToManager(mRoot.get(), manager);
    GVObject::SetPositionXY(mRoot.get(), 0.0f, 0.0f);
    GVObject::SetState(mRoot.get(), "normal", -1);
    // A missing line is logged and skipped, so there can be fewer than three entries, with the
    // later lines moving up.
    for (int i = 1; i <= 3; ++i)
    {
        const str name = FormatPattern("goal_text_%d", i);
        GVObject* line = GVObject::FindChild(mRoot.get(), name);
        if (!line)
        {
            LogLine(str("HUD: ") + kGoalDescription + " has no object \"" + name + "\"");
            continue;
        }
        TEntry entry;
        entry.line = line;
        entry.text = TypeCast<GVITextObject>(line);
        entry.reveal = TypeCast<GGoalTextEffect>(line->GetEffects().FindEffect("goal_text_eff"));
        mEntries.push_back(entry);
        mPositions.push_back(TVec2(line->GetLocal().delta_x, line->GetLocal().delta_y));
    }
    if (mPositions.size() == 3)
    {
        mPositions.push_back((mPositions[0] + mPositions[1]) * 0.5f);
        mPositions.push_back((mPositions[1] + mPositions[2]) * 0.5f);
    }
    if (GVObject* close = GVObject::FindChild(mRoot.get(), "btn_close"))
    {
        auto button = std::make_unique<GVButton>();
        button->Init(close, std::make_unique<GOpenGoalPanelCommand>(this, true), true);
        controls.AddControl(std::move(button));
    }
}

void GGoalPanel::SetGoalButton(GVButton* button, GIVEffect* newGoal)
{
    mGoalButton = button;
    mNewGoal = newGoal;
}

str GGoalPanel::FontColorText(const TColor& colour)
{
    str text;
    // Each component is scaled to 0..255, rounded, clamped and written as two upper-case hex
    // digits: (1, 0.5, 0, 1) gives FF8000FF, since 0.5 × 255 + 0.5 = 128 is 80.
    for (float component : {colour.r, colour.g, colour.b, colour.a})
        text += str::Format("%02X", unsigned(std::clamp(int(component * 255.0f + 0.5f), 0, 255)));
    return text;
}

str GGoalPanel::DisplayText(const str& key, size_t k)
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    GGameSession* session = mediator ? mediator->GetSession() : nullptr;
    const std::vector<TColor>* colours = session ? &session->GetGoalColorValues() : nullptr;
    // With no mediator, session or colours, the text is plain. A line past the end of the colour
    // list takes the first colour.
    if (!colours || colours->empty()) return HudText(key);
    const TColor& colour = k < colours->size() ? (*colours)[k] : colours->front();
    return FormatPattern("<font color='%s'>%s</font>", FontColorText(colour), HudText(key));
}

void GGoalPanel::SetLineText(TEntry& entry, const str& text)
{
    if (entry.reveal && entry.reveal->IsActive()) entry.reveal->Stop();
    if (entry.text) entry.text->SetText(text);
}

void GGoalPanel::FillLines(bool animate)
{
    mDirty = false;
    std::vector<str> display;
    for (const str& key : mTexts)
        if (!key.IsEmpty()) display.push_back(DisplayText(key, display.size()));
    const size_t n = display.size();
    // A missing line or place is skipped, as when fewer than three lines loaded and places 3 and 4
    // were never made.
    auto place = [&](size_t line, size_t position)
    {
        if (line < mEntries.size() && position < mPositions.size())
            GVObject::SetPositionXY(mEntries[line].line, mPositions[position].x, mPositions[position].y);
    };
    // One text takes the middle place, two take the midpoints and three take their own places.
    // With more than three, the lines stay where they are and texts past the entries are dropped.
    if (n == 1)
        place(0, 1);
    else if (n == 2)
    {
        place(0, 3);
        place(1, 4);
    }
    else if (n == 3)
        for (size_t i = 0; i < 3; ++i)
            place(i, i);
    for (size_t i = 0; i < mEntries.size(); ++i)
    {
        TEntry& entry = mEntries[i];
        if (i >= n)
        {
            SetLineText(entry, str());
            GVObject::SetVisible(entry.line, false);
            continue;
        }
        GVObject::SetVisible(entry.line, true);
        SetLineText(entry, display[i]);
        // The first line of a new goal is revealed; a line that cannot be keeps its plain text.
        if (animate && i == 0 && entry.reveal && entry.text) entry.reveal->Start();
    }
}

bool GGoalPanel::SetShown(bool shown)
{
    if (shown == mShown) return false;
    mShown = shown;
    if (shown)
    {
        if (mDirty) FillLines(false);
        GVObject::SetState(mRoot.get(), "show", -1);
    }
    else
    {
        // A sweep that is still running switches to following, so from then on its vertices take
        // the owner's world alpha.
        for (TEntry& entry : mEntries)
            if (entry.reveal && entry.reveal->IsActive()) entry.reveal->SetFollowing(true);
        GVObject::SetState(mRoot.get(), "hide", -1);
    }
    return true;
}

bool GGoalPanel::IsOver(TPoint point) const
{
    return mShown && mRoot && PictureAt(mRoot.get(), float(point.x), float(point.y));
}

void GGoalPanel::SetGoalTexts(const std::vector<str>& texts)
{
    if (mLoading) return;
    mTexts = texts;
    mDirty = true;
    FillLines(false);
    // Filling the lines at once settles the goal: the new-goal effect stops, and a button still in
    // its new_goal state returns to normal.
    if (mNewGoal && mNewGoal->IsActive()) mNewGoal->Stop();
    if (GVObject* button = mGoalButton ? mGoalButton->GetObject() : nullptr)
    {
        const GVStateData* state = button->GetStates().GetCurrentState();
        if (state && state->GetName() == "new_goal") GVObject::SetState(button, "normal", -1);
    }
}

void GGoalPanel::SetPendingTexts(const std::vector<str>& texts)
{
    if (mLoading) return;
    mTexts = texts;
    mDirty = true;
}

void GGoalPanel::Update(bool animate)
{
    if (mShown && mDirty) FillLines(animate);
    GIWorldLevel* level = CurrentWorldLevel();
    // The announcement needs the new-goal effect, a running level and no restore under way. It
    // restarts on every such Update whatever `animate` is; `animate` only decides whether the
    // first line sweeps.
    if (!mNewGoal || mLoading || !level || level->GetState() != GLevelStates::kRunning) return;
    if (mNewGoal->IsActive()) mNewGoal->Stop();
    mNewGoal->Start();
    if (mGoalButton) GVObject::SetState(mGoalButton->GetObject(), "new_goal", -1);
}

void GGoalPanel::ResetEntries()
{
    for (TEntry& entry : mEntries)
        GVObject::SetState(entry.line, "normal", 0);
}

void GGoalPanel::BlinkFirstLine()
{
    if (!mEntries.empty()) GVObject::SetState(mEntries.front().line, "blink", 0);
}

void GGoalPanel::SaveState(TiXmlElement* parent) const
{
    if (!parent) return;
    // Empty keys are written too, so the number and order of tasks come back unchanged; a null
    // parent writes nothing.
    TiXmlElement* panel = parent->InsertEndChild(TiXmlElement("goal_panel"))->ToElement();
    int k = 1;
    for (const str& key : mTexts)
    {
        TiXmlElement* task =
            panel->InsertEndChild(TiXmlElement(FormatPattern("task%d", k++).CStr()))->ToElement();
        WriteStrAttribute(task, "text", key);
    }
}

bool GGoalPanel::LoadState(const TiXmlElement* parent)
{
    mLoading = true;
    if (const TiXmlElement* panel = parent ? parent->FirstChildElement("goal_panel") : nullptr)
    {
        mTexts.clear();
        // Reads task1, task2 and onward up to the first missing number, so a gap ends the list.
        // Without the goal_panel element, the current texts stay.
        for (int k = 1;; ++k)
        {
            const TiXmlElement* task = panel->FirstChildElement(FormatPattern("task%d", k).CStr());
            if (!task) break;
            str text;
            ReadStrAttribute(task, "text", text);
            mTexts.push_back(text);
        }
        mDirty = true;
        // Because mLoading is still set, this Update only fills the lines when the panel is open
        // and skips the new-goal announcement.
        Update(false);
    }
    mLoading = false;
    return true;
}
