#pragma once

// The particle library's own classes behind the interfaces of embrix.h. Files, their emitters and
// the library share the device state and each file's resources, so an emitter or a file outliving
// the object it came from draws nothing instead of reaching freed memory.

#include "core/random.h"
#include "core/str.h"
#include "media/particles/embrix/embrix.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace EmbrixParticles
{

// What every object of one library reaches: the device (null before SetDevice and after Finish).
struct CLibraryState
{
    EmbrixGraphics::IDevice* device = nullptr;
    uint16_t maxQuads = 0;
};

struct CRange
{
    float low = 0.0f;
    float high = 0.0f;
};

// One "emitter" element.
class CEmitterDescription final : public IEmbrixEmitterDescription
{
public:
    uint32_t GetId() const override { return id; }

    uint32_t id = 0;
    KV50::str name;
    KV50::str texture;
    bool additive = true;
    int32_t maxParticles = 256;
    float rate = 50.0f;
    float duration = 1.0f;
    CRange life{1.0f, 1.0f};
    CRange speed{50.0f, 50.0f};
    float direction = -90.0f;
    float spread = 360.0f;
    CRange swirl;
    float gravityX = 0.0f;
    float gravityY = 0.0f;
    CRange size{8.0f, 8.0f};
    uint8_t colourStart[4] = {255, 255, 255, 255};
    uint8_t colourEnd[4] = {255, 255, 255, 0};
    uint32_t seed = 1;
};

// A file's device objects per description, shared with its emitters.
struct CFileResources
{
    std::shared_ptr<CLibraryState> library;
    // The effect file, for log lines.
    KV50::str path;
    std::vector<CEmitterDescription> descriptions;
    // One per description; null without a texture or a device.
    std::vector<EmbrixGraphics::ITexture*> textures;
    // Library vertices of the largest batch; null without a device.
    EmbrixGraphics::IVertexBuffer* buffer = nullptr;
    uint32_t bufferQuads = 0;

    ~CFileResources() { Release(); }
    void Release();
};

class CEmitter final : public IEmbrixEmitter
{
public:
    CEmitter(std::shared_ptr<CFileResources> resources, size_t description, uint32_t serial);

    void Render() override;
    void StepAt(float t, float dt, float x, float y, float z, int32_t flags) override;
    void Advance(float t, float dt) override;
    bool IsAlive() const override;
    void SetPosition(float x, float y, float z) override;
    void GetPosition(float* x, float* y, float* z) const override;
    void Delete(int32_t flags) override;

    int32_t GetLiveCount() const { return int32_t(mParticles.size()); }

    struct CParticle
    {
        float x, y, vx, vy, age, life, swirl;
    };
    const std::vector<CParticle>& GetParticles() const { return mParticles; }

private:
    ~CEmitter() override = default;
    const CEmitterDescription& Description() const { return mResources->descriptions[mDescription]; }
    float Pick(const CRange& range);

    std::shared_ptr<CFileResources> mResources;
    size_t mDescription;
    KV50::TRandom mRandom;
    std::vector<CParticle> mParticles;
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;
    float mDue = 0.0f;
    float mTime = 0.0f;
};

class CEffectFile final : public IEmbrixParticleFile
{
public:
    CEffectFile(std::shared_ptr<CFileResources> resources, std::set<CEffectFile*>* registry);

    void CreateDeviceObjects() override;
    void DestroyDeviceObjects() override;
    IEmbrixEmitter* CreateEmitter(uint32_t descriptionId, uint32_t reserved) override;
    IEmbrixEmitterDescription* GetEmitterDescription(int32_t index) override;
    void Delete(int32_t flags) override;

    // The library goes away first: the file stays usable without it.
    void Orphan() { mRegistry = nullptr; }
    const CFileResources& GetResources() const { return *mResources; }

private:
    ~CEffectFile() override = default;

    std::shared_ptr<CFileResources> mResources;
    std::set<CEffectFile*>* mRegistry;
    uint32_t mEmitterSerial = 0;
};

class CParticleLibrary final : public IEmbrixParticleLibrary
{
public:
    static constexpr uint16_t kMaxQuads = 4096;

    CParticleLibrary();
    ~CParticleLibrary() override;

    IEmbrixParticleFile* LoadEffectFile(const char* path) override;
    void SetDevice(EmbrixGraphics::IDevice* device) override;
    void Finish() override;
    uint16_t GetMaxQuads() const override { return kMaxQuads; }

private:
    std::shared_ptr<CLibraryState> mState;
    std::set<CEffectFile*> mFiles;
};

} // namespace EmbrixParticles
