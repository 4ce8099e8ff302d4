/*
 * Reads an animation description from XML or from the binary ".anm" layout into a
 * TAnimationDescription: frame rectangles, registration points, transforms, anchors, the sheet's
 * image and mask names, and the named timelines. The XML path walks a root element with img,
 * framelist and timeline children, and a frame without its own registration or transform takes
 * them from the frame before. The binary path reads tagged little-endian fields through a
 * bounds-checked reader and checks every count against the bytes left before allocating. When the
 * file gives no timeline, a default one shows each frame in turn for the default frame time.
 */
#include "render/animation_description.h"

#include "core/file.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/xml_document.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace KV50
{

namespace
{

// Total given to a timeline whose totaltime is absent or zero; it equals INT32_MAX, so it stays
// positive as a signed value.
constexpr uint32_t kMissingTotalTime = 2147483647u;

// Saturates 64-bit sums; for example x = 2147483000 with w = 1000 gives INT32_MAX rather than a
// wrapped negative value.
int32_t ClampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// ---- XML helpers ------------------------------------------------------------------------------

str Attribute(const TiXmlElement& element, const char* name)
{
    // An absent attribute maps to an empty string, so absent and empty values read alike.
    const char* value = element.Attribute(name);
    return value != nullptr ? str(value) : str();
}

// The leading integer of the attribute; 0 when absent or not a number.
int32_t IntAttribute(const TiXmlElement& element, const char* name)
{
    return Attribute(element, name).ToInt();
}

// Up to six floats separated by blanks, in order a to f; reading stops at the first that is none.
void ReadTransform(const char* text, float transform[6])
{
    const char* p = text;
    for (int i = 0; i < 6; ++i)
    {
        char* end = nullptr;
        // strtof skips leading whitespace, which is what lets blanks separate the values.
        const float value = std::strtof(p, &end);
        // No progress means no number here, so this entry and the rest keep whatever they held
        // before.
        if (end == p)
        {
            return;
        }
        transform[i] = value;
        p = end;
    }
}

int CountChildren(const TiXmlElement& parent, const char* tag)
{
    int count = 0;
    // Only direct children with this tag are counted; siblings with other tags are passed over.
    for (const TiXmlElement* e = parent.FirstChildElement(tag); e != nullptr; e = e->NextSiblingElement(tag))
    {
        ++count;
    }
    return count;
}

// previous is the frame read just before this one, or null for the first; it supplies the
// registration point and transform when this element lacks them.
void ReadFrame(const TiXmlElement& element, const TAnimationFrame* previous, TAnimationFrame& frame)
{
    frame.x = IntAttribute(element, "x");
    frame.y = IntAttribute(element, "y");
    frame.w = IntAttribute(element, "w");
    frame.h = IntAttribute(element, "h");
    frame.name = Attribute(element, "name");

    const str alpha = Attribute(element, "alpha");
    // An absent or empty alpha gives 1.
    frame.alpha = alpha.IsEmpty() ? 1.0f : alpha.ToFloat();

    // regy is read only together with regx; a regy without regx is ignored and the previous
    // frame's pair is kept.
    if (element.Attribute("regx") != nullptr)
    {
        frame.regX = IntAttribute(element, "regx");
        frame.regY = IntAttribute(element, "regy");
    }
    else if (previous != nullptr)
    {
        frame.regX = previous->regX;
        frame.regY = previous->regY;
    }

    if (const char* xform = element.Attribute("xform"))
    {
        // A partial xform overwrites only the values it gives; the others keep what this frame
        // already held, not the previous frame's.
        ReadTransform(xform, frame.transform);
    }
    else if (previous != nullptr)
    {
        std::copy(std::begin(previous->transform), std::end(previous->transform),
                  std::begin(frame.transform));
    }

    // The vector is sized from a count of the same children the loop walks, so index i always
    // stays inside it.
    frame.anchors.resize(size_t(CountChildren(element, "anchor")));
    size_t i = 0;
    for (const TiXmlElement* a = element.FirstChildElement("anchor"); a != nullptr;
         a = a->NextSiblingElement("anchor"), ++i)
    {
        frame.anchors[i].name = Attribute(*a, "name");
        frame.anchors[i].x = IntAttribute(*a, "x");
        frame.anchors[i].y = IntAttribute(*a, "y");
    }
}

// ---- ".anm" reader ------------------------------------------------------------------------------

// Reads little-endian values from a byte range; every read first checks the bytes left.
class TAnmReader
{
public:
    // A null data pointer is treated as zero bytes, so every read on it fails.
    TAnmReader(const uint8_t* data, size_t size) : mData(data), mSize(data != nullptr ? size : 0) {}

    // Every advance is either checked or clamped, so mPosition never passes mSize and this
    // subtraction cannot wrap.
    size_t Left() const { return mSize - mPosition; }

    bool Bytes(void* out, size_t count)
    {
        if (count > Left())
        {
            return false;
        }
        // A zero-byte read copies nothing, so it needs no usable pointers.
        if (count != 0)
        {
            std::memcpy(out, mData + mPosition, count);
        }
        mPosition += count;
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint8_t b[4];
        if (!Bytes(b, 4))
        {
            return false;
        }
        // Little-endian: the bytes 01 02 03 04 give 0x04030201.
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    // The stored bits taken as a signed value.
    bool I32(int32_t& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
        {
            return false;
        }
        // For example, the bits 0xFFFFFFFF read as -1.
        value = int32_t(bits);
        return true;
    }
    bool F32(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
        {
            return false;
        }
        // Copying the bits reinterprets them as a float without breaking aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool String(str& value)
    {
        uint32_t length = 0;
        // The length must fit both in the bytes left and in the int that FromChars takes; on
        // failure the value is untouched, but the prefix has been consumed.
        if (!U32(length) || length > Left() || length > uint32_t(INT_MAX))
        {
            return false;
        }
        value = str::FromChars(reinterpret_cast<const char*>(mData + mPosition), int(length));
        mPosition += length;
        return true;
    }
    bool Tag(const char* expected)
    {
        char tag[4];
        // Four bytes are consumed even when they do not match; every caller abandons the read on
        // false.
        return Bytes(tag, 4) && std::memcmp(tag, expected, 4) == 0;
    }
    // The next four bytes are the tag; nothing is consumed otherwise.
    bool PeekTag(const char* expected) const
    {
        return Left() >= 4 && std::memcmp(mData + mPosition, expected, 4) == 0;
    }
    // Clamped so the position never moves past the end.
    void Skip(size_t count) { mPosition += std::min(count, Left()); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

// Fewest bytes a frame and an anchor take, for checking counts against the bytes left.
constexpr size_t kAnchorMinBytes = 2 * 4 + 4;
// Six int32 fields, an alpha from version 2 on, six transform floats, a name length prefix and an
// anchor count: 56 bytes for version 1 and 60 for later versions.
size_t FrameMinBytes(uint32_t version)
{
    return 6 * 4 + (version > 1 ? 4 : 0) + 6 * 4 + 4 + 4;
}

bool ReadAnmFrame(TAnmReader& in, uint32_t version, TAnimationFrame& frame)
{
    // In the file the registration point comes first, then the rectangle.
    if (!in.I32(frame.regX) || !in.I32(frame.regY) || !in.I32(frame.x) || !in.I32(frame.y) ||
        !in.I32(frame.w) || !in.I32(frame.h))
    {
        return false;
    }
    // Version 1 files store no alpha, so frame.alpha keeps the value it already had.
    if (version > 1 && !in.F32(frame.alpha))
    {
        return false;
    }
    for (float& value : frame.transform)
    {
        if (!in.F32(value))
        {
            return false;
        }
    }
    uint32_t anchorCount = 0;
    // Each anchor takes at least 12 bytes, so a count above Left() / 12 cannot be met and is
    // refused before resize allocates.
    if (!in.String(frame.name) || !in.U32(anchorCount) || anchorCount > in.Left() / kAnchorMinBytes)
    {
        return false;
    }
    frame.anchors.resize(anchorCount);
    for (TAnimationAnchor& anchor : frame.anchors)
    {
        if (!in.I32(anchor.x) || !in.I32(anchor.y) || !in.String(anchor.name))
        {
            return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TMat3 TAnimationFrame::GetTransform() const
{
    // The six values a to f fill a 3x3 matrix as rows (a b 0), (c d 0), (e f 1), with the
    // translation e, f in the last row.
    const float* t = transform;
    return TMat3(t[0], t[1], 0.0f, t[2], t[3], 0.0f, t[4], t[5], 1.0f);
}

TRect TAnimationFrame::GetRect() const
{
    // Right and bottom are summed in 64 bits and then clamped, so a large x + w cannot overflow.
    return TRect(x, y, ClampToInt32(int64_t(x) + w), ClampToInt32(int64_t(y) + h));
}

bool ReadXmlAnimationDescription(const TiXmlDocument& document, const str& assetName, const str& fileName,
                                 TAnimationDescription& description)
{
    // Timelines are cleared up front, so a failed read never leaves earlier ones behind; other
    // fields may still be partly overwritten.
    description.timelines.clear();
    // The root element serves as the sequence whatever its tag.
    const TiXmlElement* sequence = document.FirstChildElement();
    if (sequence == nullptr)
    {
        LogLine(str::Format("Animation %s does not contain a sequence node", assetName.CStr()));
        return false;
    }
    description.animationName = Attribute(*sequence, "name");
    description.source = Attribute(*sequence, "source");

    const TiXmlElement* image = sequence->FirstChildElement("img");
    if (image == nullptr)
    {
        LogLine(str::Format("Animation %s does not contain an img node", assetName.CStr()));
        return false;
    }
    // When regx is absent, the description's registration point keeps the value it had.
    if (image->Attribute("regx") != nullptr)
    {
        description.regX = IntAttribute(*image, "regx");
        description.regY = IntAttribute(*image, "regy");
    }
    // An absent or non-numeric size leaves the field as it was.
    image->QueryIntAttribute("w", &description.imageWidth);
    image->QueryIntAttribute("h", &description.imageHeight);
    description.imageName = Attribute(*image, "name");
    description.maskName = Attribute(*image, "mask");

    const TiXmlElement* frameList = sequence->FirstChildElement("framelist");
    if (frameList == nullptr)
    {
        LogLine(str::Format("Animation %s does not contain a framelist node", assetName.CStr()));
        return false;
    }
    // Counting first sizes the vector once, so the pointer to the previous frame stays valid while
    // the frames are read.
    const int frameCount = CountChildren(*frameList, "frame");
    if (frameCount == 0)
    {
        LogLine(str::Format("Animation %s does not contain any frames!", assetName.CStr()));
        return false;
    }

    std::vector<TAnimationFrame> frames(static_cast<size_t>(frameCount));
    // Reset so the largest size reflects this read's frames only.
    description.largestWidth = 0;
    description.largestHeight = 0;
    size_t i = 0;
    for (const TiXmlElement* e = frameList->FirstChildElement("frame"); e != nullptr;
         e = e->NextSiblingElement("frame"), ++i)
    {
        ReadFrame(*e, i > 0 ? &frames[i - 1] : nullptr, frames[i]);
        description.largestWidth = std::max(description.largestWidth, frames[i].w);
        description.largestHeight = std::max(description.largestHeight, frames[i].h);
    }
    description.frames = std::move(frames);

    bool anyTimeline = false;
    for (const TiXmlElement* e = sequence->FirstChildElement("timeline"); e != nullptr;
         e = e->NextSiblingElement("timeline"))
    {
        TTimelinePtr timeline = ReadAnimationTimeline(*e, fileName);
        // Timelines are keyed by name, so a later timeline with the same name replaces an earlier
        // one.
        description.timelines[timeline->GetName()] = timeline;
        anyTimeline = true;
    }
    if (!anyTimeline)
    {
        MakeDefaultAnimationTimeline(description);
    }

    // The script is read only with this setting; the luascript attribute wins, else the element's
    // text is used.
    if (IsEnabled("animreadoldscript"))
    {
        if (const TiXmlElement* script = sequence->FirstChildElement("script"))
        {
            description.script = Attribute(*script, "luascript");
            if (description.script.IsEmpty())
            {
                const char* text = script->GetText();
                description.script = text != nullptr ? str(text) : str();
            }
        }
    }
    return true;
}

bool ReadXmlAnimationFile(const str& path, const str& assetName, TAnimationDescription& description)
{
    TXmlDocument document;
    // A document that does not load has no first element, which the reader reports.
    document.LoadFile(path);
    // The path serves as the file name that appears in the timeline log lines.
    return ReadXmlAnimationDescription(document, assetName, path, description);
}

TTimelinePtr ReadAnimationTimeline(const TiXmlElement& element, const str& fileName)
{
    str name = Attribute(element, "name");
    // A timeline without a name is stored under the default timeline name.
    if (name.IsEmpty())
    {
        name = kDefaultTimelineName;
    }
    const int32_t frameTime = IntAttribute(element, "frametime");
    // Negative totals keep their bits, as the unsigned field would take them.
    uint32_t total = uint32_t(IntAttribute(element, "totaltime"));
    // An absent, zero or non-numeric totaltime is logged and replaced by kMissingTotalTime.
    if (total == 0)
    {
        LogLine(str::Format("ANIM [%s:%s] missing totaltime field", name.CStr(), fileName.CStr()));
        total = kMissingTotalTime;
    }

    TTimelinePtr timeline = TKeyFramedAnimation::Create(name, total, frameTime);
    TQwVectorList<T2dKeyFrame>* keyFrames = timeline->GetKeyFrames();
    for (const TiXmlElement* e = element.FirstChildElement("keyframe"); e != nullptr;
         e = e->NextSiblingElement("keyframe"))
    {
        T2dKeyFrame key;
        // The file counts frames from 1; no number gives -1.
        key.frame = ClampToInt32(int64_t(IntAttribute(*e, "frame")) - 1);
        key.name = Attribute(*e, "name");
        static const char* const kActions[] = {"jumpto", "switchtotimeline", "lua"};
        // The first non-empty attribute in the order jumpto, switchtotimeline, lua wins, and its
        // position plus one is the action code; switchtotimeline, for example, gives 2, which is
        // kKeyFrameSwitchTimeline.
        for (int32_t action = 0; action < 3; ++action)
        {
            str argument = Attribute(*e, kActions[action]);
            if (!argument.IsEmpty())
            {
                key.action = action + 1;
                key.argument = argument;
                break;
            }
        }
        const str time = Attribute(*e, "time");
        // An absent time takes the timeline's frametime, "pause" holds the timeline, and any other
        // text is read as milliseconds.
        if (time.IsEmpty())
        {
            key.time = frameTime;
        }
        else if (time == str("pause"))
        {
            key.time = kKeyFramePause;
        }
        else
        {
            key.time = time.ToInt();
        }
        keyFrames->PushBack(key);
    }
    // Resolving only after every key frame is pushed lets jumps refer to key frames that come
    // later.
    timeline->ResolveJumpTargets();
    return timeline;
}

bool ReadAnmAnimationDescription(const uint8_t* data, size_t size, TAnimationDescription& description)
{
    TAnmReader in(data, size);
    description.timelines.clear();

    uint32_t reserved = 0;
    uint32_t version = 0;
    // Header: the tag ANIM, a reserved word and the version, then the name and source strings.
    if (!in.Tag("ANIM") || !in.U32(reserved) || !in.U32(version) || !in.String(description.animationName) ||
        !in.String(description.source))
    {
        return false;
    }
    if (!in.Tag("IMGN") || !in.I32(description.regX) || !in.I32(description.regY) ||
        !in.I32(description.imageWidth) || !in.I32(description.imageHeight))
    {
        return false;
    }
    // Version 1 carries four extra floats after the image size; they are read and dropped.
    if (version == 1)
    {
        float unused[4];
        if (!in.Bytes(unused, sizeof unused))
        {
            return false;
        }
    }
    uint32_t frameCount = 0;
    if (!in.String(description.imageName) || !in.String(description.maskName) || !in.Tag("FRMS") ||
        !in.U32(frameCount) || frameCount > in.Left() / FrameMinBytes(version))
    {
        return false;
    }

    std::vector<TAnimationFrame> frames(frameCount);
    description.largestWidth = 0;
    description.largestHeight = 0;
    for (TAnimationFrame& frame : frames)
    {
        if (!ReadAnmFrame(in, version, frame))
        {
            return false;
        }
        description.largestWidth = std::max(description.largestWidth, frame.w);
        description.largestHeight = std::max(description.largestHeight, frame.h);
    }
    description.frames = std::move(frames);

    // When a SCRP block follows the frames, the read ends with its script and no default timeline
    // is made, so the timelines stay cleared.
    if (in.PeekTag("SCRP"))
    {
        in.Skip(4);
        return in.String(description.script);
    }
    MakeDefaultAnimationTimeline(description);
    return true;
}

bool ReadAnmAnimationFile(const str& path, TAnimationDescription& description)
{
    TFile file;
    if (!file.Open(path, kFileRead))
    {
        return false;
    }
    const int size = file.GetSize();
    // A negative size is refused before it can become a vector length.
    if (size < 0)
    {
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read, and the parser then fails on its first tag.
    if (size > 0 && file.Read(bytes.data(), size) != size)
    {
        return false;
    }
    return ReadAnmAnimationDescription(bytes.data(), bytes.size(), description);
}

void MakeDefaultAnimationTimeline(TAnimationDescription& description)
{
    const int32_t count = description.GetFrameCount();
    // The total is the frame count times the default frame time, computed as unsigned.
    const uint32_t total = uint32_t(count) * uint32_t(kDefaultFrameTime);
    TTimelinePtr timeline = TKeyFramedAnimation::Create(kDefaultTimelineName, total, kDefaultFrameTime);
    TQwVectorList<T2dKeyFrame>* keyFrames = timeline->GetKeyFrames();
    for (int32_t i = 0; i < count; ++i)
    {
        T2dKeyFrame key;
        key.time = kDefaultFrameTime;
        key.frame = i;
        key.action = kKeyFrameNoAction;
        keyFrames->PushBack(key);
    }
    // Any timelines already present are replaced, so the default timeline becomes the only entry.
    description.timelines.clear();
    description.timelines[kDefaultTimelineName] = timeline;
}

} // namespace KV50
