#pragma once

// The software rasteriser for small vector shapes: glyphs of the vector font and the rectangles of
// the text layout. A shape is a byte program of moves, lines, quadratic curves, colours and style
// groups; it is scan converted with 4 x 4 sub-samples per pixel into coverage spans, optionally
// with round-capped strokes along its outline. Spans are drawn as one-pixel-high coloured lines
// through the renderer, or blended into the pixels of a locked texture. Each distinct shape (its
// program bytes and every setting that changes its geometry) is rasterised once and replayed from
// a span cache afterwards; replayed to the screen or a render target, it is drawn where possible as
// textured quads of its spans rasterised into an atlas, which light the same pixels as the lines.
// A start-up calibration finds the sub-pixel offsets at which the device's line rasterisation
// lights exactly a span's pixels; its answer is kept for the device.
//
// Main thread only; not re-entrant.

#include "core/color.h"
#include "render/texture.h"
#include "render/vertex_array.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{

// Shape-program opcodes. Coordinates are signed 16-bit little-endian values in 1/128 of a shape
// unit. Any other opcode byte ends the program like kShapeEnd.
enum : uint8_t
{
    // New style group: the fills restart at 0 and later fills count from the colours defined so far.
    kShapeGroup = 1,
    // fill 0 / fill 1 = operand byte (non-zero values are offset by the group's first colour).
    kShapeFill0 = 2,
    kShapeFill1 = 3,
    // (x, y)
    kShapeMove = 4,
    // (x, y)
    kShapeLine = 5,
    // control (x, y), end (x, y)
    kShapeCurve = 6,
    // red, green, blue: defines the next colour index (1, 2, ...), opaque.
    kShapeColour = 7,
    kShapeEnd = 8,
};

class TQwMiniVecDraw
{
public:
    // Colour indexes: 0 transparent, 1 to 253 shape colours, 254 stroke 1, 255 stroke 0.
    static constexpr int32_t kStroke0Colour = 255;
    static constexpr int32_t kStroke1Colour = 254;
    static constexpr int32_t kBatchCapacity = 256;
    static constexpr int32_t kReducedBatchCapacity = 64;
    static constexpr int32_t kCacheBuckets = 2039;
    static constexpr int32_t kSpansPerBlock = 8192;
    // Above this many span blocks (2 MiB) the cache is emptied before the next miss is recorded.
    static constexpr int32_t kMaxSpanBlocks = 32;
    // Likewise for the program bytes the cache keys hold.
    static constexpr size_t kMaxKeyBytes = size_t(2) << 20;
    static constexpr int32_t kCalibrationWidth = 800;
    static constexpr int32_t kCalibrationHeight = 512;
    // The texture that holds rasterised glyphs for drawing them as quads.
    static constexpr int32_t kGlyphAtlasSize = 1024;

    // The single instance, created (and calibrated) on first use.
    static TQwMiniVecDraw* Instance();
    // The instance if it exists; never creates one.
    static TQwMiniVecDraw* InstanceIfAny();
    static void DestroyInstance();

    // Called when a batch into a texture ends, so that the window layer redraws; unset does nothing.
    static void SetRedrawRequest(std::function<void()> request);

    // Settings as at construction; `calibrate` runs CalibrateText at the end (Instance does).
    explicit TQwMiniVecDraw(bool calibrate = true);
    virtual ~TQwMiniVecDraw();
    TQwMiniVecDraw(const TQwMiniVecDraw&) = delete;
    TQwMiniVecDraw& operator=(const TQwMiniVecDraw&) = delete;

    // --- Settings, written directly by the callers before rendering -------------------------------
    // Sub-pixel units (quarter pixels) per shape unit.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Applied only while the sine is not 0.
    float rotationCos = 1.0f;
    float rotationSin = 0.0f;
    // Oblique style: x loses a third of y before scaling.
    bool slant = false;
    // Stroke 0 and stroke 1 radii in pixels; stroking stops at the first that is not positive.
    float strokeWidth[2] = {0.0f, 0.0f};
    // How spans go into a target texture: accumulate (it wins), replace, or blend over.
    bool replaceMode = false;
    bool accumulateMode = false;
    // Glyphs drawn to the screen or a render target go as quads of glyph images wherever that lights
    // the same pixels as their span lines (see CanDrawGlyphQuads); off, always as lines.
    bool glyphQuads = true;

