/*
 * Turns small byte-coded shape programs into anti-aliased horizontal spans at quarter-pixel
 * precision. The spans are drawn as screen lines, as textured quads from a glyph atlas, or blended
 * into a locked texture. RenderGlyph looks the program and its parameters up in a span cache. On a
 * miss, RunProgram feeds line, curve and stroke edges to AddEdge, ScanConvert walks them one
 * sub-scanline at a time, and AccumulateSpan and EmitSpans turn each four sub-scanlines into one
 * pixel row of coverage runs, which are recorded for replay. BeginBatch and FinishBatch bracket
 * drawing and choose the target. CalibrateText finds, per device, the span offsets that line
 * drawing needs.
 */
#include "render/vector_draw.h"

#include "core/file.h"
#include "core/log.h"
#include "core/rect.h"
#include "core/settings.h"
#include "core/str.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "render/root_window_link.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace KV50
{

namespace
{

// The shared instance made by Instance and freed by DestroyInstance. InstanceIfAny never creates
// it.
std::unique_ptr<TQwMiniVecDraw> gInstance;
// Called by FinishBatch once a locked target's pixels were written, so the change can be shown.
std::function<void()> gRedrawRequest;

// Sub-scanlines of the row table per scale unit. Four sub-scanlines make a pixel, so one unit
// spans 256 pixels.
constexpr int32_t kRowsPerScaleUnit = 1024;
// The start-row table never grows past this many scale units, 2048 pixels above and below the
// glyph's origin: the coverage rows reach only 1600 pixels to either side, and no screen is
// taller. Larger shapes are cut off there instead of costing time and memory without showing more.
constexpr int32_t kMaxRowUnits = 16;
// Starting sizes of the row table (four scale units) and the edge pool. Both grow by doubling as
// shapes need more.
constexpr int32_t kInitialRowTable = 4096;
constexpr int32_t kInitialEdgePool = 512;
// Positions are kept inside this range so that no later sum can overflow.
constexpr int64_t kPositionLimit = int64_t(1) << 28;
// Sub-pixel span ends beyond this are far outside any coverage row.
constexpr int32_t kSpanLimit = 1 << 24;
// Quarter-pixel and pixel offsets that move span x positions into the coverage row. The 6400
// quarters are the 1600 pixels, so x = -1600 pixels lands in cell 0.
constexpr int32_t kCellBias = 6400;
constexpr int32_t kPixelBias = 1600;
// Atlas texels where no glyph covers anything: white, so that the vertex colour alone gives a
// quad's colour, and transparent.
constexpr uint32_t kAtlasClear = 0x00FFFFFFu;
// Quad vertices queued before they go to the renderer, four a quad.
constexpr size_t kQuadVertices = 4096;

int64_t ClampPosition(int64_t value)
{
    return std::clamp(value, -kPositionLimit, kPositionLimit);
}

// Operand bytes plus the opcode; 0 for a byte that is no opcode.
size_t OpcodeLength(uint8_t opcode)
{
    // Group and end have no operand, and fills have one index byte. Move and line have two 16-bit
    // coordinates, and a curve has two points, control then end. Colour has three bytes, read as
    // red, green and blue.
    switch (opcode)
    {
    case kShapeGroup:
    case kShapeEnd:
        return 1;
    case kShapeFill0:
    case kShapeFill1:
        return 2;
    case kShapeMove:
    case kShapeLine:
        return 5;
    case kShapeCurve:
        return 9;
    case kShapeColour:
        return 4;
    default:
        return 0;
    }
}

// A coordinate operand in shape units.
float ReadCoordinate(const uint8_t* bytes)
{
    // A little-endian signed 16-bit value in 128ths. Bytes 0x80, 0x00 give 1.0, and bytes 0x00,
    // 0xFF give -2.0.
    return float(int16_t(uint16_t(bytes[0] | bytes[1] << 8))) / 128.0f;
}

uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        // Each byte is xored in and the hash is multiplied. Callers chain calls by passing the
        // previous result as the seed, as RenderGlyph does for program bytes and then params.
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    }
    return hash;
}

// Half circles of unit points around the two ends of a stroke: the first half around the start
// from (0, 1) through (-1, 0) to (0, -1), the second around the end from (0, -1) through (1, 0)
// back to (0, 1).
struct TCapPoint
{
    float a, b;
};
constexpr float kS45 = 0.70710678f;
constexpr float kC30 = 0.8660254f;
// Half of each table's points circle the start and half the end. AddStroke takes the longer tables
// for wider strokes, so the round caps keep their shape.
constexpr TCapPoint kCap6[6] = {{0, 1}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}, {0, 1}};
constexpr TCapPoint kCap10[10] = {{0, 1},  {-kS45, kS45}, {-1, 0}, {-kS45, -kS45}, {0, -1},
                                  {0, -1}, {kS45, -kS45}, {1, 0},  {kS45, kS45},   {0, 1}};
constexpr TCapPoint kCap14[14] = {{0, 1},         {-0.5f, kC30}, {-kC30, 0.5f}, {-1, 0},       {-kC30, -0.5f},
                                  {-0.5f, -kC30}, {0, -1},       {0, -1},       {0.5f, -kC30}, {kC30, -0.5f},
                                  {1, 0},         {kC30, 0.5f},  {0.5f, kC30},  {0, 1}};

// Where the offsets a calibration found are kept for the next start, with the device that drew
// them: the first line names the device, the second holds a, b, c and the batch capacity.
constexpr const char* kCalibrationFile = "user:textcalibration.txt";

// The adapter description of the renderer's device, empty without a renderer or device. An empty
// description turns off the saved calibration.
std::string DeviceDescription()
{
    TRenderer* renderer = TRenderer::InstanceIfAny();
    TDevice* device = renderer != nullptr ? renderer->GetImpl()->GetDevice() : nullptr;
    return device != nullptr ? device->GetAdapterDescription() : std::string();
}

// Calibration tests form a grid of offsets: x start (4 steps), x end (8 steps) and y (4 steps),
// test t being (t >> 3) & 3, t & 7 and t / 32.
constexpr int32_t kCalibrationTests = 128;

// Manhattan distance on the 4 x 8 x 4 grid. Tests 0 and 41 differ by 1 in x start, 1 in x end and
// 1 in y, so their distance is 3.
int32_t CalibrationGridDistance(int32_t t, int32_t u)
{
    return std::abs(((t >> 3) & 3) - ((u >> 3) & 3)) + std::abs((t & 7) - (u & 7)) +
           std::abs((t >> 5) - (u >> 5));
}

// Steps from test t to the nearest test that did not succeed; offsets just off the grid count as
// failing, since no test vouches for them.
int32_t CalibrationMargin(const std::array<uint64_t, kCalibrationTests>& sums, int32_t t)
{
    const int32_t a = (t >> 3) & 3;
    const int32_t b = t & 7;
    const int32_t c = t >> 5;
    // Starts at the distance to just past the grid edge. Test (0, 0, 0) starts at 1, and a test at
    // (1, 3, 1) starts at 2.
    int32_t margin = std::min({a + 1, 4 - a, b + 1, 8 - b, c + 1, 4 - c});
    for (int32_t u = 0; u < kCalibrationTests; ++u)
    {
        if (sums[size_t(u)] == 0)
        {
            margin = std::min(margin, CalibrationGridDistance(t, u));
        }
    }
    return margin;
}

