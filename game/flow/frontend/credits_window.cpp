/*
 * Runs the scrolling credits. ReadCredits takes the settings and entries from XML, and
 * PostChildrenInit gathers the numbered text objects into a pool and starts as many entries as the
 * pool allows. Each timer tick moves every shown entry up by the speed. When the top entry's
 * bottom goes above 0 it is hidden, its text object goes back to the pool, and the next entry is
 * placed below the last one. Once no entry can start, hideTime counts down and the window script's
 * HideWindow is called once.
 */
#include "game/flow/frontend/credits_window.h"

#include "core/class_kind.h"
#include "core/log.h"
#include "core/xml_document.h"
#include "game/flow/lua_calls.h"
#include "game/visual/frame_list.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_object.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <tinyxml.h>

#include <cmath>

using KV50::str;

namespace
{

// The frame the object shows: its current one, else its first.
const GVFrame* ShownFrame(const GVObject& object)
{
    const GVFrame* frame = object.GetCurrentFrame();
    return frame ? frame : object.GetFrames().Get(0);
}

} // namespace

bool ReadCredits(const TiXmlDocument& document, GCreditsSettings& settings)
{
    const TiXmlElement* root = document.RootElement();
    if (!root) return false;
    int value = 0;
    double real = 0.0;
    // Each attribute is optional: a missing or non-numeric one leaves the setting as it was.
    if (root->QueryIntAttribute("lineSpacing", &value) == TIXML_SUCCESS) settings.lineSpacing = value;
    if (root->QueryIntAttribute("startPosY", &value) == TIXML_SUCCESS) settings.startPosY = value;
    // A speed that is no finite number would move every entry to nowhere.
    if (root->QueryDoubleAttribute("speed", &real) == TIXML_SUCCESS && std::isfinite(float(real)))
        settings.speed = float(real);
    if (root->QueryIntAttribute("hideTime", &value) == TIXML_SUCCESS) settings.hideTime = value;
    for (const TiXmlElement* chunk = root->FirstChildElement("chunk"); chunk;
         chunk = chunk->NextSiblingElement("chunk"))
    {
        GCreditsChunk entry;
        const char* image = chunk->Attribute("image");
        // A present, non-empty image attribute wins; otherwise the entry keeps the kind it was
        // built with and takes the text, and a chunk with neither attribute is still added.
        if (image && *image)
        {
            entry.kind = GCreditsChunk::kImage;
            entry.image = image;
        }
        else if (const char* text = chunk->Attribute("text"))
            entry.text = text;
        // Entries roll in the order their chunk elements appear.
        settings.chunks.push_back(std::move(entry));
    }
    return true;
}

KV_DEFINE_CLASS_ID(GCredits)
KV_DEFINE_KIND_OF(GCredits, GQWVInterfaceLayer)

KV50::TWindow* GCredits::Create()
{
    return new GCredits();
}

const char* GCredits::GetClassName() const
{
    return "GCredits";
}

void GCredits::PostChildrenInit(const KV50::TWindowStyle& style)
{
    GQWVInterfaceLayer::PostChildrenInit(style);
    KV50::TXmlDocument document;
    // A missing file and a file without a root element are handled alike: default settings with
    // hideTime 0 and the roll marked finished, so the countdown starts from 0.
    if (!document.LoadFile(str(kFile)) || !ReadCredits(document, mSettings))
    {
        KV50::LogLine(str::Format("Credits: \"%s\" cannot be read (%s): the credits close", kFile,
                                  document.ErrorDesc() ? document.ErrorDesc() : "no root element"));
        mSettings = GCreditsSettings();
        mSettings.hideTime = 0;
        mFinished = true;
    }
    mContent = FindLayerObject("credits_content");
    // Text objects are found in numbered order from text_1 and the search stops at the first
    // number missing, so with text_1, text_2 and text_4 the pool holds two.
    for (int i = 1; mContent; ++i)
    {
        GVObject* text = GVObject::FindChild(mContent, str::Format("text_%i", i));
        if (!text) break;
        GVObject::SetVisible(text, false);
        mPool.push_back(text);
    }
    // Up to the smaller of pool size and entry count start at once; 3 text objects and 10 entries
    // start 3, and image entries count here even though they take nothing from the pool.
    const size_t count = std::min(mPool.size(), mSettings.chunks.size());
    for (size_t i = 0; i < count; ++i)
        if (!StartNextChunk()) break;
    // A list with nothing to show ends at once.
    if (mShown.empty()) mFinished = true;
}

