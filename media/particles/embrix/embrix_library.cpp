/*
 * Implements the particle library. LoadEffectFile reads each "emitter" element into a description
 * held in resources that the file and every emitter made from it share. CreateDeviceObjects turns
 * those descriptions into textures within a pixel budget and one vertex buffer, on the device
 * given to SetDevice, which must come first. Emitters emit in StepAt, age and move particles in
 * Advance, and draw them in batches in Render. The library keeps a set of its live files, so that
 * Finish and its destructor can free their device objects before the device goes.
 */
#include "media/particles/embrix/embrix_library.h"

#include "core/log.h"
#include "core/xml_document.h"
#include "render/image_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace EmbrixParticles
{

using namespace EmbrixGraphics;
using KV50::str;

namespace
{

// Degrees times this give radians, e.g. 90 * kDegrees is about 1.5708.
constexpr float kDegrees = 3.14159265f / 180.0f;
// What one effect file may ask for (embrix.h).
constexpr float kMaxRate = 100000.0f;
constexpr size_t kMaxEmitters = 64;
// 4,194,304 pixels for all textures of one file, counted afresh at each CreateDeviceObjects.
constexpr uint64_t kMaxTexturePixels = uint64_t(2048) * 2048;

// Library vertex: x, y, z, rhw, colour, u, v (28 bytes).
struct CVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// Keeps the layout the device expects: x at byte 0, y at 4, z at 8, rhw at 12, colour at 16, u at
// 20, v at 24.
static_assert(sizeof(CVertex) == 28);

// "a,b,..." into up to n floats; answers how many were read.
int ReadFloats(const char* text, float* values, int n)
{
    // Null text reads nothing. Example: "3px, 7,x" reads 3, skips to the comma, reads 7 (strtof
    // skips the space), then stops at "x", answering 2.
    int count = 0;
    while (text && count < n)
    {
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end == text) break;
        // Infinities and NaN become 0, so later arithmetic stays finite.
        values[count++] = std::isfinite(value) ? value : 0.0f;
        text = std::strchr(end, ',');
        if (text) ++text;
    }
    return count;
}

void ReadRange(const TiXmlElement& element, const char* name, CRange& range)
{
    float values[2];
    const int n = ReadFloats(element.Attribute(name), values, 2);
    // One number sets both ends; an absent or unreadable attribute leaves the default range.
    if (n >= 1) range = {values[0], n == 2 ? values[1] : values[0]};
}

void ReadFloat(const TiXmlElement& element, const char* name, float& value)
{
    ReadFloats(element.Attribute(name), &value, 1);
}

void ReadColour(const TiXmlElement& element, const char* name, uint8_t* colour)
{
    float values[4];
    const int n = ReadFloats(element.Attribute(name), values, 4);
    // Channels past the numbers given keep their defaults: "255,0" changes red and green only.
    // Values are clamped, then truncated: 300 gives 255, 12.7 gives 12.
    for (int i = 0; i < n; ++i)
        colour[i] = uint8_t(std::clamp(values[i], 0.0f, 255.0f));
}

CEmitterDescription ReadDescription(const TiXmlElement& element, uint32_t id, uint32_t seed, const char* path)
{
    CEmitterDescription d;
    d.id = id;
    d.seed = seed;
    if (const char* name = element.Attribute("name")) d.name = name;
    if (const char* texture = element.Attribute("texture")) d.texture = texture;
    // Any value other than exactly "normal" is additive; without the attribute the default stays.
    if (const char* blend = element.Attribute("blend")) d.additive = std::strcmp(blend, "normal") != 0;
    // Read as a float so that clamping handles any number: 0 gives 1, 1e9 gives 16384, 2.9 gives
    // 2.
    float max = float(d.maxParticles);
    ReadFloat(element, "max", max);
    d.maxParticles = int32_t(std::clamp(max, 1.0f, 16384.0f));
    ReadFloat(element, "rate", d.rate);
    // Only a rate above the limit is logged; a negative one becomes 0 silently.
    if (d.rate > kMaxRate)
        KV50::LogLine(
            str::Format("Particle library: emitter %s of %s emits %g particles a second; held to %g",
                        d.name.CStr(), path, double(d.rate), double(kMaxRate)));
    d.rate = std::clamp(d.rate, 0.0f, kMaxRate);
    ReadFloat(element, "duration", d.duration);
    ReadRange(element, "life", d.life);
    ReadRange(element, "speed", d.speed);
    ReadFloat(element, "direction", d.direction);
    ReadFloat(element, "spread", d.spread);
    ReadRange(element, "swirl", d.swirl);
    float gravity[2] = {0.0f, 0.0f};
    // Unlike the ranges, a single number sets x only; y stays 0.
    ReadFloats(element.Attribute("gravity"), gravity, 2);
    d.gravityX = gravity[0];
    d.gravityY = gravity[1];
    ReadRange(element, "size", d.size);
    ReadColour(element, "colour_start", d.colourStart);
    ReadColour(element, "colour_end", d.colourEnd);
    return d;
}

uint8_t Mix(uint8_t a, uint8_t b, float f)
{
    // Linear blend rounded to the nearest byte: from 255 to 0 at f = 0.25 gives 191.25, so 191.
    return uint8_t(std::lround(float(a) + (float(b) - float(a)) * f));
}

} // namespace