// The winning test among the successes (a sum of their two lit pixels, 0 for the others), or -1.
// The greatest sum wins. Among equal sums the test farthest from a failing one wins, then the
// first: where the line rule changes between two neighbouring offsets, the device decides by float
// rounding that differs across the screen, so an offset next to such a change that happened to
// pass at its test's position can fail elsewhere.
int32_t PickCalibrationWinner(const std::array<uint64_t, kCalibrationTests>& sums)
{
    int32_t winner = -1;
    int32_t winnerMargin = 0;
    for (int32_t t = 0; t < kCalibrationTests; ++t)
    {
        const uint64_t sum = sums[size_t(t)];
        // Failures and tests below the best sum so far cannot win, which also spares their margin
        // computation.
        if (sum == 0 || (winner >= 0 && sum < sums[size_t(winner)]))
        {
            continue;
        }
        const int32_t margin = CalibrationMargin(sums, t);
        // Here the sum is at least the winner's. A greater sum replaces the winner outright, an
        // equal sum only with a strictly greater margin, so the earliest test keeps a full tie.
        if (winner < 0 || sum > sums[size_t(winner)] || margin > winnerMargin)
        {
            winner = t;
            winnerMargin = margin;
        }
    }
    return winner;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The instance.

TQwMiniVecDraw* TQwMiniVecDraw::Instance()
{
    // Created on first use, and with calibration, so the first call may draw and read back test
    // spans.
    if (!gInstance)
    {
        gInstance = std::make_unique<TQwMiniVecDraw>(true);
    }
    return gInstance.get();
}

TQwMiniVecDraw* TQwMiniVecDraw::InstanceIfAny()
{
    return gInstance.get();
}

void TQwMiniVecDraw::DestroyInstance()
{
    gInstance.reset();
}

void TQwMiniVecDraw::SetRedrawRequest(std::function<void()> request)
{
    gRedrawRequest = std::move(request);
}

TQwMiniVecDraw::TQwMiniVecDraw(bool calibrate)
{
    // Every vertex gets the same depth and w here. Spans later set only position and colour, so
    // these values stay.
    for (TScreenVertex& vertex : mVertices)
    {
        vertex = TScreenVertex{0.0f, 0.0f, 0.1f, 0.5f, TColor32(), 0.0f, 0.0f};
    }
    mVertexArray.InitFormat3(mVertices.data(), 0);
    mEdges.resize(kInitialEdgePool);
    mRowHeads.assign(kInitialRowTable, -1);
    mBuckets.assign(kCacheBuckets, nullptr);
    mBlocks.push_back(std::make_unique<TSpanBlock>());
    if (calibrate)
    {
        CalibrateText();
    }
}

TQwMiniVecDraw::~TQwMiniVecDraw()
{
    // A target still locked at destruction is unlocked before its handle goes.
    UnlockTarget();
    mTarget.reset();
}

int32_t TQwMiniVecDraw::SlotOf(int32_t index)
{
    // Four coverage slots: stroke 0, stroke 1, colour index 1, and one slot shared by every other
    // index, 0 included. Coverage rows, ramps and slot alphas are kept per slot, so spans of
    // colour 2 and colour 5 both use slot 2's ramp.
    switch (index)
    {
    case kStroke0Colour:
        return 0;
    case kStroke1Colour:
        return 1;
    case 1:
        return 3;
    default:
        return 2;
    }
}

TColor32 TQwMiniVecDraw::GetCoverageColour(int32_t slot, int32_t level) const
{
    // Only slots 0 to 3 and levels 0 to 31; anything else gives a default colour.
    if (slot < 0 || slot > 3 || level < 0 || level > 31)
    {
        return TColor32();
    }
    return mCoverageRamp[size_t(slot)][size_t(level)];
}

TQwMiniVecDraw::TCacheStats TQwMiniVecDraw::GetCacheStats() const
{
    TCacheStats stats;
    stats.hits = mHits;
    stats.misses = mMisses;
    stats.drops = mDrops;
    stats.keys = mKeys.size();
    stats.spanBlocks = int32_t(mBlocks.size());
    stats.glyphImages = mGlyphImages;
    stats.atlasResets = mAtlasResets;
    return stats;
}

size_t TQwMiniVecDraw::ProgramLength(const uint8_t* program, size_t limit)
{
    if (program == nullptr)
    {
        return 0;
    }
    // Walks instruction by instruction. The result counts the end opcode, or the first byte that
    // is no opcode. An instruction running past the limit makes the result the limit itself. With
    // limit SIZE_MAX, only such a byte stops the walk.
    size_t pc = 0;
    while (pc < limit)
    {
        uint8_t opcode = program[pc];
        size_t length = OpcodeLength(opcode);
        if (length == 0 || opcode == kShapeEnd)
        {
            return pc + 1;
        }
        if (length > limit - pc)
        {
            return limit;
        }
        pc += length;
    }
    return limit;
}

// ---------------------------------------------------------------------------------------------
// Colours.

void TQwMiniVecDraw::MakeAlphaRamp(int32_t index, const TColor* colour, float alphaScale)
{
    // Index 0 to 255 only, the range MakeRamps indexes the edge ramps with.
    if (colour == nullptr || index < 0 || index > 255)
    {
        LogLine(str::Format("TQwMiniVecDraw::MakeAlphaRamp: no colour for index %d", index));
        return;
    }
    MakeRamps(index, TColor32::FromColor(*colour), alphaScale);
}

void TQwMiniVecDraw::MakeRamps(int32_t index, TColor32 packed, float alphaScale)
{
    // The alpha is scaled and saturated, and & 0xFF keeps it a byte. The slot alpha decides
    // whether quads draw the slot and which atlas image matches.
    const int32_t alpha = SaturateFloatToInt(float(packed.GetAlpha()) * alphaScale) & 0xFF;
    mSlotAlpha[size_t(SlotOf(index))] = uint8_t(alpha);
    // Edge ramp entries 0 to 3 hold 17, 40, 73 and 128 256ths of the alpha. DrawSpan picks one by
    // how much of a pixel a span end covers.
    static constexpr int32_t kEdgeSteps[4] = {17, 40, 73, 128};
    for (size_t i = 0; i < 4; ++i)
    {
        TColor32 entry = packed;
        entry.SetAlpha((kEdgeSteps[i] * alpha) >> 8);
        mEdgeRamp[size_t(index)][i] = entry;
    }
    auto& ramp = mCoverageRamp[size_t(SlotOf(index))];
    for (int32_t k = 0; k < 32; ++k)
    {
        // Level k from 0 to 15 stands for k + 1 of 16 covered quarter-pixel cells of a pixel. With
        // alpha 255, k = 7 gives 255 * 128 >> 8 = 127, and entries above 15 give 255 * 255 >> 8 =
        // 254.
        const int32_t level = k <= 15 ? 16 * (k + 1) : 255;
        TColor32 entry = packed;
        entry.SetAlpha((alpha * level) >> 8);
        ramp[size_t(k)] = entry;
    }
}

// ---------------------------------------------------------------------------------------------
// Batches.

bool TQwMiniVecDraw::BeginBatch(float x, float y, bool renderTarget, TTexturePtr target)
{
    (void)renderTarget;
    // The render-target flag is unused; the target itself decides.
    return BeginBatch(x, y, std::move(target));
}

bool TQwMiniVecDraw::BeginBatch(float x, float y, TTexturePtr target)
{
    if (!target)
    {
        if (TRenderer* renderer = TRenderer::InstanceIfAny())
        {
            renderer->GetDefaultEffect()->SetTexture(nullptr);
        }
    }
    // The batch origin is kept in whole pixels. The quarter-pixel remainder of x and y goes into
    // mSubX and mSubY, and from there into each glyph's position.
    mBatchX = int32_t(ClampPosition(SaturateFloatToInt(x)));
    mBatchY = int32_t(ClampPosition(SaturateFloatToInt(y)));
    mSubX = SaturateFloatToInt(x * 4.0f) % 4;
    mSubY = SaturateFloatToInt(y * 4.0f) % 4;
    // Changing the target ends the old one first. A locked target gets its pending spans
    // composited, is unlocked and triggers the redraw request.
    if (target != mTarget)
    {
        if (mTarget)
        {
            FinishBatch();
        }
        else
        {
            // Lines still pending belong to the screen, not to the new target.
            FlushVertices();
        }
        mTarget = std::move(target);
        if (mTarget)
        {
            // Mode 0 lock. mPixels stays null when the lock fails, and the return value reports
            // it.
            LockTarget(0);
        }
    }
    const bool quads = CanDrawGlyphQuads();
    // Lines and quads are queued apart. Flushing on a switch keeps what was queued in drawing
    // order.
    if (quads != mQuadMode)
    {
        FlushVertices();
        mQuadMode = quads;
    }
    // False only when a target was given but could not be locked.
    return !mTarget || mPixels != nullptr;
}

void TQwMiniVecDraw::FinishBatch()
{
    FlushVertices();
    if (mTarget)
    {
        const bool locked = mPixels != nullptr;
        UnlockTarget();
        // Only when the lock had succeeded, since nothing was written otherwise.
        if (locked && gRedrawRequest)
        {
            gRedrawRequest();
        }
        mTarget.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Glyphs and the span cache.

void TQwMiniVecDraw::RenderGlyph(const uint8_t* program, int32_t x, int32_t y)
{
    RenderGlyph(program, SIZE_MAX, x, y);
}

void TQwMiniVecDraw::RenderGlyph(const uint8_t* program, size_t size, int32_t x, int32_t y)
{
    if (program == nullptr)
    {
        LogLine("TQwMiniVecDraw::RenderGlyph: no shape program");
        return;
    }
    // x and y are quarter pixels from the batch origin plus its remainder, so gx = 10 gives pixel
    // 2 at sub-position 2. y stays in quarters for the scan conversion.
    const int64_t gx = ClampPosition(int64_t(x) + mSubX);
    const int64_t gy = ClampPosition(int64_t(y) + mSubY);
    mGlyphX = int32_t(gx >> 2);
    mGlyphSubX = int32_t(gx & 3);
    mGlyphY = int32_t(gy);

    TGlyphParams params;
    // Zeroed first because params are hashed and compared byte by byte, padding included.
    std::memset(&params, 0, sizeof(params));
    params.scaleX = scaleX;
    params.scaleY = scaleY;
    params.stroke0 = strokeWidth[0];
    params.stroke1 = strokeWidth[1];
    params.cos = rotationCos;
    params.sin = rotationSin;
    params.subX = uint8_t(mGlyphSubX);
    params.subY = uint8_t(mGlyphY & 3);
    params.slant = slant ? 1 : 0;

    // Text draws the same few programs, by the same addresses, over and over: the key last found for
    // an address answers when the bytes there are still the key's, without measuring and hashing them.
    // A program with no size ends at its end opcode, so equal bytes up to the key's end mean equal
    // programs.
    TRecentKey* recent = nullptr;
    // Only programs without a size use the recent table. A size can cut a program short, and
    // SameProgram does not check against one.
    if (size == SIZE_MAX)
    {
        uint32_t paramBits[2];
        std::memcpy(paramBits, &params, sizeof(paramBits));
        // The address, the first eight bytes of params, and the sub-positions and slant are mixed
        // into one value. The top ten bits of its product, modulo the table size, choose the
        // entry.
        const uint64_t bits = uint64_t(uintptr_t(program)) ^ uint64_t(paramBits[0] ^ paramBits[1]) << 24 ^
                              uint64_t(params.subX | params.subY << 2 | params.slant << 4) << 58;
        // The top bits of a multiplicative hash depend on every bit of the input.
        recent = &mRecent[size_t((bits * 0x9E3779B97F4A7C15ull) >> 54) % mRecent.size()];
        TGlyphKey* key = recent->key;
        // A hit needs the same address, identical params, and the key's bytes still at that
        // address.
        if (recent->program == program && key != nullptr &&
            std::memcmp(&recent->params, &params, sizeof(params)) == 0 && SameProgram(*key, program))
        {
            DrawCachedGlyph(*key);
            return;
        }
    }

    // Keyed on the bytes, not the address: a program rebuilt in the same buffer is another shape.
    const size_t length = ProgramLength(program, size);
    // The hash covers the program bytes up to the measured length, then the params.
    uint64_t hash = HashBytes(0xCBF29CE484222325ull, program, length);
    hash = HashBytes(hash, &params, sizeof(params));
    const size_t bucket = size_t(hash % uint64_t(kCacheBuckets));
    // Keys chained in this bucket. A match needs hash, params, length and bytes all equal.
    for (TGlyphKey* key = mBuckets[bucket]; key != nullptr; key = key->next)
    {
        if (key->hash == hash && std::memcmp(&key->params, &params, sizeof(params)) == 0 &&
            key->program.size() == length && std::memcmp(key->program.data(), program, length) == 0)
        {
            if (recent != nullptr)
            {
                *recent = TRecentKey{program, params, key};
            }
            DrawCachedGlyph(*key);
            return;
        }
    }

    ++mMisses;
    // Over the block or byte limit, the whole cache goes before the new key is added, so the new
    // key's spans start in block 0.
    if (int32_t(mBlocks.size()) > kMaxSpanBlocks || mKeyBytes > kMaxKeyBytes)
    {
        DropCache();
    }
    auto key = std::make_unique<TGlyphKey>();
    key->params = params;
    key->hash = hash;
    key->program.assign(program, program + length);
    // The instruction lengths are kept so that SameProgram can test a later program opcode by
    // opcode without reading past its end.
    for (size_t pc = 0; pc < length;)
    {
        const uint8_t opcode = program[pc];
        const size_t step = OpcodeLength(opcode);
        if (step == 0 || opcode == kShapeEnd)
        {
            // ended holds only when an end opcode stopped the program exactly at its measured
            // length. A program stopped by an unknown byte or cut off by its size keeps no steps
            // and never matches through SameProgram.
            key->ended = pc + 1 == length;
            break;
        }
        key->steps.push_back(uint8_t(step));
        pc += step;
    }
    if (!key->ended)
    {
        key->steps.clear();
    }
    // The key's spans begin where the next span will be recorded.
    key->block = mCurrentBlock;
    key->index = mNextFree;
    key->next = mBuckets[bucket];
    mBuckets[bucket] = key.get();
    mKeyBytes += length + key->steps.size();
    TGlyphKey& added = *key;
    mKeys.push_back(std::move(key));
    if (recent != nullptr)
    {
        *recent = TRecentKey{program, params, &added};
    }

    mRecording = true;
    // Recorded rows are relative to the glyph's own pixel row, so a replay at any position adds
    // its own row.
    mRecordRowBase = (mGlyphY >> 2) + mBatchY;
    // The row table height grows with the vertical scale. scaleY 5 gives 6 units, which is 6144
    // sub-scanlines, so a 4096-row table doubles to 8192.
    const int32_t units = std::clamp(SaturateFloatToInt(std::fabs(scaleY) + 1.0f), 1, kMaxRowUnits);
    mRowsNeeded = units * kRowsPerScaleUnit;
    if (int32_t(mRowHeads.size()) < mRowsNeeded)
    {
        size_t rows = mRowHeads.size();
        while (rows < size_t(mRowsNeeded))
        {
            rows *= 2;
        }
        // The grown table holds -1 everywhere: no edge is linked.
        mRowHeads.assign(rows, -1);
    }
    // As quads, the spans go only into the cache and are drawn from there.
    mEmitLines = !mQuadMode;
    RunProgram(program, length);
    // This level 255 record ends the glyph's span list for ForEachSpan.
    RecordSpan(0, 0, 0, 255, 0);
    mRecording = false;
    mEmitLines = true;
    // A glyph that cannot go as quads replays its just-recorded spans as lines.
    if (mQuadMode && !QueueGlyphQuads(added))
    {
        ReplayCachedGlyph(added.block, added.index);
    }
}

bool TQwMiniVecDraw::SameProgram(const TGlyphKey& key, const uint8_t* program)
{
    // The program may end before the key's does, and nothing past its end may be read. Its opcode
    // at each of the key's instruction starts, in order: while they agree, the program has the same
    // instructions so far and has not ended, so the next start is within it. Agreeing on the end
    // opcode too, it is exactly as long as the key, and all the bytes compare at once.
    if (!key.ended)
    {
        return false;
    }
    const uint8_t* bytes = key.program.data();
    size_t pc = 0;
    for (const uint8_t step : key.steps)
    {
        if (program[pc] != bytes[pc])
        {
            return false;
        }
        pc += step;
    }
    // After the loop, pc is the offset of the key's end opcode.
    return program[pc] == bytes[pc] && std::memcmp(program, bytes, key.program.size()) == 0;
}

void TQwMiniVecDraw::DrawCachedGlyph(TGlyphKey& key)
{
    ++mHits;
    if (!mQuadMode || !QueueGlyphQuads(key))
    {
        ReplayCachedGlyph(key.block, key.index);
    }
}

template <typename TVisit> void TQwMiniVecDraw::ForEachSpan(int32_t block, int32_t index, TVisit visit) const
{
    // A glyph's spans may run over a block boundary. Past a block's last index, the walk continues
    // at index 0 of the next block.
    while (size_t(block) < mBlocks.size())
    {
        if (index >= kSpansPerBlock)
        {
            ++block;
            index = 0;
            continue;
        }
        const TSpanRecord& record = (*mBlocks[size_t(block)])[size_t(index++)];
        if (record.level == 255)
        {
            return;
        }
        visit(record);
    }
}

void TQwMiniVecDraw::ReplayCachedGlyph(int32_t block, int32_t index)
{
    // Recorded positions are relative to the glyph, so the glyph's pixel position and the batch
    // origin are added. y gets the row offset that calibration found.
    const float x = float(mGlyphX + mBatchX);
    const float y = float((mGlyphY >> 2) + mBatchY) + mYOffset;
    ForEachSpan(block, index,
                [&](const TSpanRecord& record)
                {
                    PushSpan(float(record.start) + x + mXStartOffset, float(record.end) + x + mXEndOffset,
                             float(record.row) + y,
                             mCoverageRamp[record.slot & 3u][std::min<size_t>(record.level, 31)]);
                });
}

void TQwMiniVecDraw::RecordSpan(int32_t start, int32_t end, int32_t row, int32_t level, int32_t slot)
{
    // Writes at the cursor and moves it on. A full block moves the cursor to a new block.
    TSpanRecord& record = (*mBlocks[size_t(mCurrentBlock)])[size_t(mNextFree)];
    record.start = int16_t(start);
    record.end = int16_t(end);
    // The row is clamped to int16. Start and end are pixel offsets from the glyph inside the
    // coverage row.
    record.row = int16_t(std::clamp(row, -32768, 32767));
    record.level = uint8_t(level);
    record.slot = uint8_t(slot);
    if (++mNextFree == kSpansPerBlock)
    {
        NewSpanBlock();
    }
}

void TQwMiniVecDraw::NewSpanBlock()
{
    ++mCurrentBlock;
    // A block already allocated is reused; one is appended only past the end.
    if (size_t(mCurrentBlock) == mBlocks.size())
    {
        mBlocks.push_back(std::make_unique<TSpanBlock>());
    }
    mNextFree = 0;
}

void TQwMiniVecDraw::DropCache()
{
    // Buckets and the recent table point into the keys, so both are cleared as the keys are freed.
    // Block 0 stays and is written over.
    std::fill(mBuckets.begin(), mBuckets.end(), nullptr);
    mRecent.fill(TRecentKey{});
    mKeys.clear();
    mKeyBytes = 0;
    mBlocks.resize(1);
    mCurrentBlock = 0;
    mNextFree = 0;
    ++mDrops;
}

// ---------------------------------------------------------------------------------------------
// The shape program.

void TQwMiniVecDraw::RestartProgram()
{
    mRestart = false;
    // Index 0 resets slot 2's ramp, slot alpha and edge ramp 0 to transparent until a colour
    // command sets them.
    MakeRamps(0, TColor32(0, 0, 0, 0), 1.0f);
    mColourCount = 0;
    // Shapes start in group 2; groups 0 and 1 are the two strokes.
    mGroup = 2;
    mStyleBase = 0;
    mFill0 = 0;
    mFill1 = 0;
    mLowestRow = 99999;
    mHighestRow = -99999;
    // Shape row 0 sits in the middle of the row table, so rows above and below the origin both
    // fit.
    mRowOffset = mRowsNeeded / 2;
    mEdgeCount = 0;
    mActive.clear();
    mPointX = 0.0f;
    mPointY = 0.0f;
}

void TQwMiniVecDraw::RunProgram(const uint8_t* program, size_t size)
{
    // Set here so the first pass starts with RestartProgram. AddEdge sets it again when the edge
    // pool grew, and the program then runs from its start.
    mRestart = true;
    size_t pc = 0;
    for (;;)
    {
        if (mRestart)
        {
            RestartProgram();
            pc = 0;
        }
        // Reading past the end gives the end opcode, so a program without one still scan-converts.
        uint8_t opcode = pc < size ? program[pc] : uint8_t(kShapeEnd);
        size_t length = OpcodeLength(opcode);
        // Unknown opcodes and commands cut short end the shape, so no program can loop.
        if (length == 0 || length > size - std::min(pc, size))
        {
            opcode = kShapeEnd;
        }
        const uint8_t* operands = program + pc + 1;
        switch (opcode)
        {
        case kShapeGroup:
            // Only groups 2 and 3 exist for shapes; further group commands are ignored.
            if (mGroup < 3)
            {
                ++mGroup;
                // Fill indexes in the new group count from the colours defined so far. After three
                // colour commands, fill 2 in group 3 means colour 5.
                mStyleBase = mColourCount;
                mFill0 = 0;
                mFill1 = 0;
            }
            break;
        case kShapeFill0:
            // Fill 0 stays 0, meaning no fill. Other indexes are offset by the group's base and
            // wrap to a byte.
            mFill0 = operands[0] != 0 ? (operands[0] + mStyleBase) & 0xFF : 0;
            break;
        case kShapeFill1:
            mFill1 = operands[0] != 0 ? (operands[0] + mStyleBase) & 0xFF : 0;
            break;
        case kShapeMove:
            mPointX = ReadCoordinate(operands);
            mPointY = ReadCoordinate(operands + 2);
            break;
        case kShapeLine:
        {
            const float x = ReadCoordinate(operands);
            const float y = ReadCoordinate(operands + 2);
            AddLine(mPointX, mPointY, x, y);
            mPointX = x;
            mPointY = y;
            break;
        }
        case kShapeCurve:
        {
            const float cx = ReadCoordinate(operands);
            const float cy = ReadCoordinate(operands + 2);
            const float ex = ReadCoordinate(operands + 4);
            const float ey = ReadCoordinate(operands + 6);
            const float x0 = mPointX;
            const float y0 = mPointY;
            float px = x0;
            float py = y0;
            // A quadratic curve from the current point through control (cx, cy) to (ex, ey),
            // flattened into three lines at t = 1/3, 2/3 and 1.
            for (int32_t i = 1; i <= 3; ++i)
            {
                const float t = float(i) / 3.0f;
                const float qx = x0 + t * t * (x0 - 2.0f * cx + ex) + t * 2.0f * (cx - x0);
                const float qy = y0 + t * t * (y0 - 2.0f * cy + ey) + t * 2.0f * (cy - y0);
                AddLine(px, py, qx, qy);
                px = qx;
                py = qy;
            }
            mPointX = ex;
            mPointY = ey;
            break;
        }
        case kShapeColour:
            // Indexes above 253 belong to the strokes.
            if (mColourCount < 253)
            {
                ++mColourCount;
                // Colours are numbered from 1 in order, each opaque from its three bytes.
                MakeRamps(mColourCount, TColor32(operands[0], operands[1], operands[2], 255), 1.0f);
            }
            break;
        default:
            // An end opcode, an unknown byte or a cut-off instruction: scan-convert what was built
            // and stop.
            ScanConvert();
            return;
        }
        pc += length;
    }
}

void TQwMiniVecDraw::AddLine(float x0, float y0, float x1, float y1)
{
    // Stroke 1 is added only when stroke 0 has a width, since the loop stops at the first stroke
    // without one.
    for (int32_t k = 0; k < 2; ++k)
    {
        if (!(strokeWidth[k] > 0.0f))
        {
            break;
        }
        AddStroke(x0, y0, x1, y1, k);
    }
    // The fill edge goes in after the strokes, with the current fills and group.
    AddEdge(x0, y0, x1, y1, mFill0, mFill1, mGroup);
}

void TQwMiniVecDraw::AddStroke(float x0, float y0, float x1, float y1, int32_t stroke)
{
    const float width = strokeWidth[stroke];
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A segment without a direction has no capsule to draw.
    if (!(length > 0.0f) || !std::isfinite(length))
    {
        return;
    }
    // u and v are the unit direction times the stroke width. The width is in pixels, turned into
    // quarter pixels and then into shape units, because AddEdge multiplies by the scales again.
    const float u = (width * 4.0f / scaleX) * dx / length;
    const float v = (width * 4.0f / scaleY) * dy / length;
    // Wider than 4 takes 14 points, wider than 2 takes 10, and anything else takes 6.
    const TCapPoint* table = width > 4.0f ? kCap14 : width > 2.0f ? kCap10 : kCap6;
    const int32_t count = width > 4.0f ? 14 : width > 2.0f ? 10 : 6;
    for (int32_t i = 0; i < count; ++i)
    {
        const float cx = i < count / 2 ? x0 : x1;
        const float cy = i < count / 2 ? y0 : y1;
        // (a, b) turns the direction. (0, 1) lands on (v, -u), beside the segment, and (-1, 0) on
        // (-u, -v), behind the start, so the points trace a capsule.
        mStrokeX[i] = cx + u * table[i].a + v * table[i].b;
        mStrokeY[i] = cy - u * table[i].b + v * table[i].a;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t j = (i + 1) % count;
        // The outline closes back to point 0. It uses fill index 1 and the stroke's index as
        // group, so ScanConvert counts winding for it.
        AddEdge(mStrokeX[i], mStrokeY[i], mStrokeX[j], mStrokeY[j], 1, 0, stroke);
    }
}

void TQwMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, int32_t fill0, int32_t fill1,
                             int32_t group)
{
    // While a restart is pending, the remaining edges of this pass are dropped.
    if (mRestart)
    {
        return;
    }
    if (mEdgeCount >= int32_t(mEdges.size()))
    {
        // The pool grows and the program runs again from its start with all edges fitting.
        size_t capacity = mEdges.size();
        // Doubled until this edge fits: a pool of 512 with edge 512 due grows to 1024.
        while (capacity <= size_t(mEdgeCount))
        {
            capacity *= 2;
        }
        mEdges.assign(capacity, TEdge{});
        std::fill(mRowHeads.begin(), mRowHeads.end(), -1);
        mRestart = true;
        return;
    }
    // Slant shears x by a third of y before scaling.
    if (slant)
    {
        x0 -= y0 / 3.0f;
        x1 -= y1 / 3.0f;
    }
    x0 *= scaleX;
    x1 *= scaleX;
    y0 *= scaleY;
    y1 *= scaleY;
    if (rotationSin != 0.0f)
    {
        const float rx0 = x0 * rotationCos - y0 * rotationSin;
        const float ry0 = x0 * rotationSin + y0 * rotationCos;
        const float rx1 = x1 * rotationCos - y1 * rotationSin;
        const float ry1 = x1 * rotationSin + y1 * rotationCos;
        x0 = rx0;
        y0 = ry0;
        x1 = rx1;
        y1 = ry1;
    }
    bool upward = false;
    // Edges are stored top to bottom; upward keeps the original direction for winding.
    if (y1 < y0)
    {
        std::swap(x0, x1);
        std::swap(y0, y1);
        upward = true;
    }
    int32_t colour = fill0 != 0 ? fill0 : fill1;
    if (group < 2 && !upward)
    {
        colour = 0;
    }
    // Sub-scanline rows are counted from the table's middle. An edge that starts and ends in the
    // same row crosses no sub-scanline and is dropped.
    int64_t startRow = int64_t(SaturateFloatToInt(std::floor(y0))) + mRowOffset;
    int64_t endRow = int64_t(SaturateFloatToInt(std::floor(y1))) + mRowOffset;
    if (startRow == endRow)
    {
        return;
    }
    // Rows outside the table are cut off; the part inside still draws.
    const int64_t lastRow = int64_t(mRowHeads.size()) - 1;
    if (endRow < 0 || startRow > lastRow)
    {
        return;
    }
    startRow = std::max<int64_t>(startRow, 0);
    endRow = std::min(endRow, lastRow);

    TEdge& edge = mEdges[size_t(mEdgeCount)];
    edge.topX = x0;
    edge.topY = y0;
    edge.bottomX = x1;
    edge.bottomY = y1;
    edge.x = 0.0f;
    edge.step = 0.0f;
    edge.colour = uint8_t(colour);
    edge.group = uint8_t(group);
    edge.upward = upward;
    // Linked into the list of its start row, where ScanConvert activates it.
    edge.nextInRow = mRowHeads[size_t(startRow)];
    mRowHeads[size_t(startRow)] = mEdgeCount;
    ++mEdgeCount;
    mLowestRow = std::min(mLowestRow, int32_t(startRow));
    mHighestRow = std::max(mHighestRow, int32_t(endRow));
}

// ---------------------------------------------------------------------------------------------
// Scan conversion.

void TQwMiniVecDraw::ScanConvert()
{
    int32_t start = -999;
    int32_t end = -999;
    mColourMarker = 0;
    mCurrentSlot = uint8_t(SlotOf(0));
    // Only the rows between the lowest and highest edge rows are walked.
    const int32_t first = std::max(mLowestRow, 0);
    const int32_t last = std::min(mHighestRow, int32_t(mRowHeads.size()) - 1);
    for (int32_t r = first; r <= last; ++r)
    {
        const int32_t line = r - mRowOffset;
        const float f = float(line);
        // Four sub-scanlines map to one pixel row: line + mGlyphY is in quarters, shifted down by
        // 2.
        mPixelRow = ((line + mGlyphY) >> 2) + mBatchY;

        // Edges that ended go; the others step to this sub-scanline.
        size_t kept = 0;
        for (int32_t index : mActive)
        {
            TEdge& edge = mEdges[size_t(index)];
            // An edge whose bottom lies above this sub-scanline is done. The others advance x by
            // one row's step.
            if (edge.bottomY < f)
            {
                continue;
            }
            edge.x += edge.step;
            mActive[kept++] = index;
        }
        mActive.resize(kept);
        // Stepping may have changed the order; the list is nearly sorted, so insertion sort.
        for (size_t i = 1; i < mActive.size(); ++i)
        {
            const int32_t index = mActive[i];
            const float x = mEdges[size_t(index)].x;
            size_t j = i;
            while (j > 0 && mEdges[size_t(mActive[j - 1])].x > x)
            {
                mActive[j] = mActive[j - 1];
                --j;
            }
            mActive[j] = index;
        }
        for (int32_t index = mRowHeads[size_t(r)]; index != -1;)
        {
            TEdge& edge = mEdges[size_t(index)];
            const int32_t next = edge.nextInRow;
            edge.step = (edge.bottomX - edge.topX) / (edge.bottomY - edge.topY);
            // x at this sub-scanline, moved by the glyph's quarter-pixel x phase.
            edge.x = edge.topX + (f - edge.topY) * edge.step + float(mGlyphSubX);
            // Inserted before the first edge not left of it, which keeps the list sorted by x.
            auto at = std::find_if(mActive.begin(), mActive.end(),
                                   [&](int32_t other) { return !(mEdges[size_t(other)].x < edge.x); });
            mActive.insert(at, index);
            index = next;
        }
        // The row's list is used up; clearing it leaves the table empty for the next glyph.
        mRowHeads[size_t(r)] = -1;

        int32_t winding[2] = {0, 0};
        int32_t groupColour[4] = {0, 0, 0, 0};
        for (int32_t index : mActive)
        {
            const TEdge& edge = mEdges[size_t(index)];
            // Edges that do not cross this sub-scanline yet do not count.
            if (!(edge.topY < f))
            {
                continue;
            }
            // The visible colour comes from the highest group with coverage, so shape groups 3 and
            // 2 lie over the strokes, and stroke 1 lies over stroke 0.
            const int32_t visible = groupColour[3] != 0   ? groupColour[3]
                                    : groupColour[2] != 0 ? groupColour[2]
                                    : groupColour[1] != 0 ? groupColour[1]
                                                          : groupColour[0];
            const int32_t xe = std::clamp(SaturateFloatToInt(std::round(edge.x)), -kSpanLimit, kSpanLimit);
            // With nothing visible left of this edge, a pending span ends and a new one may start
            // here. With something visible, the span runs on to this edge. A colour change first
            // flushes the part in the old slot, then starts the new part where it ended.
            if (visible == 0)
            {
                if (start != end)
                {
                    AccumulateSpan(start, end);
                }
                start = xe;
                end = xe;
            }
            else
            {
                if (visible != mColourMarker)
                {
                    if (start != end)
                    {
                        AccumulateSpan(start, end);
                    }
                    start = end;
                    mColourMarker = uint8_t(visible);
                    mCurrentSlot = uint8_t(SlotOf(visible));
                }
                end = xe;
            }
            const int32_t group = edge.group;
            if (group < 2)
            {
                // Strokes use nonzero winding, with upward edges +1 and downward -1. Their colour
                // index is 255 - group, above any shape colour.
                winding[group] += edge.upward ? 1 : -1;
                groupColour[group] = winding[group] != 0 ? 255 - group : 0;
            }
            else
            {
                // Shape groups use even-odd by colour: an edge of the colour in force clears it,
                // and any other edge sets its own colour.
                groupColour[group] = groupColour[group] == edge.colour ? 0 : edge.colour;
            }
        }
        if (start != end)
        {
            AccumulateSpan(start, end);
            start = end;
        }
        // After the fourth sub-scanline of a pixel row (phase 3), the accumulated coverage becomes
        // spans. The EmitSpans after the loop covers a last, partial row.
        if (((line + mGlyphY) & 3) == 3)
        {
            EmitSpans();
        }
    }
    EmitSpans();
    mActive.clear();
    // Edges and row bounds are reset, leaving the pool empty for the next run.
    mEdgeCount = 0;
    mLowestRow = 99999;
    mHighestRow = -99999;
}

void TQwMiniVecDraw::AccumulateSpan(int32_t x0, int32_t x1)
{
    // Difference array of covered quarter pixels per pixel cell, with x1 inclusive. With a = 5 and
    // c = 10 after the bias, cell 1 gets +3, cell 2 gets +1 and -2, and cell 3 gets -2, so the
    // running sums are 3 in cell 1 and 2 in cell 2.
    const int32_t a = x0 + kCellBias;
    const int32_t c = x1 + kCellBias + 1;
    if (c < 0)
    {
        return;
    }
    // A span starting left of the row clamps to cell 0; one starting past its end adds nothing.
    const int32_t cell0 = a < 0 ? 0 : a >> 2;
    if (cell0 >= kCoverageCells)
    {
        return;
    }
    const int32_t cell1 = std::min(c >> 2, kCoverageCells - 1);
    auto& row = mCoverage[mCurrentSlot];
    row[size_t(cell0)] = uint8_t(row[size_t(cell0)] + 4 - (a & 3));
    row[size_t(cell0) + 1] = uint8_t(row[size_t(cell0) + 1] + (a & 3));
    row[size_t(cell1)] = uint8_t(row[size_t(cell1)] + (c & 3) - 4);
    row[size_t(cell1) + 1] = uint8_t(row[size_t(cell1) + 1] - (c & 3));
    mLowCell = std::min({mLowCell, cell0, cell1});
    mHighCell = std::max({mHighCell, cell0, cell1});
    mSlotUsed[mCurrentSlot] = true;
}

void TQwMiniVecDraw::EmitSpans()
{
    const float x = float(mGlyphX + mBatchX - kPixelBias);
    const float y = float(mPixelRow) + mYOffset;
    for (size_t slot = 0; slot < 4; ++slot)
    {
        if (!mSlotUsed[slot])
        {
            continue;
        }
        mSlotUsed[slot] = false;
        auto& row = mCoverage[slot];
        // The running sum starts at 255, so with byte wrap the level equals covered quarters minus
        // 1. Sixteen quarters give 15, and an uncovered cell stays at 255, which is never drawn.
        uint8_t level = 255;
        int32_t runStart = -1;
        // Cells are zeroed as they are read, leaving the row clear for the next pixel row.
        for (int32_t i = mLowCell; i <= mHighCell + 1; ++i)
        {
            const uint8_t next = uint8_t(level + row[size_t(i)]);
            row[size_t(i)] = 0;
            if (next == level)
            {
                continue;
            }
            // A run ends where the level changes, and its cells [runStart, i) become one span.
            if (level != 255)
            {
                if (mEmitLines)
                {
                    PushSpan(float(runStart) + x + mXStartOffset, float(i) + x + mXEndOffset, y,
                             mCoverageRamp[slot][std::min<size_t>(level, 31)]);
                }
                if (mRecording)
                {
                    // Recorded relative to the glyph's x and the recording base row.
                    RecordSpan(runStart - kPixelBias, i - kPixelBias, mPixelRow - mRecordRowBase, level,
                               int32_t(slot));
                }
            }
            runStart = i;
            level = next;
        }
    }
    // An empty cell range, until AccumulateSpan widens it.
    mLowCell = kCoverageCells - 1;
    mHighCell = 0;
}

// ---------------------------------------------------------------------------------------------
// Output.

void TQwMiniVecDraw::PushSpan(float x0, float x1, float y, TColor32 colour)
{
    // Quads queued before these lines are drawn before them.
    FlushQuads();
    // Two vertices per span. A buffer that would pass mCapacity goes out first.
    if (mVertexCount + 2 > mCapacity)
    {
        FlushVertices();
    }
    TScreenVertex& first = mVertices[size_t(mVertexCount)];
    TScreenVertex& second = mVertices[size_t(mVertexCount) + 1];
    first.x = x0;
    first.y = y;
    first.colour = colour;
    second.x = x1;
    second.y = y;
    second.colour = colour;
    mVertexCount += 2;
}

void TQwMiniVecDraw::FlushVertices()
{
    FlushQuads();
    if (mVertexCount == 0)
    {
        return;
    }
    // With a target, the spans are blended into its locked pixels. Otherwise they are drawn as a
    // line list, or dropped when there is no renderer.
    if (mTarget)
    {
        CompositeSpans();
    }
    else if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        mVertexArray.InitFormat3(mVertices.data(), mVertexCount);
        renderer->DrawVertices(kPrimLineList, &mVertexArray);
    }
    mVertexCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Glyphs as quads of glyph images.
//
// A replayed glyph is drawn as one textured quad per coverage slot where it would be one line per
// span: llvmpipe shades a quad of a glyph's size far faster than it sets up its thirty lines. The
// atlas holds, for each glyph, slot and alpha, texels of white with exactly the alpha its span lines
// have (the ramp's), transparent elsewhere; the quad's vertex colour is the slot's colour, opaque, so
// that texture times colour is the lines' colour to the bit, and a transparent texel leaves the pixel
// under it alone in the blends that allow quads.

bool TQwMiniVecDraw::CanDrawGlyphQuads()
{
    if (!glyphQuads || mTarget || mCalibrating || mAtlasFailed)
    {
        return false;
    }
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // FlushQuads sizes its batches by this limit, and quads are not used below 6.
    if (renderer == nullptr || !renderer->IsIn2d() || renderer->GetImpl()->GetMaxPrimitiveCount() < 6)
    {
        return false;
    }
    const std::shared_ptr<TEffect> effect = renderer->GetEffect();
    // Quads replace the default effect's texture, so only the default single-pass effect
    // qualifies.
    if (!effect || effect.get() != renderer->GetDefaultEffect().get() || effect->GetNextPass())
    {
        return false;
    }
    const int32_t blend = effect->GetBlendMode();
    return (blend == kBlendNormal || blend == kBlendAdditiveAlpha) && effect->GetColourWrite();
}

void TQwMiniVecDraw::BoxGlyph(TGlyphKey& key)
{
    // A bounding box per slot in glyph pixels, right and bottom exclusive, and one bit per slot
    // that has spans.
    key.boxed = true;
    key.slots = 0;
    ForEachSpan(key.block, key.index,
                [&](const TSpanRecord& record)
                {
                    const uint8_t bit = uint8_t(1u << (record.slot & 3u));
                    auto& box = key.box[record.slot & 3u];
                    const int16_t bottom = int16_t(std::min(record.row + 1, 32767));
                    if ((key.slots & bit) == 0)
                    {
                        box = {record.start, record.row, record.end, bottom};
                        key.slots |= bit;
                        return;
                    }
                    box[0] = std::min(box[0], record.start);
                    box[1] = std::min(box[1], record.row);
                    box[2] = std::max(box[2], record.end);
                    box[3] = std::max(box[3], bottom);
                });
}

bool TQwMiniVecDraw::MakeGlyphAtlas()
{
    mAtlas = TTexture::Create(kGlyphAtlasSize, kGlyphAtlasSize, true, TTexture::kBlankKeepSurface);
    mAtlasPixels.assign(size_t(kGlyphAtlasSize) * kGlyphAtlasSize, kAtlasClear);
    mAtlasDirtyTop = 0;
    mAtlasDirtyBottom = kGlyphAtlasSize;
    // Writing the blank atlas makes its device texture. Quads address texels by the atlas's own
    // size, so that texture must have exactly it.
    UploadGlyphAtlas();
    if (!mAtlas || mAtlas->GetWidth() != kGlyphAtlasSize || mAtlas->GetHeight() != kGlyphAtlasSize ||
        mAtlas->GetDeviceWidth() != kGlyphAtlasSize || mAtlas->GetDeviceHeight() != kGlyphAtlasSize)
    {
        mAtlas.reset();
        mAtlasPixels = std::vector<uint32_t>();
        // mAtlasFailed stays set, so glyphs go as lines from here on.
        mAtlasFailed = true;
        return false;
    }
    return true;
}

void TQwMiniVecDraw::ResetGlyphAtlas()
{
    // Quads already queued, here or in the renderer's batch, still need the images they point at.
    FlushQuads();
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        renderer->GetState().FlushDrawCache();
    }
    std::fill(mAtlasPixels.begin(), mAtlasPixels.end(), kAtlasClear);
    mAtlasDirtyTop = 0;
    mAtlasDirtyBottom = kGlyphAtlasSize;
    // A new generation makes every image any key holds stale, without visiting the keys.
    ++mAtlasGeneration;
    mShelfTop = 0;
    mShelfHeight = 0;
    mShelfX = 0;
    ++mAtlasResets;
}

const TQwMiniVecDraw::TGlyphImage* TQwMiniVecDraw::FindGlyphImage(TGlyphKey& key, int32_t slot)
{
    // An image is valid only for the slot's current alpha, since its texels hold that alpha.
    const uint8_t alpha = mSlotAlpha[size_t(slot)];
    TGlyphImage* stale = nullptr;
    for (TGlyphImage& image : key.images)
    {
        // A stale entry is remembered so it can be overwritten instead of growing the list.
        if (image.generation != mAtlasGeneration)
        {
            stale = &image;
        }
        else if (image.slot == slot && image.alpha == alpha)
        {
            return &image;
        }
    }
    // An atlas that could not be made is not tried again for every glyph (the glyphs go as lines).
    if (!mAtlas && (mAtlasFailed || !MakeGlyphAtlas()))
    {
        return nullptr;
    }
    // A texel of transparent white around each image.
    const auto& box = key.box[size_t(slot)];
    // A box 6 wide and 5 high takes 8 x 7 texels with its border.
    const int32_t width = box[2] - box[0] + 2;
    const int32_t height = box[3] - box[1] + 2;
    if (width > kGlyphAtlasSize || height > kGlyphAtlasSize)
    {
        return nullptr;
    }
    // Shelf packing: images go left to right along a shelf as tall as its tallest image. A full
    // shelf opens the next one below, and a full atlas starts over empty.
    if (mShelfX + width > kGlyphAtlasSize)
    {
        mShelfTop += mShelfHeight;
        mShelfX = 0;
        mShelfHeight = 0;
    }
    if (mShelfTop + height > kGlyphAtlasSize)
    {
        ResetGlyphAtlas();
        // After the reset every image of this key is stale, and the first one is reused.
        stale = key.images.empty() ? nullptr : &key.images.front();
    }
    TGlyphImage made{mAtlasGeneration, uint8_t(slot), alpha, uint16_t(mShelfX), uint16_t(mShelfTop)};
    mShelfX += width;
    mShelfHeight = std::max(mShelfHeight, height);
    // The dirty rows widen to cover the new image for the next upload.
    mAtlasDirtyTop = std::min<int32_t>(mAtlasDirtyTop, made.v);
    mAtlasDirtyBottom = std::max<int32_t>(mAtlasDirtyBottom, made.v + height);
    ++mGlyphImages;

    const auto& ramp = mCoverageRamp[size_t(slot)];
    ForEachSpan(key.block, key.index,
                [&](const TSpanRecord& record)
                {
                    if ((record.slot & 3u) != uint32_t(slot))
                    {
                        return;
                    }
                    // Texel alpha is exactly the ramp alpha the span line would have had, on
                    // white.
                    const uint32_t alpha = ramp[std::min<size_t>(record.level, 31)].GetAlpha();
                    // Offset by 1 for the border and by the box's top-left corner.
                    uint32_t* row =
                        mAtlasPixels.data() + size_t(made.v + 1 + record.row - box[1]) * kGlyphAtlasSize;
                    std::fill(row + made.u + 1 + (record.start - box[0]),
                              row + made.u + 1 + (record.end - box[0]), kAtlasClear | alpha << 24);
                });
    if (stale != nullptr)
    {
        *stale = made;
        return stale;
    }
    key.images.push_back(made);
    return &key.images.back();
}

bool TQwMiniVecDraw::QueueGlyphQuads(TGlyphKey& key)
{
    if (!key.boxed)
    {
        BoxGlyph(key);
    }
    // Images first: making one may empty a full atlas, and with it images found before.
    std::array<TGlyphImage, 4> images{};
    uint8_t drawn = 0;
    for (int32_t attempt = 0; attempt < 2; ++attempt)
    {
        drawn = 0;
        const uint32_t generation = mAtlasGeneration;
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            // Spans of a transparent colour change nothing.
            if ((key.slots & (1u << slot)) == 0 || mSlotAlpha[size_t(slot)] == 0)
            {
                continue;
            }
            const TGlyphImage* image = FindGlyphImage(key, slot);
            if (image == nullptr)
            {
                return false;
            }
            images[size_t(slot)] = *image;
            drawn |= uint8_t(1u << slot);
        }
        // No reset during this pass means all images are current. A reset means the ones found
        // earlier may be gone, so the pass runs once more, and a second reset gives up and the
        // glyph goes as lines.
        if (generation == mAtlasGeneration)
        {
            break;
        }
        if (attempt == 1)
        {
            return false;
        }
    }
    if (mVertexCount > 0)
    {
        // Lines queued before this glyph are drawn before its quads.
        FlushVertices();
    }
    // Quad corners between pixel centres, texture coordinates on texel edges: each pixel samples
    // the centre of its own texel.
    const float x = float(mGlyphX + mBatchX) - 0.5f;
    const float y = float((mGlyphY >> 2) + mBatchY) - 0.5f;
    constexpr float kTexel = 1.0f / float(kGlyphAtlasSize);
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        if ((drawn & (1u << slot)) == 0)
        {
            continue;
        }
        if (mQuads.size() + 4 > kQuadVertices)
        {
            FlushQuads();
        }
        const auto& box = key.box[size_t(slot)];
        const TGlyphImage& image = images[size_t(slot)];
        // The slot colour is made opaque, and the texel alpha supplies the coverage.
        TColor32 colour = mCoverageRamp[size_t(slot)][31];
        colour.SetAlpha(255);
        const float x0 = x + float(box[0]);
        const float x1 = x + float(box[2]);
        const float y0 = y + float(box[1]);
        const float y1 = y + float(box[3]);
        // Texture coordinates skip the one-texel border.
        const float u0 = float(image.u + 1) * kTexel;
        const float u1 = float(image.u + 1 + box[2] - box[0]) * kTexel;
        const float v0 = float(image.v + 1) * kTexel;
        const float v1 = float(image.v + 1 + box[3] - box[1]) * kTexel;
        // Appended: resizing first would clear the vertices only to overwrite them.
        mQuads.push_back(TScreenVertex{x0, y0, 0.1f, 0.5f, colour, u0, v0});
        mQuads.push_back(TScreenVertex{x1, y0, 0.1f, 0.5f, colour, u1, v0});
        mQuads.push_back(TScreenVertex{x1, y1, 0.1f, 0.5f, colour, u1, v1});
        mQuads.push_back(TScreenVertex{x0, y1, 0.1f, 0.5f, colour, u0, v1});
    }
    return true;
}

