#include "render/vector_font.h"

#include "core/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace KV50
{

namespace
{

const uint8_t kBuiltInImage[] = {
#include "render/fonts/default_font.inc"
};

constexpr size_t kHeaderSize = 12;
constexpr size_t kRecordSize = 18;

uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes of each command of a shape program, by opcode; 0 marks an opcode the drawing does not know.
constexpr uint8_t kCommandSize[9] = {0, 1, 2, 2, 5, 5, 9, 4, 1};
constexpr uint8_t kOpGroup = 1;
constexpr uint8_t kOpEnd = 8;

// Checks that the programs at the given offsets end with opcode 8 inside the image, use only known
// opcodes and start at most one extra style group (the drawing holds two shape groups). Programs
// may share bytes, so what is learnt about a command position is kept: the number of group
// commands from there to the end, or that no good end follows. The whole check reads every byte
// at most once.
class TProgramCheck
{
public:
    TProgramCheck(const uint8_t* data, size_t size) : mData(data), mSize(size), mGroupsToEnd(size, kUnknown)
    {
    }

    bool IsGood(uint32_t offset)
    {
        mWalk.clear();
        size_t at = offset;
        int8_t rest = kBad;
        while (true)
        {
            if (at >= mSize) break;
            if (mGroupsToEnd[at] != kUnknown)
            {
                rest = mGroupsToEnd[at];
                break;
            }
            uint8_t op = mData[at];
            uint8_t length = op < sizeof(kCommandSize) ? kCommandSize[op] : 0;
            if (length == 0 || length > mSize - at)
            {
                mGroupsToEnd[at] = kBad;
                break;
            }
            mWalk.push_back(at);
            if (op == kOpEnd)
            {
                rest = 0;
                break;
            }
            at += length;
        }
        // Fill in the walked commands from the back.
        for (size_t i = mWalk.size(); i-- > 0;)
        {
            size_t position = mWalk[i];
            if (rest != kBad && mData[position] == kOpGroup) rest = rest >= 1 ? kBad : int8_t(rest + 1);
            mGroupsToEnd[position] = rest;
        }
        return rest != kBad;
    }

private:
    static constexpr int8_t kUnknown = -2;
    static constexpr int8_t kBad = -1;

    const uint8_t* mData;
    size_t mSize;
    std::vector<int8_t> mGroupsToEnd;
    std::vector<size_t> mWalk;
};

// Answers null when the image is well formed, else why not.
const char* CheckImage(const uint8_t* data, size_t size)
{
    if (!data) return "no data";
    if (size < kHeaderSize || std::memcmp(data, "MVC4", 4) != 0) return "not an MVC4 image";
    size_t count = Read16(data + 4);
    if (kHeaderSize + kRecordSize * count > size) return "glyph records past the end";
    TProgramCheck programs(data, size);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t offset = Read32(data + kHeaderSize + kRecordSize * i + 14);
        if (offset >= size) return "shape program offset past the end";
        if (!programs.IsGood(offset)) return "malformed shape program";
    }
    return nullptr;
}

} // namespace

TVectorFont& TVectorFont::Load(const uint8_t* data, size_t size)
{
    if (!data) return Load(std::vector<uint8_t>());
    return Load(std::vector<uint8_t>(data, data + size));
}

TVectorFont& TVectorFont::Load(std::vector<uint8_t> image)
{
    Reset();
    if (const char* fault = CheckImage(image.empty() ? nullptr : image.data(), image.size()))
    {
        char line[160];
        std::snprintf(line, sizeof(line), "Vector font image rejected (%zu bytes): %s", image.size(), fault);
        LogLine(str(line));
        return *this;
    }
    mData = std::move(image);
    mCount = Read16(mData.data() + 4);
    mCodes.resize(size_t(mCount));
    for (int i = 0; i < mCount; ++i)
        mCodes[size_t(i)] = GetRecord(i).code;
    Measure();
    return *this;
}