// ---- Resources ---------------------------------------------------------------------------------

void CFileResources::Release()
{
    // Pointers are nulled so a second Release, or a later Render, finds nothing to use; the
    // textures vector keeps its length.
    for (ITexture*& texture : textures)
    {
        delete texture;
        texture = nullptr;
    }
    delete buffer;
    buffer = nullptr;
    bufferQuads = 0;
}

// ---- Emitter -----------------------------------------------------------------------------------

CEmitter::CEmitter(std::shared_ptr<CFileResources> resources, size_t description, uint32_t serial)
    : mResources(std::move(resources)), mDescription(description)
{
    // The serial counts emitters made from one file, so emitters of the same description draw
    // different random sequences, yet a run with the same file repeats them.
    mRandom.Seed(Description().seed + serial);
}

float CEmitter::Pick(const CRange& range)
{
    return range.low + (range.high - range.low) * KV50::RandomFloat(mRandom);
}

void CEmitter::StepAt(float t, float dt, float x, float y, float z, int32_t)
{
    mX = x;
    mY = y;
    mZ = z;
    // Kept for IsAlive, which compares the end of this step with the duration.
    mTime = t + dt;
    const CEmitterDescription& d = Description();
    // A duration of 0 or below never stops emission.
    if (d.duration > 0.0f && t >= d.duration) return;
    // Fractions carry over: rate 50 and dt 0.016 give 0.8 (nothing), then 1.6, so one particle
    // with 0.6 left.
    mDue += d.rate * dt;
    // Written this way so a NaN count also emits nothing.
    if (!(mDue >= 1.0f)) return;
    // Whole particles are due; those with no room are dropped. Counted at once, since a float count
    // above 2^24 no longer changes by one.
    const float whole = std::floor(mDue);
    mDue -= whole;
    // Room never goes negative. Example: max 256 with 250 live and 10 due emits 6; the other 4 are
    // dropped, not carried.
    const size_t room = size_t(d.maxParticles) - std::min(mParticles.size(), size_t(d.maxParticles));
    const size_t emitted = whole < float(room) ? size_t(whole) : room;
    for (size_t i = 0; i < emitted; ++i)
    {
        // For a random value r the heading is direction + (r - 0.5) * spread degrees; r = 0.5
        // gives the mean heading.
        const float heading = (d.direction + (KV50::RandomFloat(mRandom) - 0.5f) * d.spread) * kDegrees;
        const float speed = Pick(d.speed);
        // Life is at least 0.001 s, so Render's age / life never divides by zero, even for a
        // negative life range.
        mParticles.push_back({x, y, std::cos(heading) * speed, std::sin(heading) * speed, 0.0f,
                              std::max(Pick(d.life), 0.001f), Pick(d.swirl) * kDegrees});
    }
}

void CEmitter::Advance(float, float dt)
{
    const CEmitterDescription& d = Description();
    // Compacts in place: survivors move forward in order, kept counts them, and the resize drops
    // the rest.
    size_t kept = 0;
    for (CParticle& p : mParticles)
    {
        p.age += dt;
        // A particle dies as soon as its age reaches its life, before it moves.
        if (p.age >= p.life) continue;
        if (p.swirl != 0.0f)
        {
            // Turns the velocity by swirl * dt radians: at 90 degrees a second and dt = 1, (10, 0)
            // becomes (0, 10).
            const float c = std::cos(p.swirl * dt);
            const float s = std::sin(p.swirl * dt);
            const float vx = p.vx * c - p.vy * s;
            p.vy = p.vx * s + p.vy * c;
            p.vx = vx;
        }
        // Velocity changes before position, so this step's gravity already moves the particle.
        p.vx += d.gravityX * dt;
        p.vy += d.gravityY * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        mParticles[kept++] = p;
    }
    mParticles.resize(kept);
}