void TQwMiniVecDraw::UploadGlyphAtlas()
{
    // Nothing to write without an atlas or with an empty dirty range.
    if (!mAtlas || mAtlasDirtyTop >= mAtlasDirtyBottom)
    {
        return;
    }
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (mAtlas->Lock(&pixels, &pitch, TTexture::kLockReadWrite))
    {
        // Pitch is in pixels and must hold a full atlas row.
        if (pixels != nullptr && pitch >= kGlyphAtlasSize)
        {
            for (int32_t row = mAtlasDirtyTop; row < mAtlasDirtyBottom; ++row)
            {
                std::memcpy(static_cast<void*>(pixels + size_t(row) * size_t(pitch)),
                            mAtlasPixels.data() + size_t(row) * kGlyphAtlasSize, kGlyphAtlasSize * 4);
            }
        }
        mAtlas->Unlock();
    }
    // The range is emptied, top past bottom, even when the lock failed.
    mAtlasDirtyTop = kGlyphAtlasSize;
    mAtlasDirtyBottom = 0;
}

void TQwMiniVecDraw::FlushQuads()
{
    if (mQuads.empty())
    {
        return;
    }
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (renderer != nullptr && mAtlas)
    {
        UploadGlyphAtlas();
        const std::shared_ptr<TBasicEffect> effect = renderer->GetDefaultEffect();
        const TTexturePtr previous = effect->GetTexture();
        effect->SetTexture(mAtlas);
        // Two triangles a quad through indices (a, b, c and a, c, d); the draw cache takes no more
        // vertices at once than the device takes primitives.
        if (mQuadIndices.empty())
        {
            // Built once for all kQuadVertices / 4 quads. Each batch starts its vertex array at
            // its first quad, so the same indices serve every batch.
            for (uint16_t a = 0; a < kQuadVertices; a = uint16_t(a + 4))
            {
                mQuadIndices.insert(mQuadIndices.end(), {a, uint16_t(a + 1), uint16_t(a + 2), a,
                                                         uint16_t(a + 2), uint16_t(a + 3)});
            }
        }
        // Whole quads per batch. A limit of 1000 gives 1000 vertices, 250 quads and 1500 indices.
        const size_t most =
            std::min<size_t>(kQuadVertices, renderer->GetImpl()->GetMaxPrimitiveCount()) / 4 * 4;
        TVertexArray array;
        for (size_t at = 0; at < mQuads.size() && most > 0; at += most)
        {
            const size_t count = std::min(most, mQuads.size() - at);
            array.InitFormat3(mQuads.data() + at, int32_t(count));
            renderer->DrawIndexedVertices(kPrimTriangleList, &array, mQuadIndices.data(),
                                          int32_t(count / 4 * 6));
        }
        effect->SetTexture(previous);
    }
    // Without a renderer or an atlas, the queued quads are dropped.
    mQuads.clear();
}