TVectorFont& TVectorFont::LoadBuiltIn()
{
    return Load(kBuiltInImage, sizeof(kBuiltInImage));
}

std::span<const uint8_t> TVectorFont::GetBuiltInImage()
{
    return std::span<const uint8_t>(kBuiltInImage);
}

void TVectorFont::Free()
{
    mData.clear();
    mData.shrink_to_fit();
    mCodes.clear();
    mCodes.shrink_to_fit();
    mScales.clear();
    mScales.shrink_to_fit();
    mCount = 0;
}

void TVectorFont::Reset()
{
    Free();
    mAscent = 0.0f;
    mDescent = 0.0f;
    mOutline = false;
    mOutlineFactor = 1.0f;
}

TVectorFont::TRecord TVectorFont::GetRecord(int glyph) const
{
    const uint8_t* p = mData.data() + kHeaderSize + kRecordSize * size_t(glyph);
    return {Read32(p),
            int16_t(Read16(p + 4)),
            int16_t(Read16(p + 6)),
            int16_t(Read16(p + 8)),
            int16_t(Read16(p + 10)),
            int16_t(Read16(p + 12)),
            Read32(p + 14)};
}

void TVectorFont::Measure()
{
    // Ascent from 'W'; a font without one takes its tallest character of the ASCII range.
    int w = FindGlyph('W');
    float tallest = 0.0f;
    float deepest = 0.0f;
    for (int i = 0; i < mCount; ++i)
    {
        TRecord r = GetRecord(i);
        if (r.code > 127) continue;
        tallest = std::max(tallest, -r.top / 128.0f);
        if (r.code != '_') deepest = std::max(deepest, r.bottom / 128.0f);
    }
    mAscent = w >= 0 ? -GetRecord(w).top / 128.0f : tallest;
    mDescent = deepest;

    // Glyphs reaching past the room above or below are shrunk to fit the line. A side without
    // room limits nothing.
    float above = mAscent + GetMargin(true);
    float below = mDescent + GetMargin(false);
    mScales.assign(size_t(mCount), 1.0f);
    for (int i = 0; i < mCount; ++i)
    {
        TRecord r = GetRecord(i);
        float p = above > 0.0f ? (-r.top / 128.0f) / above : 0.0f;
        float q = below > 0.0f ? (r.bottom / 128.0f) / below : 0.0f;
        if (p > 1.0f || q > 1.0f) mScales[size_t(i)] = 1.0f / std::max(p, q);
    }
}

int TVectorFont::FindGlyph(uint32_t code) const
{
    int low = 0;
    int high = mCount - 1;
    while (low <= high)
    {
        int middle = (low + high) / 2;
        uint32_t found = mCodes[size_t(middle)];
        if (found == code) return middle;
        if (found < code)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

const uint8_t* TVectorFont::GetGlyphShape(int glyph) const
{
    if (glyph < 0 || glyph >= mCount) return nullptr;
    return mData.data() + GetRecord(glyph).offset;
}

float TVectorFont::GetGlyphAdvance(int glyph) const
{
    return glyph < 0 || glyph >= mCount ? 0.0f : GetRecord(glyph).advance / 128.0f;
}

float TVectorFont::GetGlyphBearingX(int glyph) const
{
    return glyph < 0 || glyph >= mCount ? 0.0f : GetRecord(glyph).left / 128.0f;
}

float TVectorFont::GetGlyphRight(int glyph) const
{
    return glyph < 0 || glyph >= mCount ? 0.0f : GetRecord(glyph).right / 128.0f;
}

float TVectorFont::GetGlyphScale(int glyph) const
{
    return glyph < 0 || glyph >= mCount ? 1.0f : mScales[size_t(glyph)];
}

float TVectorFont::GetMargin(bool above) const
{
    return (above ? kTopShare : kBottomShare) * (mAscent + mDescent) / GetDefaultLeading();
}

} // namespace KV50