bool CEmitter::IsAlive() const
{
    const CEmitterDescription& d = Description();
    // StepAt moves the emitter without moving its particles, so this only decides whether to keep
    // stepping; it is alive while particles remain, forever without a duration, or until the last
    // step's end reaches the duration.
    return !mParticles.empty() || d.duration <= 0.0f || mTime < d.duration;
}

void CEmitter::SetPosition(float x, float y, float z)
{
    // Live particles shift by the difference in x and y; z is only replaced.
    const float dx = x - mX;
    const float dy = y - mY;
    for (CParticle& p : mParticles)
    {
        p.x += dx;
        p.y += dy;
    }
    mX = x;
    mY = y;
    mZ = z;
}

void CEmitter::GetPosition(float* x, float* y, float* z) const
{
    *x = mX;
    *y = mY;
    *z = mZ;
}

void CEmitter::Render()
{
    IDevice* device = mResources->library->device;
    IVertexBuffer* buffer = mResources->buffer;
    // Nothing is drawn before SetDevice or after Finish, without a buffer (none made, failed, or
    // released), or with no particles.
    if (!device || !buffer || mParticles.empty()) return;
    const CEmitterDescription& d = Description();
    // Several rounds happen only when the library's quad limit made the buffer smaller than
    // maxParticles; each round refills the buffer from vertex 0.
    const uint32_t batch = mResources->bufferQuads;
    size_t next = 0;
    while (next < mParticles.size())
    {
        // A failed lock leaves this frame's remaining particles undrawn.
        if (buffer->Lock() != 0) return;
        auto* vertices = reinterpret_cast<CVertex*>(buffer->GetBuffer());
        uint32_t quads = 0;
        for (; quads < batch && next < mParticles.size(); ++quads, ++next)
        {
            const CParticle& p = mParticles[next];
            const float f = std::clamp(p.age / p.life, 0.0f, 1.0f);
            // The side runs from size.low at birth to size.high at death: sizes 8,4 at f = 0.5
            // give side 6, half 3.
            const float half = 0.5f * (d.size.low + (d.size.high - d.size.low) * f);
            // Packs 0xAARRGGBB from the red, green, blue, alpha byte arrays.
            const uint32_t colour = uint32_t(Mix(d.colourStart[3], d.colourEnd[3], f)) << 24 |
                                    uint32_t(Mix(d.colourStart[0], d.colourEnd[0], f)) << 16 |
                                    uint32_t(Mix(d.colourStart[1], d.colourEnd[1], f)) << 8 |
                                    uint32_t(Mix(d.colourStart[2], d.colourEnd[2], f));
            CVertex* q = vertices + 4 * quads;
            // Corners go top-left, top-right, bottom-right, bottom-left, with u and v running 0 to
            // 1 across the quad.
            q[0] = {p.x - half, p.y - half, mZ, 1.0f, colour, 0.0f, 0.0f};
            q[1] = {p.x + half, p.y - half, mZ, 1.0f, colour, 1.0f, 0.0f};
            q[2] = {p.x + half, p.y + half, mZ, 1.0f, colour, 1.0f, 1.0f};
            q[3] = {p.x - half, p.y + half, mZ, 1.0f, colour, 0.0f, 1.0f};
        }
        buffer->Unlock();
        // A null texture (none named, left out or failed) draws plain quads; state is set again
        // for each batch.
        device->SetTexture(mResources->textures[mDescription]);
        if (d.additive)
            device->SetBlendMode(kBlendSrcAlpha, kBlendOne);
        else
            device->SetBlendMode(kBlendSrcAlphaNormal, kBlendInvSrcAlpha);
        device->DrawQuads(buffer, 0, quads);
    }
}

void CEmitter::Delete(int32_t)
{
    // The caller's pointer is dead afterwards.
    delete this;
}