void TQwMiniVecDraw::CompositeSpans()
{
    if (mPixels == nullptr)
    {
        return;
    }
    for (int32_t i = 0; i + 1 < mVertexCount; i += 2)
    {
        const TScreenVertex& first = mVertices[size_t(i)];
        const TScreenVertex& second = mVertices[size_t(i) + 1];
        // The offsets added for lines are taken back off, giving the pixel row and the span's
        // columns, with x1 exclusive.
        const int32_t row = SaturateFloatToInt(first.y - mYOffset);
        if (row < 0 || row >= mTargetHeight)
        {
            continue;
        }
        int32_t x0 = SaturateFloatToInt(first.x - mXStartOffset);
        int32_t x1 = SaturateFloatToInt(second.x - mXEndOffset);
        if (x0 >= mTargetWidth)
        {
            continue;
        }
        x0 = std::max(x0, 0);
        x1 = std::min(x1, mTargetWidth);
        const int32_t r = first.colour.GetRed();
        const int32_t g = first.colour.GetGreen();
        const int32_t b = first.colour.GetBlue();
        const int32_t a = first.colour.GetAlpha();
        // Accumulate mode skips transparent spans, which also keeps the divisor below above 0.
        if (accumulateMode && a == 0)
        {
            continue;
        }
        // Pixels are stored as blue, green, red, alpha.
        uint8_t* pixel = mPixels + size_t(row) * size_t(mPitchBytes) + size_t(std::max(x0, 0)) * 4;
        for (int32_t x = x0; x < x1; ++x, pixel += 4)
        {
            if (accumulateMode)
            {
                // Alpha-weighted average of the span and pixel colours, with the alphas added and
                // capped at 255. Two spans of alpha 128 give their average colour and alpha 255.
                const int32_t pa = pixel[3];
                const int32_t sum = a + pa;
                pixel[0] = uint8_t((b * a + pixel[0] * pa) / sum);
                pixel[1] = uint8_t((g * a + pixel[1] * pa) / sum);
                pixel[2] = uint8_t((r * a + pixel[2] * pa) / sum);
                pixel[3] = uint8_t(std::min(sum, 255));
            }
            else if (replaceMode)
            {
                pixel[0] = uint8_t(b);
                pixel[1] = uint8_t(g);
                pixel[2] = uint8_t(r);
                pixel[3] = uint8_t(a);
            }
            else
            {
                // Normal blend over the pixel, leaving the pixel's alpha as it was.
                pixel[0] = uint8_t((b * a + pixel[0] * (255 - a)) / 255);
                pixel[1] = uint8_t((g * a + pixel[1] * (255 - a)) / 255);
                pixel[2] = uint8_t((r * a + pixel[2] * (255 - a)) / 255);
            }
        }
    }
}