    // --- Drawing ----------------------------------------------------------------------------------
    // Builds both ramps of a colour index (0 to 255) from the colour with its alpha times the scale.
    void MakeAlphaRamp(int32_t index, const TColor* colour, float alphaScale);
    // Starts a batch at (x, y) pixels. With a target, spans go into its locked pixels until the
    // target changes or FinishBatch; false only when a given target cannot be locked.
    bool BeginBatch(float x, float y, TTexturePtr target);
    // The same; the flag is not needed, the target decides.
    bool BeginBatch(float x, float y, bool renderTarget, TTexturePtr target);
    // Renders or replays a shape at (x, y) quarter pixels from the batch origin. The program runs
    // up to its end opcode; with a size, bytes past it read as the end.
    void RenderGlyph(const uint8_t* program, int32_t x, int32_t y);
    void RenderGlyph(const uint8_t* program, size_t size, int32_t x, int32_t y);
    // Draws what is pending and lets the target go.
    void FinishBatch();
    // Finds the span offsets by drawing test spans into a render target and reading it back. Of
    // the offsets that light exactly the spans' pixels, the brightest win, and among those the
    // ones farthest from offsets that fail, where the device's result depends on the position.
    void CalibrateText();

    // Offsets added to span vertices: x start = a / 4 - 1, x end = b / 4 - 1, y = c / 4.
    void SetSpanOffsets(int32_t a, int32_t b, int32_t c);
    float GetXStartOffset() const { return mXStartOffset; }
    float GetXEndOffset() const { return mXEndOffset; }
    float GetYOffset() const { return mYOffset; }
    int32_t GetBatchCapacity() const { return mCapacity; }
    bool IsCalibrationDrawing() const { return mCalibrationDrawing; }

    // The packed colour a span of the slot and coverage level (covered sub-samples - 1) takes, and
    // the slot of a colour index.
    TColor32 GetCoverageColour(int32_t slot, int32_t level) const;
    static int32_t SlotOf(int32_t index);

    struct TCacheStats
    {
        uint64_t hits = 0;
        uint64_t misses = 0;
        // Times the whole cache was emptied because it grew too large.
        uint64_t drops = 0;
        size_t keys = 0;
        int32_t spanBlocks = 0;
        // Glyph images put into the atlas, and times the atlas was emptied because it was full.
        uint64_t glyphImages = 0;
        uint64_t atlasResets = 0;
    };
    TCacheStats GetCacheStats() const;

    // Bytes of a program up to and including its end opcode (or the byte that acts as one), never
    // more than `limit`.
    static size_t ProgramLength(const uint8_t* program, size_t limit);

private:
    struct TEdge
    {
        float topX, topY, bottomX, bottomY;
        float x, step;
        int32_t nextInRow;
        uint8_t colour;
        uint8_t group;
        bool upward;
    };

    struct TSpanRecord
    {
        int16_t start;
        int16_t end;
        int16_t row;
        uint8_t level;
        uint8_t slot;
    };
    static_assert(sizeof(TSpanRecord) == 8);
    using TSpanBlock = std::array<TSpanRecord, kSpansPerBlock>;

    // A glyph's spans of one coverage slot drawn with one alpha, as a rectangle of the atlas.
    struct TGlyphImage
    {
        uint32_t generation;
        uint8_t slot;
        uint8_t alpha;
        // Atlas texel of the box's top left corner.
        uint16_t u, v;
    };

    // Everything but the program bytes that changes a shape's spans; compared byte for byte.
    struct TGlyphParams
    {
        float scaleX, scaleY;
        float stroke0, stroke1;
        float cos, sin;
        uint8_t subX, subY, slant, unused;
    };
    static_assert(sizeof(TGlyphParams) == 28);