// ---- Effect file -------------------------------------------------------------------------------

CEffectFile::CEffectFile(std::shared_ptr<CFileResources> resources, std::set<CEffectFile*>* registry)
    : mResources(std::move(resources)), mRegistry(registry)
{
    // Registered so Finish and the library's destructor reach this file.
    mRegistry->insert(this);
}

void CEffectFile::CreateDeviceObjects()
{
    CFileResources& r = *mResources;
    IDevice* device = r.library->device;
    // Without a device nothing changes, and objects already made stay.
    if (!device) return;
    // Objects from an earlier call are freed before new ones replace them.
    r.Release();
    r.textures.assign(r.descriptions.size(), nullptr);
    // Starts at 1 so the buffer holds at least one quad.
    int32_t largest = 1;
    uint64_t pixelsLeft = kMaxTexturePixels;
    // Pixels of each picture read so far: one that no longer fits is not read again.
    std::map<str, uint64_t> pictureSizes;
    std::set<str> leftOut;
    for (size_t i = 0; i < r.descriptions.size(); ++i)
    {
        const CEmitterDescription& d = r.descriptions[i];
        largest = std::max(largest, d.maxParticles);
        if (d.texture.IsEmpty()) continue;
        KV50::TColor32* pixels = nullptr;
        int width = 0;
        int height = 0;
        const auto known = pictureSizes.find(d.texture);
        // A picture is read again for each emitter naming it while it fits, so each emitter gets
        // its own texture object.
        if ((known == pictureSizes.end() || known->second <= pixelsLeft) &&
            !KV50::ReadPngImage(d.texture.CStr(), &pixels, &width, &height))
        {
            KV50::LogLine(str::Format("Particle library: texture %s of emitter %s not readable",
                                      d.texture.CStr(), d.name.CStr()));
            continue;
        }
        // Pixels stay null only when the read was skipped, and then the size is known.
        const uint64_t picture = pixels ? uint64_t(width) * uint64_t(height) : known->second;
        if (picture > pixelsLeft)
        {
            if (pixels) KV50::ReleasePngPixels(pixels);
            if (leftOut.insert(d.texture).second)
                KV50::LogLine(str::Format(
                    "Particle library: texture %s left out: the textures of %s would pass "
                    "%llu pixels",
                    d.texture.CStr(), r.path.CStr(), static_cast<unsigned long long>(kMaxTexturePixels)));
            // Recorded even when left out, so later emitters naming it skip the read.
            pictureSizes[d.texture] = picture;
            continue;
        }
        pictureSizes[d.texture] = picture;
        pixelsLeft -= picture;
        // The device takes the library's byte order: red, green, blue, alpha.
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
        for (size_t p = 0; p < size_t(width) * size_t(height); ++p)
        {
            const uint32_t v = pixels[p].value;
            bytes[4 * p] = uint8_t(v >> 16);
            bytes[4 * p + 1] = uint8_t(v >> 8);
            bytes[4 * p + 2] = uint8_t(v);
            bytes[4 * p + 3] = uint8_t(v >> 24);
        }
        KV50::ReleasePngPixels(pixels);
        CBitmap* bitmap = nullptr;
        // The bitmap only points at bytes, which live until this iteration ends; it is deleted
        // after the texture is made.
        if (device->CreateBitmap(&bitmap, bytes.data(), uint32_t(width), uint32_t(height), 0) == 0 && bitmap)
        {
            // A failed texture is reset to null, so the emitter draws plain quads.
            if (device->CreateTexture(&r.textures[i], bitmap) != 0) r.textures[i] = nullptr;
        }
        delete bitmap;
    }
    // Sized for the largest maxParticles, capped by the library's quad limit: emitters of 256 and
    // 1000 give 1000 quads, 4000 vertices of 28 bytes.
    const uint32_t quads = std::min<uint32_t>(uint32_t(largest), r.library->maxQuads);
    // On failure the buffer stays null and bufferQuads 0, so Render draws nothing.
    if (device->CreateVertexBuffer(&r.buffer, quads * 4, sizeof(CVertex), 0) != 0)
        r.buffer = nullptr;
    else
        r.bufferQuads = quads;
}

void CEffectFile::DestroyDeviceObjects()
{
    mResources->Release();
}