bool TQwMiniVecDraw::LockTarget(int32_t mode)
{
    mPixels = nullptr;
    if (!mTarget)
    {
        return false;
    }
    const int32_t width = mTarget->GetWidth();
    const int32_t height = mTarget->GetHeight();
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!mTarget->Lock(&pixels, &pitch, mode))
    {
        return false;
    }
    // Pitch counts pixels. Above INT32_MAX / 4, its byte count would overflow int32.
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width || pitch > INT32_MAX / 4)
    {
        mTarget->Unlock();
        return false;
    }
    mPixels = reinterpret_cast<uint8_t*>(pixels);
    mPitchBytes = pitch * 4;
    mTargetWidth = width;
    mTargetHeight = height;
    return true;
}

void TQwMiniVecDraw::UnlockTarget()
{
    if (mPixels != nullptr && mTarget)
    {
        mTarget->Unlock();
    }
    mPixels = nullptr;
}

TColor32 TQwMiniVecDraw::ReadPixel(int32_t x, int32_t y) const
{
    if (mPixels == nullptr || x < 0 || y < 0 || x >= mTargetWidth || y >= mTargetHeight)
    {
        return TColor32();
    }
    uint32_t value;
    std::memcpy(&value, mPixels + size_t(y) * size_t(mPitchBytes) + size_t(x) * 4, 4);
    return TColor32(value);
}