bool GCredits::StartNextChunk()
{
    // An entry that gets no object is left out: it would hold the roll up for good.
    while (mNextChunk < mSettings.chunks.size())
    {
        // mNextChunk only moves forward, so an entry that was skipped is never tried again.
        mShown.push_back(mSettings.chunks[mNextChunk++]);
        if (ShowChunk()) return true;
        KV50::LogLine(
            mShown.back().kind == GCreditsChunk::kImage
                ? str::Format("Credits: no object \"%s\": the entry is left out", mShown.back().image.CStr())
                : str("Credits: no free text object: the entry is left out"));
        // The failed entry leaves the shown list before the next one is tried.
        mShown.pop_back();
    }
    return false;
}

bool GCredits::ShowChunk()
{
    GCreditsChunk& chunk = mShown.back();
    if (chunk.kind == GCreditsChunk::kImage)
        chunk.object = mContent ? GVObject::FindChild(mContent, chunk.image) : nullptr;
    else if (!mPool.empty())
    {
        chunk.object = mPool.front();
        mPool.pop_front();
        // The text is set only when the pooled object is a text object; an object of another kind
        // is still shown, with its content unchanged.
        if (auto* text = TypeCast<GVITextObject>(chunk.object)) text->SetText(chunk.text);
    }
    if (!chunk.object) return false;
    PlaceChunk();
    GVObject::SetVisible(chunk.object, true);
    return true;
}

void GCredits::PlaceChunk()
{
    GCreditsChunk& chunk = mShown.back();
    const float x = float(GetWidth()) * 0.5f;
    float y = float(mSettings.startPosY);
    // The first shown entry starts at startPosY; each later one goes lineSpacing below the
    // previous entry's bottom, plus its own frame's cy. Previous bottom 300, lineSpacing 10 and cy
    // 20 give y 330.
    if (mShown.size() > 1)
    {
        const GVFrame* frame = ShownFrame(*chunk.object);
        const float cy = frame ? float(frame->cy) : 0.0f;
        y = float(mSettings.lineSpacing) + ChunkBottom(mShown[mShown.size() - 2]) + cy;
    }
    GVObject::SetPositionXY(chunk.object, x, y);
}

float GCredits::ChunkBottom(const GCreditsChunk& chunk)
{
    if (!chunk.object) return 0.0f;
    const float y = chunk.object->GetLocal().delta_y;
    const GVFrame* frame = ShownFrame(*chunk.object);
    // An image's bottom is y + height − cy, so y 100, height 50 and cy 20 give 130; a rendered
    // text's bottom is y + height, with no cy taken off.
    if (chunk.kind == GCreditsChunk::kImage) return frame ? y + float(frame->Height()) - float(frame->cy) : y;
    if (frame) return y + float(frame->Height());
    // A text not rendered (yet) is as high as its box.
    const auto* text = TypeCast<const GVITextObject>(chunk.object);
    return text ? y + float(text->GetTextRect().bottom - text->GetTextRect().top) : y;
}

void GCredits::Finish()
{
    // Keeps HideWindow from being called twice.
    if (mHidden) return;
    mHidden = true;
    KV50::TWindowManager* manager = KV50::TWindowManager::GetInstance();
    CallLuaFunction(manager ? manager->GetWindowScript() : nullptr, "HideWindow");
}

bool GCredits::OnTimer()
{
    const bool keep = GQWVInterfaceLayer::OnTimer();
    if (mFinished)
    {
        mSettings.hideTime -= kHideStep;
        if (mSettings.hideTime < 0)
        {
            mFinished = false;
            Finish();
            return keep;
        }
    }
    if (mShown.empty()) return keep;
    // Every shown entry moves up by speed on each timer tick.
    for (GCreditsChunk& chunk : mShown)
        GVObject::SetPositionXY(chunk.object, chunk.object->GetLocal().delta_x,
                                chunk.object->GetLocal().delta_y - mSettings.speed);
    GCreditsChunk& top = mShown.front();
    // Only the front entry is tested, so entries leave in order, at most one per tick.
    if (ChunkBottom(top) >= 0.0f) return keep;
    GVObject::SetVisible(top.object, false);
    // Only text objects go back to the pool; image objects are just hidden.
    if (top.kind == GCreditsChunk::kText) mPool.push_back(top.object);
    mShown.pop_front();
    // When nothing more can start, the roll is marked finished unless HideWindow was already
    // called, and the countdown runs while the remaining entries keep scrolling.
    if (!StartNextChunk() && !mHidden) mFinished = true;
    return keep;
}
