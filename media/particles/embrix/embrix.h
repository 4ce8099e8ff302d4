#pragma once

// The particle-effects library: effect files of emitters that simulate and draw textured quads
// through a graphics device the program supplies (embrix_graphics.h). The program reaches it only
// through the two entry points and the interfaces below. Objects the library hands out are deleted
// through their Delete operations; times are seconds. Main thread only.
//
// Effect files are XML: a root element with one "emitter" element per emitter. Emitter attributes
// (ranges are "low,high"; a single number is both ends):
//   "name"          text, for messages
//   "texture"       image file (virtual path), drawn on every quad; none draws plain quads
//   "blend"         "add" (additive) or "normal"
//   "max"           live particles at most (1 to 16384, default 256)
//   "rate"          particles emitted per second (0 to 100000, default 50)
//   "duration"      seconds of emission; 0 emits until the emitter is deleted (default 1)
//   "life"          seconds a particle lives (range, default 1)
//   "speed"         pixels per second at birth (range, default 50)
//   "direction"     degrees of the mean heading, 0 pointing right, 90 down (default -90)
//   "spread"        degrees of the heading's range around the mean (default 360)
//   "swirl"         degrees per second the velocity turns (range, default 0)
//   "gravity"       pixels per second squared, "x,y" (default 0,0)
//   "size"          quad side at birth and at death (default 8,8)
//   "colour_start", "colour_end"   "r,g,b,a" bytes at birth and at death (default white to clear)
//   "seed"          the first emitter of the file seeds with it, each further one with one more
// A file has at most 64 emitters (later ones are left out), and its textures together at most
// 4,194,304 pixels (a texture past that is not kept; its emitter draws plain quads); a rate out of
// its range is held to it. Each of these is logged with the file's name.

#include "media/particles/embrix/embrix_graphics.h"

#include <cstdint>

namespace EmbrixParticles
{

// The only version CreateParticleLibrary accepts.
inline constexpr uint32_t kLibraryVersion = 0x1010A;

class IEmbrixEmitter
{
public:
    // Draws the live particles through the device.
    virtual void Render() = 0;
    // Places the emitter at (x, y, z) and emits the particles due in dt; t is seconds since start.
    virtual void StepAt(float t, float dt, float x, float y, float z, int32_t flags) = 0;
    // Ages and moves the live particles by dt.
    virtual void Advance(float t, float dt) = 0;
    // True while it still emits or has live particles.
    virtual bool IsAlive() const = 0;
    // Moves the emitter and its live particles by the difference.
    virtual void SetPosition(float x, float y, float z) = 0;
    virtual void GetPosition(float* x, float* y, float* z) const = 0;
    virtual void Delete(int32_t flags) = 0;

protected:
    virtual ~IEmbrixEmitter() = default;
};

class IEmbrixEmitterDescription
{
public:
    virtual uint32_t GetId() const = 0;

protected:
    virtual ~IEmbrixEmitterDescription() = default;
};

class IEmbrixParticleFile
{
public:
    // Textures and vertex buffers on the library's device (none without a device).
    virtual void CreateDeviceObjects() = 0;
    virtual void DestroyDeviceObjects() = 0;
    // A new emitter of the described kind; null for an unknown id.
    virtual IEmbrixEmitter* CreateEmitter(uint32_t descriptionId, uint32_t reserved) = 0;
    // Null beyond the file's emitters.
    virtual IEmbrixEmitterDescription* GetEmitterDescription(int32_t index) = 0;
    virtual void Delete(int32_t flags) = 0;

protected:
    virtual ~IEmbrixParticleFile() = default;
};

class IEmbrixParticleLibrary
{
public:
    // Null (logged) when the file is missing or describes no emitter.
    virtual IEmbrixParticleFile* LoadEffectFile(const char* path) = 0;
    // The device every later draw goes through; it must outlive its use (Finish ends it).
    virtual void SetDevice(EmbrixGraphics::IDevice* device) = 0;
    // Releases everything the library holds of the device.
    virtual void Finish() = 0;
    // Quads drawn by one DrawQuads at most (at most 16384, so 16-bit indices reach them).
    virtual uint16_t GetMaxQuads() const = 0;

protected:
    virtual ~IEmbrixParticleLibrary() = default;
};

// Null for any other version than kLibraryVersion.
IEmbrixParticleLibrary* CreateParticleLibrary(uint32_t version);
void DestroyParticleLibrary(IEmbrixParticleLibrary* library);

} // namespace EmbrixParticles