// ---------------------------------------------------------------------------------------------
// Calibration.

void TQwMiniVecDraw::SetSpanOffsets(int32_t a, int32_t b, int32_t c)
{
    // Quarter-pixel grid steps. Start offset a runs from -1 to -0.25, end offset b from -1 to
    // +0.75, and row offset c from 0 to 0.75.
    mXStartOffset = float(a) * 0.25f - 1.0f;
    mXEndOffset = float(b) * 0.25f - 1.0f;
    mYOffset = float(c) * 0.25f;
}

void TQwMiniVecDraw::DrawSpan(int32_t x0, int32_t x1, int32_t y)
{
    if (!mCalibrationDrawing)
    {
        return;
    }
    // Up to three spans, six vertices, per call.
    if (mCapacity - mVertexCount <= 6)
    {
        FlushVertices();
    }
    const auto& ramp = mEdgeRamp[0];
    // x and y are in quarter pixels; only y's pixel row is used.
    const float row = float((y >> 2) + mBatchY) + mYOffset;
    auto line = [&](int32_t from, int32_t to, int32_t entry)
    { PushSpan(float(from) + mXStartOffset, float(to) + mXEndOffset, row, ramp[size_t(entry)]); };
    int32_t first = (x0 >> 2) + mBatchX;
    const int32_t last = (x1 >> 2) + mBatchX;
    // When both ends fall in one pixel, the edge ramp entry comes from the quarters between them.
    // Quarters 4 to 7 give entry 3.
    if (first == last)
    {
        line(first, first + 1, std::clamp((x1 & 3) - (x0 & 3), 0, 3));
        return;
    }
    if ((x0 & 3) != 0)
    {
        // A partial first pixel: x0 & 3 = 1 covers three quarters and takes entry 2.
        line(first, first + 1, 3 - (x0 & 3));
        ++first;
    }
    // Ending on quarter 3 fills the last pixel, so it joins the whole run.
    const int32_t lastWhole = (x1 & 3) == 3 ? last : last - 1;
    if (first <= lastWhole)
    {
        line(first, lastWhole + 1, 3);
    }
    if ((x1 & 3) != 3)
    {
        line(last, last + 1, x1 & 3);
    }
}