IEmbrixEmitter* CEffectFile::CreateEmitter(uint32_t descriptionId, uint32_t)
{
    const std::vector<CEmitterDescription>& descriptions = mResources->descriptions;
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        // Ids are 1-based positions from LoadEffectFile, so id n is description n - 1.
        if (descriptions[i].id == descriptionId) return new CEmitter(mResources, i, mEmitterSerial++);
    }
    return nullptr;
}

IEmbrixEmitterDescription* CEffectFile::GetEmitterDescription(int32_t index)
{
    std::vector<CEmitterDescription>& descriptions = mResources->descriptions;
    return index >= 0 && size_t(index) < descriptions.size() ? &descriptions[size_t(index)] : nullptr;
}

void CEffectFile::Delete(int32_t)
{
    // Leaves the library's set only while it still has one.
    if (mRegistry) mRegistry->erase(this);
    // Emitters still holding the shared resources keep their descriptions but draw nothing from
    // now on.
    mResources->Release();
    delete this;
}

// ---- Library -----------------------------------------------------------------------------------

CParticleLibrary::CParticleLibrary() : mState(std::make_shared<CLibraryState>())
{
    // Held in the shared state so files read the limit through their resources.
    mState->maxQuads = kMaxQuads;
}

CParticleLibrary::~CParticleLibrary()
{
    // Device objects of every file go first; the files that remain are then orphaned.
    Finish();
    for (CEffectFile* file : mFiles)
        file->Orphan();
}

IEmbrixParticleFile* CParticleLibrary::LoadEffectFile(const char* path)
{
    KV50::TXmlDocument document;
    const TiXmlElement* root = document.LoadFile(path) ? document.RootElement() : nullptr;
    if (!root)
    {
        KV50::LogLine(str::Format("Particle library: effect file %s not readable", path));
        return nullptr;
    }
    auto resources = std::make_shared<CFileResources>();
    resources->library = mState;
    resources->path = path;
    // Only the first emitter's "seed" counts; a non-numeric one gives 0.
    uint32_t seed = 1;
    if (const char* text = root->FirstChildElement("emitter")
                               ? root->FirstChildElement("emitter")->Attribute("seed")
                               : nullptr)
        seed = uint32_t(std::strtoul(text, nullptr, 10));
    for (const TiXmlElement* e = root->FirstChildElement("emitter"); e; e = e->NextSiblingElement("emitter"))
    {
        // Checked before each push, so the 65th and later emitters are dropped with one log line.
        if (resources->descriptions.size() == kMaxEmitters)
        {
            KV50::LogLine(
                str::Format("Particle library: effect file %s has more than %zu emitters; the rest are "
                            "left out",
                            path, kMaxEmitters));
            break;
        }
        const auto id = uint32_t(resources->descriptions.size() + 1);
        // A file seed of 100 gives 100, 101, 102 to the first three emitters.
        resources->descriptions.push_back(ReadDescription(*e, id, seed + id - 1, path));
    }
    if (resources->descriptions.empty())
    {
        KV50::LogLine(str::Format("Particle library: effect file %s has no emitter", path));
        // The resources are freed here, since nothing else shares them yet.
        return nullptr;
    }
    // Sized to match, so Render can index textures before CreateDeviceObjects (all entries null).
    resources->textures.assign(resources->descriptions.size(), nullptr);
    return new CEffectFile(std::move(resources), &mFiles);
}

void CParticleLibrary::SetDevice(IDevice* device)
{
    // Read at draw time by every file and emitter; device objects are only made by
    // CreateDeviceObjects.
    mState->device = device;
}

void CParticleLibrary::Finish()
{
    // Every file frees its objects while the device is still known, so none outlives it.
    for (CEffectFile* file : mFiles)
        file->DestroyDeviceObjects();
    mState->device = nullptr;
}

IEmbrixParticleLibrary* CreateParticleLibrary(uint32_t version)
{
    // Any other version is refused with a log line.
    if (version != kLibraryVersion)
    {
        KV50::LogLine(str::Format("Particle library: version 0x%x refused", version));
        return nullptr;
    }
    return new CParticleLibrary();
}

void DestroyParticleLibrary(IEmbrixParticleLibrary* library)
{
    // Valid only for pointers from CreateParticleLibrary; null deletes nothing.
    delete static_cast<CParticleLibrary*>(library);
}

} // namespace EmbrixParticles