    struct TGlyphKey
    {
        TGlyphParams params;
        uint64_t hash;
        std::vector<uint8_t> program;
        // The length of each instruction before the end opcode at the program's last byte; empty,
        // with `ended` false, when the bytes stop short of an end opcode (a sized program cut off).
        std::vector<uint8_t> steps;
        bool ended = false;
        int32_t block;
        int32_t index;
        TGlyphKey* next;
        // Per coverage slot, the box of its spans relative to the glyph (left, top, right, bottom,
        // exclusive), found when the glyph is first drawn as quads; a bit per slot that has spans.
        bool boxed = false;
        uint8_t slots = 0;
        std::array<std::array<int16_t, 4>, 4> box{};
        std::vector<TGlyphImage> images;
    };

    // The key last found for a program address and parameters.
    struct TRecentKey
    {
        const uint8_t* program = nullptr;
        TGlyphParams params{};
        TGlyphKey* key = nullptr;
    };

    static constexpr int32_t kCoverageCells = 3200;

    // Shape interpretation and scan conversion.
    void RunProgram(const uint8_t* program, size_t size);
    void RestartProgram();
    void AddLine(float x0, float y0, float x1, float y1);
    void AddEdge(float x0, float y0, float x1, float y1, int32_t fill0, int32_t fill1, int32_t group);
    void AddStroke(float x0, float y0, float x1, float y1, int32_t stroke);
    void ScanConvert();
    void AccumulateSpan(int32_t x0, int32_t x1);
    void EmitSpans();
    void MakeRamps(int32_t index, TColor32 packed, float alphaScale);

    // Output.
    // Whether replayed glyphs go to the screen as quads of glyph images: into the screen or a render
    // target, through the default effect, with a blend that leaves a pixel under a transparent texel
    // as it is.
    bool CanDrawGlyphQuads();
    // Queues the quads of a cached glyph; false when it must be replayed as lines.
    bool QueueGlyphQuads(TGlyphKey& key);
    void BoxGlyph(TGlyphKey& key);
    // The glyph's image of a slot in the atlas, rasterised there when missing; null when it does not fit.
    const TGlyphImage* FindGlyphImage(TGlyphKey& key, int32_t slot);
    bool MakeGlyphAtlas();
    void ResetGlyphAtlas();
    void UploadGlyphAtlas();
    void FlushQuads();
    void PushSpan(float x0, float x1, float y, TColor32 colour);
    // Whether an unsized program holds the key's bytes; it then ends where the key's does.
    static bool SameProgram(const TGlyphKey& key, const uint8_t* program);
    // A hit: the key's glyph as quads, or its spans replayed.
    void DrawCachedGlyph(TGlyphKey& key);
    // Calls visit with each span record of a glyph, from its first until its end record.
    template <typename TVisit> void ForEachSpan(int32_t block, int32_t index, TVisit visit) const;
    void ReplayCachedGlyph(int32_t block, int32_t index);
    void RecordSpan(int32_t start, int32_t end, int32_t row, int32_t level, int32_t slot);
    void NewSpanBlock();
    void DropCache();
    void FlushVertices();
    void CompositeSpans();
    bool LockTarget(int32_t mode);
    void UnlockTarget();
    TColor32 ReadPixel(int32_t x, int32_t y) const;
    void DrawSpan(int32_t x0, int32_t x1, int32_t y);

    // Calibration: one pass; true when it succeeded. `failures` counts tests that lit nothing.
    bool CalibrationPass(const TTexturePtr& texture, int32_t& failures);
    // The offsets and batch capacity a calibration kept for the device, if any; keeps them.
    bool LoadCalibration(const std::string& device);
    void SaveCalibration(const std::string& device);

    // Colours.
    std::array<std::array<TColor32, 4>, 256> mEdgeRamp{};
    std::array<std::array<TColor32, 32>, 4> mCoverageRamp{};
    // The scaled alpha each slot's ramp was built with.
    std::array<uint8_t, 4> mSlotAlpha{};
    uint8_t mColourMarker = 0;
    uint8_t mCurrentSlot = 2;