bool TQwMiniVecDraw::LoadCalibration(const std::string& device)
{
    TFile file;
    if (!file.Open(kCalibrationFile, kFileRead))
    {
        return false;
    }
    // At most 4096 bytes are read, and a short read shrinks the text.
    std::string text(size_t(std::clamp(file.GetSize(), 0, 4096)), '\0');
    text.resize(size_t(std::max(file.Read(text.data(), int(text.size())), 0)));
    const size_t newline = text.find('\n');
    int32_t a = 0, b = 0, c = 0, capacity = 0;
    char end = 0;
    // Valid only when the first line is the device description and the second holds four numbers
    // and a newline, with the offsets inside the grid and one of the two batch capacities.
    if (newline == std::string::npos || text.compare(0, newline, device) != 0 ||
        std::sscanf(text.c_str() + newline + 1, "%d %d %d %d%c", &a, &b, &c, &capacity, &end) != 5 ||
        end != '\n' || a < 0 || a > 3 || b < 0 || b > 7 || c < 0 || c > 3 ||
        (capacity != kBatchCapacity && capacity != kReducedBatchCapacity))
    {
        return false;
    }
    SetSpanOffsets(a, b, c);
    mCapacity = capacity;
    return true;
}

void TQwMiniVecDraw::SaveCalibration(const std::string& device)
{
    TFile file;
    if (device.find('\n') != std::string::npos || !file.Open(kCalibrationFile, kFileWrite))
    {
        return;
    }
    // Offsets are written back as grid steps, so an offset of -0.75 becomes 1.
    const std::string text =
        device + "\n" +
        std::string(str::Format("%d %d %d %d\n", int(std::lround((mXStartOffset + 1.0f) * 4.0f)),
                                int(std::lround((mXEndOffset + 1.0f) * 4.0f)),
                                int(std::lround(mYOffset * 4.0f)), mCapacity)
                        .CStr());
    file.Write(text.data(), int(text.size()));
}

