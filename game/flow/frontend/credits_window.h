#pragma once

// The credits roll (window type "CreditsWindow"): an interface layer whose object "credits_content"
// holds a pool of text objects "text_1", "text_2", ... and the pictures the credits show. The entries
// and the scrolling come from "credits/credits.xml": the root's "lineSpacing", "startPosY", "speed"
// (pixels a tick) and "hideTime" (ms), then one "chunk" per entry with an "image" (an object of
// "credits_content") or a "text" (shown as written). As many entries as the pool holds start stacked
// from startPosY; each that leaves the top frees its place for the next. Once the list is exhausted the
// window script's "HideWindow" is called after hideTime, once. An entry that gets no object is left out;
// a file that cannot be read is logged and the credits close. Main thread only.

#include "core/str.h"
#include "game/visual/interface_layer.h"

#include <cstdint>
#include <deque>
#include <vector>

class TiXmlDocument;
class GVObject;

struct GCreditsChunk
{
    enum TKind : int32_t
    {
        kText = 0,
        kImage = 1,
    };
    int32_t kind = kText;
    KV50::str text;
    KV50::str image;
    GVObject* object = nullptr;
};

struct GCreditsSettings
{
    int32_t lineSpacing = 0;
    int32_t startPosY = 200;
    float speed = 1.0f;
    int32_t hideTime = 2000;
    std::vector<GCreditsChunk> chunks;
};

// The settings and entries a credits document gives; false (and the defaults) without a root element.
bool ReadCredits(const TiXmlDocument& document, GCreditsSettings& settings);

class GCredits : public GQWVInterfaceLayer
{
public:
    static constexpr const char* kFile = "credits/credits.xml";
    static constexpr int32_t kHideStep = 16;

    static KV50::TClassToken ClassId();
    static KV50::TWindow* Create();
    const char* GetClassName() const override;
    bool IsKindOf(KV50::TClassToken token) const override;

    void PostChildrenInit(const KV50::TWindowStyle& style) override;
    bool OnTimer() override;

    const GCreditsSettings& GetSettings() const { return mSettings; }
    const std::deque<GCreditsChunk>& GetShown() const { return mShown; }
    size_t GetPoolSize() const { return mPool.size(); }
    bool IsFinished() const { return mFinished; }
    bool IsHidden() const { return mHidden; }

    // The bottom edge of an entry's object, in the content's coordinates.
    static float ChunkBottom(const GCreditsChunk& chunk);

private:
    bool StartNextChunk();
    // Gives the newest shown entry its object and its place; false when it has none.
    bool ShowChunk();
    void PlaceChunk();
    void Finish();

    GCreditsSettings mSettings;
    GVObject* mContent = nullptr;
    std::deque<GCreditsChunk> mShown;
    size_t mNextChunk = 0;
    std::deque<GVObject*> mPool;
    bool mFinished = false;
    bool mHidden = false;
};