    // Vertex batch.
    std::array<TScreenVertex, kBatchCapacity> mVertices{};
    TVertexArray mVertexArray;
    int32_t mVertexCount = 0;
    int32_t mCapacity = kBatchCapacity;
    float mXStartOffset = 0.25f;
    float mXEndOffset = 0.25f;
    float mYOffset = 0.25f;

    // Batch position.
    int32_t mBatchX = 0;
    int32_t mBatchY = 0;
    int32_t mSubX = 0;
    int32_t mSubY = 0;
    // The glyph being rendered: whole-pixel x, sub-pixel x, y in quarter pixels.
    int32_t mGlyphX = 0;
    int32_t mGlyphSubX = 0;
    int32_t mGlyphY = 0;

    // Program state.
    bool mRestart = false;
    int32_t mColourCount = 0;
    int32_t mGroup = 2;
    int32_t mStyleBase = 0;
    int32_t mFill0 = 0;
    int32_t mFill1 = 0;
    float mPointX = 0.0f;
    float mPointY = 0.0f;
    float mStrokeX[14] = {};
    float mStrokeY[14] = {};

    // Edge pool and scan state.
    std::vector<TEdge> mEdges;
    int32_t mEdgeCount = 0;
    std::vector<int32_t> mRowHeads;
    int32_t mRowsNeeded = 0;
    int32_t mRowOffset = 0;
    int32_t mLowestRow = 99999;
    int32_t mHighestRow = -99999;
    // Edges crossing the current sub-scanline, in x order.
    std::vector<int32_t> mActive;

    // Coverage rows (a guard cell after each) and the row being collected.
    std::array<std::array<uint8_t, kCoverageCells + 1>, 4> mCoverage{};
    int32_t mLowCell = kCoverageCells - 1;
    int32_t mHighCell = 0;
    int32_t mPixelRow = 0;
    std::array<bool, 4> mSlotUsed{};

    // Glyph cache.
    std::vector<TGlyphKey*> mBuckets;
    std::vector<std::unique_ptr<TGlyphKey>> mKeys;
    std::array<TRecentKey, 1024> mRecent{};
    size_t mKeyBytes = 0;
    std::vector<std::unique_ptr<TSpanBlock>> mBlocks;
    int32_t mCurrentBlock = 0;
    int32_t mNextFree = 0;
    bool mRecording = false;
    int32_t mRecordRowBase = 0;
    uint64_t mHits = 0;
    uint64_t mMisses = 0;
    uint64_t mDrops = 0;

    // Glyph images and the quads drawn from them.
    bool mQuadMode = false;
    // False while a miss is rasterised only into the cache, to be drawn as quads afterwards.
    bool mEmitLines = true;
    std::vector<TScreenVertex> mQuads;
    std::vector<uint16_t> mQuadIndices;
    TTexturePtr mAtlas;
    bool mAtlasFailed = false;
    // CPU copy of the atlas (0x00FFFFFF where nothing is) and the rows changed since the last upload.
    std::vector<uint32_t> mAtlasPixels;
    int32_t mAtlasDirtyTop = kGlyphAtlasSize;
    int32_t mAtlasDirtyBottom = 0;
    uint32_t mAtlasGeneration = 1;
    // Shelf packing: the current shelf's top, height and next free column.
    int32_t mShelfTop = 0;
    int32_t mShelfHeight = 0;
    int32_t mShelfX = 0;
    uint64_t mGlyphImages = 0;
    uint64_t mAtlasResets = 0;

    // Target texture and its locked pixels.
    TTexturePtr mTarget;
    uint8_t* mPixels = nullptr;
    int32_t mPitchBytes = 0;
    int32_t mTargetWidth = 0;
    int32_t mTargetHeight = 0;
    bool mCalibrationDrawing = false;
    // A calibration pass is drawing its test spans.
    bool mCalibrating = false;
};

} // namespace KV50