void TQwMiniVecDraw::CalibrateText()
{
    // The offsets depend only on how the device draws lines: a device that drew them before needs no
    // new test, which costs start-up a render target, a read-back and the compiling of line shaders.
    // With the debugging log on, the test runs, to be seen.
    // Called again after a device reset, whose textures may have come back without their pixels.
    if (mAtlas)
    {
        // An atlas whose device texture came back empty is written again in full on the next
        // upload.
        mAtlasDirtyTop = 0;
        mAtlasDirtyBottom = kGlyphAtlasSize;
    }
    const std::string device = DeviceDescription();
    // Saved offsets are used and written only for a known device with the debug switch off.
    const bool keep = !device.empty() && !IsEnabled("debugtextcalibration");
    bool loaded = keep && LoadCalibration(device);
    if (loaded)
    {
        mCalibrationDrawing = true;
    }
    // At most two passes; the second runs only with the reduced batch capacity.
    while (!loaded)
    {
        mCalibrationDrawing = true;
        TTexturePtr texture =
            TTexture::Create(kCalibrationWidth, kCalibrationHeight, true, TTexture::kBlankRenderTarget);
        if (!texture)
        {
            mCalibrationDrawing = false;
            return;
        }
        int32_t failures = 0;
        const bool succeeded = CalibrationPass(texture, failures);
        texture.reset();
        if (succeeded)
        {
            if (keep)
            {
                SaveCalibration(device);
            }
            break;
        }
        SetSpanOffsets(1, 1, 1);
        // A pass without a winner falls back to steps (1, 1, 1). When more than 75 of 128 tests
        // lit nothing, one more pass runs with the reduced capacity; otherwise calibration stops.
        if (failures > 75 && mCapacity != kReducedBatchCapacity)
        {
            // Some devices draw nothing from long line batches: try once with short ones.
            mCalibrationDrawing = false;
            mCapacity = kReducedBatchCapacity;
            continue;
        }
        break;
    }
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        TRootWindowLink* root = GetRootWindowLink();
        const TRect rect = root != nullptr
                               ? root->GetRootRect()
                               : TRect(0, 0, renderer->GetState().width, renderer->GetState().height);
        // Clears the root area to transparent black after the test.
        renderer->FillRect(rect, TColor(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

bool TQwMiniVecDraw::CalibrationPass(const TTexturePtr& texture, int32_t& failures)
{
    failures = 0;
    TRenderer* renderer = TRenderer::InstanceIfAny();
    if (renderer == nullptr || !renderer->BeginRenderTarget(texture))
    {
        return false;
    }
    // The top four rows are made opaque black, so lit pixels differ in colour, not alpha.
    renderer->FillRect(TRect(0, 0, kCalibrationWidth, 4), TColor(0.0f, 0.0f, 0.0f, 1.0f));
    const bool in2d = renderer->Begin2d();
    const TColor white(1.0f, 1.0f, 1.0f, 1.0f);
    MakeAlphaRamp(0, &white, 1.0f);
    // The test spans are lines, whatever glyphs are drawn as.
    mCalibrating = true;
    // A screen batch at the origin, drawing into the render target begun above.
    BeginBatch(0.0f, 0.0f, nullptr);
    for (int32_t t = 0; t < kCalibrationTests; ++t)
    {
        SetSpanOffsets((t >> 3) & 3, t & 7, t / 32);
        // Test t covers whole pixels (1 + 4t, 1) and (2 + 4t, 2): quarters 4 to 7 of row 4 and
        // quarters 8 to 11 of row 8, each inside one pixel.
        DrawSpan(4 + 16 * t, 7 + 16 * t, 4);
        DrawSpan(8 + 16 * t, 11 + 16 * t, 8);
    }
    FinishBatch();
    mCalibrating = false;
    if (in2d)
    {
        renderer->End2d();
    }
    renderer->EndRenderTarget();

    const bool debug = IsEnabled("debugtextcalibration");
    if (debug)
    {
        LogLine("TEXT CALIBRATION pass 1");
    }
    // The same texture is locked to read the result back.
    mTarget = texture;
    LockTarget(1);
    std::array<uint64_t, kCalibrationTests> sums{};
    for (int32_t t = 0; t < kCalibrationTests; ++t)
    {
        SetSpanOffsets((t >> 3) & 3, t & 7, t / 32);
        const int32_t c = 1 + 4 * t;
        // Probes the two span pixels (indexes 1 and 5) and six neighbours where a shifted line
        // would land.
        const uint32_t p[8] = {ReadPixel(c - 1, 1).value, ReadPixel(c, 1).value,    ReadPixel(c + 1, 1).value,
                               ReadPixel(c, 0).value,     ReadPixel(c, 2).value,    ReadPixel(c + 1, 2).value,
                               ReadPixel(c + 2, 2).value, ReadPixel(c + 1, 3).value};
        if (debug)
        {
            LogLine(str::Format(
                "TEXT CALIBRATION PIXELS x1: %f x2: %f y: %f: %08x %08x %08x %08x %08x %08x %08x %08x",
                double(mXStartOffset), double(mXEndOffset), double(mYOffset), p[0], p[1], p[2], p[3], p[4],
                p[5], p[6], p[7]));
        }
        uint32_t lit = 0;
        for (int32_t i = 0; i < 8; ++i)
        {
            // Only the colour bits count; alpha is ignored.
            if ((p[i] & 0x00FFFFFFu) != 0)
            {
                lit |= 1u << i;
            }
        }
        // Tests that lit nothing are counted. Tests that lit the wrong pixels are neither failures
        // nor successes.
        if (lit == 0)
        {
            ++failures;
            continue;
        }
        // Exactly the span's own pixels, (c, 1) and (c + 1, 2).
        if (lit == ((1u << 1) | (1u << 5)))
        {
            if (debug)
            {
                LogLine(str::Format("TEXT CALIBRATION SUCCESS: %f %f %f", double(mXStartOffset),
                                    double(mXEndOffset), double(mYOffset)));
            }
            // Lit pixels are never 0, so neither is a success's sum.
            sums[size_t(t)] = uint64_t(p[1]) + uint64_t(p[5]);
        }
    }
    UnlockTarget();
    mTarget.reset();
    const int32_t winner = PickCalibrationWinner(sums);
    if (winner < 0)
    {
        return false;
    }
    // The winner's offsets stay in force for all later drawing.
    SetSpanOffsets((winner >> 3) & 3, winner & 7, winner / 32);
    return true;
}

} // namespace KV50
