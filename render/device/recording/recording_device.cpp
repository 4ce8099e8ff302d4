/*
 * A device that draws nothing. Every call appends its name and numeric arguments to a
 * mutex-guarded log shared with the resources it creates. It keeps enough state (render, stage and
 * sampler states, transforms, lights, bound targets and textures, viewport, scissor, scene flag)
 * for getters to answer, and checks arguments before accepting them. FailNext arms a one-shot
 * result per operation name, which the next matching call consumes; a standing lock failure
 * affects every surface lock. Surfaces own zeroed memory of their format so locks yield real
 * pointers; textures hold one surface per level and face, and every resource takes a numeric id
 * from the recorder for the log.
 */
#include "render/device/recording/recording_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KV50
{

// ---------------------------------------------------------------------------------------------
// The log.

std::string TRecordedCall::ToString() const
{
    // Renders a call as its name and comma-separated arguments in brackets, e.g. Clear(1, 3, 0, 1,
    // 0).
    std::string text = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
    {
        char buffer[64];
        double a = args[i];
        // Whole values below 1e15 print as integers, so a colour such as 4278255360 prints whole
        // instead of as %g's 4.27826e+09. The bound keeps the cast within long long. Other values
        // take %g, so 0.5 prints as 0.5.
        if (std::isfinite(a) && a == std::floor(a) && std::fabs(a) < 1e15)
        {
            std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(a));
        }
        else
        {
            std::snprintf(buffer, sizeof(buffer), "%g", a);
        }
        if (i > 0)
        {
            text += ", ";
        }
        text += buffer;
    }
    return text + ")";
}

void TCallRecorder::Record(std::string name, std::vector<double> args)
{
    // The same mutex guards the log, the id counter and both failure settings.
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(TRecordedCall{std::move(name), std::move(args)});
}

std::vector<TRecordedCall> TCallRecorder::Calls() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Returns a copy, so later records leave the caller's vector unchanged.
    return mCalls;
}

void TCallRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

uint32_t TCallRecorder::NextId()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Post-increment gives each resource a distinct id, in creation order.
    return mNextId++;
}

void TCallRecorder::ArmFailure(const std::string& operation, TDevResult code)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Arming an operation again replaces its code rather than queueing a second failure.
    mArmed[operation] = code;
}

// One-shot: an armed code is returned once and erased. With nothing armed the result is DEV_OK,
// which callers test to decide whether to fail.
TDevResult TCallRecorder::TakeFailure(const std::string& operation)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mArmed.find(operation);
    if (it == mArmed.end())
    {
        return DEV_OK;
    }
    TDevResult code = it->second;
    mArmed.erase(it);
    return code;
}

void TCallRecorder::SetLockFailure(TDevResult code)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Unlike armed failures, this persists until changed; setting DEV_OK turns it off, because
    // Lock treats DEV_OK as no failure.
    mLockFailure = code;
}

TDevResult TCallRecorder::LockFailure() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLockFailure;
}

// ---------------------------------------------------------------------------------------------
// Resources.

namespace
{

// Base that gives each recording resource its log id. IdOf reaches it from a device resource
// pointer through dynamic_cast.
class TRecordingIdentity
{
public:
    explicit TRecordingIdentity(uint32_t id) : mId(id) {}
    virtual ~TRecordingIdentity() = default;
    uint32_t Id() const { return mId; }

private:
    uint32_t mId;
};

// Pixel memory of one surface in its format; depth surfaces hold none.
class TRecordingSurface : public TDeviceSurface, public TRecordingIdentity
{
public:
    // The identity base is initialised before the members, so NextId runs on recorder before the
    // member initialiser moves from it.
    TRecordingSurface(std::shared_ptr<TCallRecorder> recorder, const TDevSurfaceDesc& desc)
        : TRecordingIdentity(recorder->NextId()), mRecorder(std::move(recorder)), mDesc(desc)
    {
        // Depth formats get 0 bytes per pixel, so pitch and memory are empty and every lock on
        // them fails with DEVERR_INVALIDCALL.
        uint32_t bpp = DevIsDepthFormat(desc.Format) ? 0 : DevFormatBytesPerPixel(desc.Format);
        mPitch = desc.Width * bpp;
        // A 64-wide surface at 4 bytes per pixel has pitch 256; a 64x32 one gets 8192 zero bytes.
        mMemory.assign(static_cast<size_t>(mPitch) * desc.Height, 0);
    }

    TDevResult GetDesc(TDevSurfaceDesc* desc) override
    {
        if (desc == nullptr)
        {
            return DEVERR_INVALIDCALL;
        }
        *desc = mDesc;
        return DEV_OK;
    }

    TDevResult LockRect(TDevLockedRect* locked, const TDevRect* rect, uint32_t flags) override
    {
        // The call is logged before Lock checks anything, so failed locks appear in the log.
        mRecorder->Record("Surface.LockRect", {double(Id()), double(flags)});
        return Lock(locked, rect, "Surface.LockRect");
    }

    TDevResult UnlockRect() override
    {
        mRecorder->Record("Surface.UnlockRect", {double(Id())});
        return Unlock("Surface.UnlockRect");
    }

    // Shared by texture levels, which log under their texture's name.
    TDevResult Lock(TDevLockedRect* locked, const TDevRect* rect, const std::string& operation)
    {
        // An armed failure for this operation wins; the standing lock failure applies only when
        // none is armed. Either way the surface stays unlocked.
        TDevResult failure = mRecorder->TakeFailure(operation);
        if (failure == DEV_OK)
        {
            failure = mRecorder->LockFailure();
        }
        if (failure != DEV_OK)
        {
            return failure;
        }
        // A null output, a depth surface (pitch 0) or a second lock before unlocking is refused.
        if (locked == nullptr || mPitch == 0 || mLocked)
        {
            return DEVERR_INVALIDCALL;
        }
        TDevRect area{0, 0, int32_t(mDesc.Width), int32_t(mDesc.Height)};
        if (rect != nullptr)
        {
            // The rectangle must lie inside the surface, with right and bottom exclusive. An empty
            // rectangle such as left == right passes.
            if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom ||
                rect->left > rect->right || rect->top > rect->bottom)
            {
                return DEVERR_INVALIDCALL;
            }
            area = *rect;
        }
        mLocked = true;
        locked->Pitch = int32_t(mPitch);
        // Pitch stays the full row, so rows of the rectangle remain Pitch apart. mPitch / Width is
        // bytes per pixel: pitch 256 over width 64 is 4, so left 3, top 2 give offset 2*256 + 3*4
        // = 524.
        locked->pBits = mMemory.data() + static_cast<size_t>(area.top) * mPitch +
                        static_cast<size_t>(area.left) * (mPitch / std::max(1u, mDesc.Width));
        return DEV_OK;
    }

    TDevResult Unlock(const std::string& operation)
    {
        // Only armed failures apply here, not the standing lock failure. An armed failure leaves
        // the surface locked.
        TDevResult failure = mRecorder->TakeFailure(operation);
        if (failure != DEV_OK)
        {
            return failure;
        }
        if (!mLocked)
        {
            return DEVERR_INVALIDCALL;
        }
        mLocked = false;
        return DEV_OK;
    }

    const TDevSurfaceDesc& Desc() const { return mDesc; }
    // Writable access for GetRenderTargetData, which overwrites the whole buffer.
    std::vector<uint8_t>& Memory() { return mMemory; }
    bool IsLocked() const { return mLocked; }

private:
    std::shared_ptr<TCallRecorder> mRecorder;
    TDevSurfaceDesc mDesc;
    uint32_t mPitch = 0;
    std::vector<uint8_t> mMemory;
    bool mLocked = false;
};

// Counts halvings of the longer side down to 1: 256x64 halves 256 eight times, giving 9 levels,
// and 1x1 gives 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    uint32_t side = std::max(width, height);
    while (side > 1)
    {
        side >>= 1;
        ++levels;
    }
    return levels;
}

std::vector<std::unique_ptr<TRecordingSurface>> MakeLevels(const std::shared_ptr<TCallRecorder>& recorder,
                                                           uint32_t width, uint32_t height, uint32_t levels,
                                                           uint32_t usage, TDevFormat format, TDevPool pool)
{
    std::vector<std::unique_ptr<TRecordingSurface>> result;
    for (uint32_t level = 0; level < levels; ++level)
    {
        TDevSurfaceDesc desc;
        desc.Format = format;
        desc.Type = RTYPE_SURFACE;
        desc.Usage = usage;
        desc.Pool = pool;
        // Each level halves but never drops below 1: level 3 of 16x4 is 2x1.
        desc.Width = std::max(1u, width >> level);
        desc.Height = std::max(1u, height >> level);
        // Each level is its own surface, with its own id and memory.
        result.push_back(std::make_unique<TRecordingSurface>(recorder, desc));
    }
    return result;
}

class TRecordingTexture : public TDeviceTexture,
                          public TRecordingIdentity,
                          public std::enable_shared_from_this<TRecordingTexture>
{
public:
    // levels arrives already adjusted by CreateTexture, which replaces 0 or too many with the full
    // chain.
    TRecordingTexture(std::shared_ptr<TCallRecorder> recorder, uint32_t width, uint32_t height,
                      uint32_t levels, uint32_t usage, TDevFormat format, TDevPool pool)
        : TRecordingIdentity(recorder->NextId()), mRecorder(recorder),
          mLevels(MakeLevels(recorder, width, height, levels, usage, format, pool))
    {
    }

    uint32_t GetLevelCount() override { return uint32_t(mLevels.size()); }

    void PreLoad() override { mRecorder->Record("Texture.PreLoad", {double(Id())}); }

    // Reads a level's description without logging.
    TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) override
    {
        if (level >= mLevels.size())
        {
            return DEVERR_INVALIDCALL;
        }
        return mLevels[level]->GetDesc(desc);
    }

    TDevResult LockRect(uint32_t level, TDevLockedRect* locked, const TDevRect* rect, uint32_t flags) override
    {
        // Logged under the texture's id. The level locks under the name Texture.LockRect, so
        // FailNext on that name hits texture locks and not Surface.LockRect.
        mRecorder->Record("Texture.LockRect", {double(Id()), double(level), double(flags)});
        if (level >= mLevels.size())
        {
            return DEVERR_INVALIDCALL;
        }
        return mLevels[level]->Lock(locked, rect, "Texture.LockRect");
    }

    TDevResult UnlockRect(uint32_t level) override
    {
        mRecorder->Record("Texture.UnlockRect", {double(Id()), double(level)});
        if (level >= mLevels.size())
        {
            return DEVERR_INVALIDCALL;
        }
        return mLevels[level]->Unlock("Texture.UnlockRect");
    }

    TDevResult GetSurfaceLevel(uint32_t level, TDeviceSurfacePtr& surface) override
    {
        mRecorder->Record("Texture.GetSurfaceLevel", {double(Id()), double(level)});
        // Cleared first, so every failure returns an empty handle.
        surface.reset();
        TDevResult failure = mRecorder->TakeFailure("Texture.GetSurfaceLevel");
        if (failure != DEV_OK)
        {
            return failure;
        }
        if (level >= mLevels.size())
        {
            return DEVERR_INVALIDCALL;
        }
        // The level handle shares the texture's ownership, so it keeps the texture alive.
        surface = TDeviceSurfacePtr(shared_from_this(), mLevels[level].get());
        return DEV_OK;
    }

private:
    std::shared_ptr<TCallRecorder> mRecorder;
    std::vector<std::unique_ptr<TRecordingSurface>> mLevels;
};

class TRecordingCubeTexture : public TDeviceCubeTexture,
                              public TRecordingIdentity,
                              public std::enable_shared_from_this<TRecordingCubeTexture>
{
public:
    // Six faces, each its own chain of square levels. The count is stored once because every face
    // has the same number.
    TRecordingCubeTexture(std::shared_ptr<TCallRecorder> recorder, uint32_t edge, uint32_t levels,
                          uint32_t usage, TDevFormat format, TDevPool pool)
        : TRecordingIdentity(recorder->NextId()), mRecorder(recorder), mLevelCount(levels)
    {
        for (auto& face : mFaces)
        {
            face = MakeLevels(recorder, edge, edge, levels, usage, format, pool);
        }
    }

    uint32_t GetLevelCount() override { return mLevelCount; }

    void PreLoad() override { mRecorder->Record("Cube.PreLoad", {double(Id())}); }

    TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) override
    {
        if (level >= mLevelCount)
        {
            return DEVERR_INVALIDCALL;
        }
        // All faces share sizes, so face 0 answers for each.
        return mFaces[0][level]->GetDesc(desc);
    }

    TDevResult LockRect(TDevCubeFace face, uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                        uint32_t flags) override
    {
        mRecorder->Record("Cube.LockRect", {double(Id()), double(face), double(level), double(flags)});
        // Faces above CUBEMAP_FACE_NEGATIVE_Z are refused, since face indexes mFaces directly.
        if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= mLevelCount)
        {
            return DEVERR_INVALIDCALL;
        }
        return mFaces[face][level]->Lock(locked, rect, "Cube.LockRect");
    }

    TDevResult UnlockRect(TDevCubeFace face, uint32_t level) override
    {
        mRecorder->Record("Cube.UnlockRect", {double(Id()), double(face), double(level)});
        if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= mLevelCount)
        {
            return DEVERR_INVALIDCALL;
        }
        return mFaces[face][level]->Unlock("Cube.UnlockRect");
    }

    TDevResult GetCubeMapSurface(TDevCubeFace face, uint32_t level, TDeviceSurfacePtr& surface) override
    {
        // Unlike Texture.GetSurfaceLevel, no armed failure is checked here.
        mRecorder->Record("Cube.GetCubeMapSurface", {double(Id()), double(face), double(level)});
        surface.reset();
        if (face > CUBEMAP_FACE_NEGATIVE_Z || level >= mLevelCount)
        {
            return DEVERR_INVALIDCALL;
        }
        // This handle also shares the cube's ownership, so a face surface keeps the whole cube
        // alive.
        surface = TDeviceSurfacePtr(shared_from_this(), mFaces[face][level].get());
        return DEV_OK;
    }

private:
    std::shared_ptr<TCallRecorder> mRecorder;
    uint32_t mLevelCount;
    std::vector<std::unique_ptr<TRecordingSurface>> mFaces[6];
};

class TRecordingShader : public TDeviceShader
{
public:
    explicit TRecordingShader(TDevProgram program) : mProgram(program) {}
    TDevProgram GetProgram() const override { return mProgram; }

private:
    TDevProgram mProgram;
};

// Holds nothing; the element list is only logged.
class TRecordingDeclaration : public TDeviceVertexDeclaration
{
};

class TRecordingQuery : public TDeviceQuery
{
public:
    // Copies the device's stats and not-ready count at creation, so later
    // EnableResourceManagerQuery calls do not reach existing queries.
    TRecordingQuery(TDevQueryType type, const TDevResourceManagerStats& stats, uint32_t notReady)
        : mType(type), mStats(stats), mNotReady(notReady)
    {
    }

    TDevQueryType GetQueryType() override { return mType; }

    uint32_t GetDataSize() override
    {
        // Resource-manager queries need the whole stats struct; every other type answers 4 bytes.
        return mType == QUERYTYPE_RESOURCEMANAGER ? uint32_t(sizeof(TDevResourceManagerStats)) : 4u;
    }

    // Issue does nothing; readiness depends only on the countdown in GetData.
    TDevResult Issue(uint32_t) override { return DEV_OK; }

    TDevResult GetData(void* data, uint32_t size, uint32_t) override
    {
        // The first mNotReady calls report DEV_S_FALSE and count down even with null data. A count
        // of 2 gives S_FALSE, S_FALSE, then data.
        if (mNotReady > 0)
        {
            --mNotReady;
            return DEV_S_FALSE;
        }
        if (data == nullptr || size < GetDataSize())
        {
            return DEVERR_INVALIDCALL;
        }
        if (mType == QUERYTYPE_RESOURCEMANAGER)
        {
            std::memcpy(data, &mStats, sizeof(mStats));
        }
        else
        {
            // Event and occlusion queries read as zeros.
            std::memset(data, 0, GetDataSize());
        }
        return DEV_OK;
    }

private:
    TDevQueryType mType;
    TDevResourceManagerStats mStats;
    uint32_t mNotReady;
};

// Null for empty handles and for surfaces from elsewhere.
TRecordingSurface* AsRecordingSurface(const TDeviceSurfacePtr& surface)
{
    return dynamic_cast<TRecordingSurface*>(surface.get());
}

// Vertices a primitive count uses: 4 triangles need 12 in a list and 6 in a strip or fan, and 3
// line-strip segments need 4. Points and other types take one per primitive.
uint32_t VertexCountOf(TDevPrimitiveType type, uint32_t primitives)
{
    switch (type)
    {
    case PT_LINELIST:
        return primitives * 2;
    case PT_LINESTRIP:
        return primitives + 1;
    case PT_TRIANGLELIST:
        return primitives * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return primitives;
    }
}

void AppendColor(std::vector<double>& args, const TDevColorValue& c)
{
    // Colours are logged in r, g, b, a order.
    args.insert(args.end(), {c.r, c.g, c.b, c.a});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The device.

TRecordingDevice::TRecordingDevice(uint32_t backBufferWidth, uint32_t backBufferHeight)
    : mRecorder(std::make_shared<TCallRecorder>())
{
    // The back buffer must exist first, because ResetStates reads its size for the viewport and
    // scissor.
    MakeBackBuffer(backBufferWidth, backBufferHeight);
    ResetStates();
}

TRecordingDevice::~TRecordingDevice() = default;

uint32_t TRecordingDevice::IdOf(const TDeviceResource* resource)
{
    // Null, and resources this device did not create, log as id 0.
    auto identity = dynamic_cast<const TRecordingIdentity*>(resource);
    return identity != nullptr ? identity->Id() : 0;
}

void TRecordingDevice::Record(std::string name, std::vector<double> args)
{
    mRecorder->Record(std::move(name), std::move(args));
}

TDevResult TRecordingDevice::TakeFailure(const std::string& operation)
{
    return mRecorder->TakeFailure(operation);
}

std::vector<TRecordedCall> TRecordingDevice::Calls() const
{
    return mRecorder->Calls();
}

std::vector<TRecordedCall> TRecordingDevice::CallsNamed(const std::string& name) const
{
    std::vector<TRecordedCall> result;
    // Filters a copy taken under the recorder's lock, so the scan itself holds no lock.
    for (auto& call : mRecorder->Calls())
    {
        if (call.name == name)
        {
            result.push_back(call);
        }
    }
    return result;
}

size_t TRecordingDevice::CountCalls(const std::string& name) const
{
    return CallsNamed(name).size();
}

std::vector<std::string> TRecordingDevice::CallTexts() const
{
    std::vector<std::string> result;
    for (auto& call : mRecorder->Calls())
    {
        result.push_back(call.ToString());
    }
    return result;
}

void TRecordingDevice::ClearCalls()
{
    mRecorder->Clear();
}

void TRecordingDevice::EnableResourceManagerQuery(const TDevResourceManagerStats& stats,
                                                  uint32_t notReadyCount)
{
    // Only queries created after this call see these stats and this count.
    mResourceQueryEnabled = true;
    mResourceStats = stats;
    mResourceQueryNotReady = notReadyCount;
}

void TRecordingDevice::FailNext(const std::string& operation, TDevResult code)
{
    mRecorder->ArmFailure(operation, code);
}

void TRecordingDevice::SetSurfaceLockFailure(TDevResult code)
{
    mRecorder->SetLockFailure(code);
}

TDeviceSurfacePtr TRecordingDevice::CurrentRenderTarget() const
{
    return mRenderTarget;
}

TDeviceSurfacePtr TRecordingDevice::CurrentDepthStencil() const
{
    return mDepthStencil;
}

TDeviceSurfacePtr TRecordingDevice::BackBuffer() const
{
    return mBackBuffer;
}

bool TRecordingDevice::InScene() const
{
    return mInScene;
}

bool TRecordingDevice::CursorVisible() const
{
    return mCursorVisible;
}

std::vector<uint8_t> TRecordingDevice::LastDrawVertices() const
{
    return mLastVertices;
}

std::vector<uint16_t> TRecordingDevice::LastDrawIndices() const
{
    return mLastIndices;
}

void TRecordingDevice::MakeBackBuffer(uint32_t width, uint32_t height)
{
    TDevSurfaceDesc desc;
    // The back buffer is an X8R8G8B8 render target; its automatic depth surface has the same size
    // in D24S8 and, being depth, no memory.
    desc.Format = FMT_X8R8G8B8;
    desc.Usage = USAGE_RENDERTARGET;
    desc.Pool = POOL_DEFAULT;
    desc.Width = width;
    desc.Height = height;
    // Replacing these drops only the device's references; handles given out earlier keep their
    // surfaces alive.
    mBackBuffer = std::make_shared<TRecordingSurface>(mRecorder, desc);
    desc.Format = FMT_D24S8;
    desc.Usage = USAGE_DEPTHSTENCIL;
    mAutoDepth = std::make_shared<TRecordingSurface>(mRecorder, desc);
}

void TRecordingDevice::ResetStates()
{
    for (uint32_t i = 0; i < kDevRenderStateCount; ++i)
    {
        mRenderStates[i] = DevDefaultRenderState(i);
    }
    for (uint32_t stage = 0; stage < kDevMaxTextureStages; ++stage)
    {
        for (uint32_t i = 0; i < kDevStageStateCount; ++i)
        {
            mStageStates[stage][i] = DevDefaultTextureStageState(stage, i);
        }
        for (uint32_t i = 0; i < kDevSamplerStateCount; ++i)
        {
            mSamplerStates[stage][i] = DevDefaultSamplerState(i);
        }
        // Bound textures are released as well, so a Reset drops the device's hold on them.
        mTextures[stage].reset();
    }
    // Transforms and lights are emptied, not set to values. GetTransform then answers a default
    // matrix, and GetLight fails until SetLight runs.
    mTransforms.clear();
    mLights.clear();
    mLightEnabled.clear();
    mMaterial = TDevMaterial();
    mFvf = 0;
    mVertexShader.reset();
    mPixelShader.reset();
    mDeclaration.reset();
    // Targets return to the back buffer and its automatic depth surface; viewport and scissor
    // cover the back buffer, with depth range 0 to 1.
    mRenderTarget = mBackBuffer;
    mDepthStencil = mAutoDepth;
    mInScene = false;
    auto& desc = AsRecordingSurface(mBackBuffer)->Desc();
    mViewport = TDevViewport{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    mScissor = TDevRect{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
}

void TRecordingDevice::TargetSize(uint32_t* width, uint32_t* height) const
{
    // The current target is always a recording surface, because SetRenderTarget accepts only those
    // and ResetStates binds the back buffer.
    auto& desc = AsRecordingSurface(mRenderTarget)->Desc();
    *width = desc.Width;
    *height = desc.Height;
}

TDevResult TRecordingDevice::GetDeviceCaps(TDevCaps* caps)
{
    Record("GetDeviceCaps", {});
    if (caps == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *caps = Caps();
    return DEV_OK;
}

TDevResult TRecordingDevice::CheckDeviceFormat(uint32_t adapter, TDevType deviceType,
                                               TDevFormat adapterFormat, uint32_t usage,
                                               TDevResourceType resourceType, TDevFormat checkFormat)
{
    Record("CheckDeviceFormat", {double(adapter), double(deviceType), double(adapterFormat), double(usage),
                                 double(resourceType), double(checkFormat)});
    // Only the checked format and usage decide the answer; adapter, device type, adapter format
    // and resource type are just logged.
    bool supported = ProfileSupports(checkFormat, usage);
    return supported ? DEV_OK : DEVERR_NOTAVAILABLE;
}

TDevResult TRecordingDevice::TestCooperativeLevel()
{
    Record("TestCooperativeLevel", {});
    // While loss is armed this reports DEVERR_DEVICENOTRESET, where Present and BeginScene report
    // DEVERR_DEVICELOST.
    return IsSimulatedLossArmed() ? DEVERR_DEVICENOTRESET : DEV_OK;
}

TDevResult TRecordingDevice::Reset(uint32_t backBufferWidth, uint32_t backBufferHeight)
{
    Record("Reset", {double(backBufferWidth), double(backBufferHeight)});
    // A zero width or height keeps the current back buffer and depth surface. In both cases the
    // loss ends and all state returns to defaults for the chosen size.
    if (backBufferWidth != 0 && backBufferHeight != 0)
    {
        MakeBackBuffer(backBufferWidth, backBufferHeight);
    }
    EndSimulatedLoss();
    ResetStates();
    return DEV_OK;
}

TDevResult TRecordingDevice::Present()
{
    Record("Present", {});
    // Present consumes no armed failure.
    return IsSimulatedLossArmed() ? DEVERR_DEVICELOST : DEV_OK;
}

TDevResult TRecordingDevice::BeginScene()
{
    Record("BeginScene", {});
    // Loss is checked before the armed failure, so a BeginScene failure armed during loss survives
    // and fires on a later call.
    if (IsSimulatedLossArmed())
    {
        return DEVERR_DEVICELOST;
    }
    TDevResult failure = TakeFailure("BeginScene");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // A nested BeginScene fails and leaves the scene flag unchanged.
    if (mInScene)
    {
        return DEVERR_INVALIDCALL;
    }
    mInScene = true;
    return DEV_OK;
}

TDevResult TRecordingDevice::EndScene()
{
    Record("EndScene", {});
    // Neither loss nor an armed failure affects EndScene; only a missing BeginScene does.
    if (!mInScene)
    {
        return DEVERR_INVALIDCALL;
    }
    mInScene = false;
    return DEV_OK;
}

TDevResult TRecordingDevice::Clear(uint32_t count, const TDevRect* rects, uint32_t flags, uint32_t color,
                                   float z, uint32_t stencil)
{
    Record("Clear", {double(count), double(flags), double(color), double(z), double(stencil)});
    // A nonzero count with null rects, or depth or stencil flags with no depth surface bound, is
    // refused without consuming an armed failure. Otherwise the armed code, or DEV_OK, is the
    // result; nothing is cleared.
    if ((count > 0 && rects == nullptr) || ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) != 0 && !mDepthStencil))
    {
        return DEVERR_INVALIDCALL;
    }
    return TakeFailure("Clear");
}

TDevResult TRecordingDevice::SetRenderState(TDevRenderState state, uint32_t value)
{
    Record("SetRenderState", {double(state), double(value)});
    // The range check precedes TakeFailure, so an out-of-range call leaves an armed failure for
    // the next valid one. The stage and sampler setters follow the same order.
    if (state >= kDevRenderStateCount)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult failure = TakeFailure("SetRenderState");
    if (failure != DEV_OK)
    {
        return failure;
    }
    mRenderStates[state] = value;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetRenderState(TDevRenderState state, uint32_t* value)
{
    Record("GetRenderState", {double(state)});
    if (state >= kDevRenderStateCount || value == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *value = mRenderStates[state];
    return DEV_OK;
}

TDevResult TRecordingDevice::SetTextureStageState(uint32_t stage, TDevTextureStageState state, uint32_t value)
{
    Record("SetTextureStageState", {double(stage), double(state), double(value)});
    if (stage >= kDevMaxTextureStages || state >= kDevStageStateCount)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult failure = TakeFailure("SetTextureStageState");
    if (failure != DEV_OK)
    {
        return failure;
    }
    mStageStates[stage][state] = value;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetTextureStageState(uint32_t stage, TDevTextureStageState state,
                                                  uint32_t* value)
{
    Record("GetTextureStageState", {double(stage), double(state)});
    if (stage >= kDevMaxTextureStages || state >= kDevStageStateCount || value == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *value = mStageStates[stage][state];
    return DEV_OK;
}

TDevResult TRecordingDevice::SetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t value)
{
    Record("SetSamplerState", {double(sampler), double(state), double(value)});
    if (sampler >= kDevMaxTextureStages || state >= kDevSamplerStateCount)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult failure = TakeFailure("SetSamplerState");
    if (failure != DEV_OK)
    {
        return failure;
    }
    mSamplerStates[sampler][state] = value;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetSamplerState(uint32_t sampler, TDevSamplerState state, uint32_t* value)
{
    Record("GetSamplerState", {double(sampler), double(state)});
    if (sampler >= kDevMaxTextureStages || state >= kDevSamplerStateCount || value == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *value = mSamplerStates[sampler][state];
    return DEV_OK;
}

TDevResult TRecordingDevice::SetTransform(TDevTransformState state, const TDevMatrix* matrix)
{
    // The state is logged, then, when a matrix is given, all its elements row by row.
    std::vector<double> args{double(state)};
    if (matrix != nullptr)
    {
        for (auto& row : matrix->m)
        {
            args.insert(args.end(), std::begin(row), std::end(row));
        }
    }
    Record("SetTransform", std::move(args));
    if (matrix == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    // Transforms never consume an armed failure.
    mTransforms[state] = *matrix;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetTransform(TDevTransformState state, TDevMatrix* matrix)
{
    Record("GetTransform", {double(state)});
    if (matrix == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    auto it = mTransforms.find(state);
    *matrix = it != mTransforms.end() ? it->second : TDevMatrix();
    return DEV_OK;
}

TDevResult TRecordingDevice::SetViewport(const TDevViewport* viewport)
{
    if (viewport == nullptr)
    {
        // A null viewport logs with no arguments, which tells it apart in the log.
        Record("SetViewport", {});
        return DEVERR_INVALIDCALL;
    }
    Record("SetViewport", {double(viewport->X), double(viewport->Y), double(viewport->Width),
                           double(viewport->Height), double(viewport->MinZ), double(viewport->MaxZ)});
    TDevResult failure = TakeFailure("SetViewport");
    if (failure != DEV_OK)
    {
        return failure;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // Checked against the current render target, not the back buffer. X and Width are summed in 64
    // bits, so a large X cannot wrap round to a small sum.
    TargetSize(&width, &height);
    if (uint64_t(viewport->X) + viewport->Width > width ||
        uint64_t(viewport->Y) + viewport->Height > height ||
        !(viewport->MinZ >= 0.0f && viewport->MinZ <= viewport->MaxZ && viewport->MaxZ <= 1.0f))
    {
        return DEVERR_INVALIDCALL;
    }
    mViewport = *viewport;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetViewport(TDevViewport* viewport)
{
    Record("GetViewport", {});
    if (viewport == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *viewport = mViewport;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetScissorRect(const TDevRect* rect)
{
    if (rect == nullptr)
    {
        // A null rectangle logs with no arguments.
        Record("SetScissorRect", {});
        return DEVERR_INVALIDCALL;
    }
    Record("SetScissorRect",
           {double(rect->left), double(rect->top), double(rect->right), double(rect->bottom)});
    uint32_t width = 0;
    uint32_t height = 0;
    TargetSize(&width, &height);
    // A clip rectangle may reach past the target; it is cut to it, not refused.
    TDevRect clamped{std::clamp(rect->left, 0, int32_t(width)), std::clamp(rect->top, 0, int32_t(height)),
                     std::clamp(rect->right, 0, int32_t(width)),
                     std::clamp(rect->bottom, 0, int32_t(height))};
    // Clamping comes first, so {-10, 0, 700, 500} on 640x480 becomes the full target. A rectangle
    // wholly right of it becomes empty (left == right == 640) and passes; only one still reversed
    // after clamping is refused.
    if (clamped.right < clamped.left || clamped.bottom < clamped.top)
    {
        return DEVERR_INVALIDCALL;
    }
    mScissor = clamped;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetScissorRect(TDevRect* rect)
{
    Record("GetScissorRect", {});
    if (rect == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *rect = mScissor;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetLight(uint32_t index, const TDevLight* light)
{
    if (light == nullptr)
    {
        // A null light logs only its index.
        Record("SetLight", {double(index)});
        return DEVERR_INVALIDCALL;
    }
    std::vector<double> args{double(index), double(light->Type)};
    AppendColor(args, light->Diffuse);
    AppendColor(args, light->Specular);
    AppendColor(args, light->Ambient);
    args.insert(args.end(),
                {light->Position.x, light->Position.y, light->Position.z, light->Direction.x,
                 light->Direction.y, light->Direction.z, light->Range, light->Falloff, light->Attenuation0,
                 light->Attenuation1, light->Attenuation2, light->Theta, light->Phi});
    Record("SetLight", std::move(args));
    // The armed failure is taken before the type check, so an invalid light consumes it too.
    TDevResult failure = TakeFailure("SetLight");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // Types outside LIGHT_POINT to LIGHT_DIRECTIONAL are refused after all fields are logged, and
    // the stored light is kept.
    if (light->Type < LIGHT_POINT || light->Type > LIGHT_DIRECTIONAL)
    {
        return DEVERR_INVALIDCALL;
    }
    mLights[index] = *light;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetLight(uint32_t index, TDevLight* light)
{
    Record("GetLight", {double(index)});
    auto it = mLights.find(index);
    // Fails for an index that no successful SetLight or LightEnable created.
    if (light == nullptr || it == mLights.end())
    {
        return DEVERR_INVALIDCALL;
    }
    *light = it->second;
    return DEV_OK;
}

TDevResult TRecordingDevice::LightEnable(uint32_t index, bool enable)
{
    Record("LightEnable", {double(index), enable ? 1.0 : 0.0});
    TDevResult failure = TakeFailure("LightEnable");
    if (failure != DEV_OK)
    {
        return failure;
    }
    if (mLights.find(index) == mLights.end())
    {
        // Enabling a light never set gives it the default white directional light.
        TDevLight light;
        light.Type = LIGHT_DIRECTIONAL;
        light.Diffuse = TDevColorValue{1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = TDevVector{0.0f, 0.0f, 1.0f};
        mLights[index] = light;
    }
    // The enabled flag lives apart from the light, so a later SetLight keeps it.
    mLightEnabled[index] = enable;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetLightEnable(uint32_t index, bool* enabled)
{
    Record("GetLightEnable", {double(index)});
    // A light that does not exist fails; an existing light never enabled reads false.
    if (enabled == nullptr || mLights.find(index) == mLights.end())
    {
        return DEVERR_INVALIDCALL;
    }
    auto it = mLightEnabled.find(index);
    *enabled = it != mLightEnabled.end() && it->second;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetMaterial(const TDevMaterial* material)
{
    if (material == nullptr)
    {
        Record("SetMaterial", {});
        return DEVERR_INVALIDCALL;
    }
    std::vector<double> args;
    AppendColor(args, material->Diffuse);
    AppendColor(args, material->Ambient);
    AppendColor(args, material->Specular);
    AppendColor(args, material->Emissive);
    args.push_back(material->Power);
    Record("SetMaterial", std::move(args));
    // Materials face no armed failure and no value checks.
    mMaterial = *material;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetMaterial(TDevMaterial* material)
{
    Record("GetMaterial", {});
    if (material == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *material = mMaterial;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetTexture(uint32_t stage, const TDeviceBaseTexturePtr& texture)
{
    // Logged with the texture's id, which is 0 for null (unbinding) and for textures from
    // elsewhere.
    Record("SetTexture", {double(stage), double(IdOf(texture.get()))});
    if (stage >= kDevMaxTextureStages)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevResult failure = TakeFailure("SetTexture");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // The binding shares ownership, so a bound texture lives until it is replaced or ResetStates
    // runs.
    mTextures[stage] = texture;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetTexture(uint32_t stage, TDeviceBaseTexturePtr& texture)
{
    Record("GetTexture", {double(stage)});
    // Cleared first, so a bad stage returns an empty handle.
    texture.reset();
    if (stage >= kDevMaxTextureStages)
    {
        return DEVERR_INVALIDCALL;
    }
    texture = mTextures[stage];
    return DEV_OK;
}

TDevResult TRecordingDevice::SetFVF(uint32_t fvf)
{
    Record("SetFVF", {double(fvf)});
    TDevResult failure = TakeFailure("SetFVF");
    if (failure != DEV_OK)
    {
        return failure;
    }
    mFvf = fvf;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetFVF(uint32_t* fvf)
{
    Record("GetFVF", {});
    if (fvf == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    *fvf = mFvf;
    return DEV_OK;
}

TDevResult TRecordingDevice::CreateVertexShader(TDevProgram program, TDeviceShaderPtr& shader)
{
    Record("CreateVertexShader", {double(program)});
    shader.reset();
    TDevResult failure = TakeFailure("CreateVertexShader");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // Only PROGRAM_TOON_VERTEX makes a vertex shader. The armed failure is taken before this
    // check.
    if (program != PROGRAM_TOON_VERTEX)
    {
        return DEVERR_INVALIDCALL;
    }
    shader = std::make_shared<TRecordingShader>(program);
    return DEV_OK;
}

TDevResult TRecordingDevice::CreatePixelShader(TDevProgram program, TDeviceShaderPtr& shader)
{
    Record("CreatePixelShader", {double(program)});
    shader.reset();
    TDevResult failure = TakeFailure("CreatePixelShader");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // Only PROGRAM_TOON_PIXEL makes a pixel shader.
    if (program != PROGRAM_TOON_PIXEL)
    {
        return DEVERR_INVALIDCALL;
    }
    shader = std::make_shared<TRecordingShader>(program);
    return DEV_OK;
}

TDevResult TRecordingDevice::SetVertexShader(const TDeviceShaderPtr& shader)
{
    Record("SetVertexShader", {shader ? double(shader->GetProgram()) : 0.0});
    // Null unbinds and always passes; a shader of the other stage is refused.
    if (shader && shader->GetProgram() != PROGRAM_TOON_VERTEX)
    {
        return DEVERR_INVALIDCALL;
    }
    mVertexShader = shader;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetPixelShader(const TDeviceShaderPtr& shader)
{
    Record("SetPixelShader", {shader ? double(shader->GetProgram()) : 0.0});
    if (shader && shader->GetProgram() != PROGRAM_TOON_PIXEL)
    {
        return DEVERR_INVALIDCALL;
    }
    mPixelShader = shader;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    std::vector<double> args{double(start), double(count)};
    if (data != nullptr)
    {
        // Each counted constant is four floats, so count 2 logs 8 values after start and count.
        args.insert(args.end(), data, data + size_t(count) * 4);
    }
    Record("SetVertexShaderConstantF", std::move(args));
    return data != nullptr ? DEV_OK : DEVERR_INVALIDCALL;
}

TDevResult TRecordingDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    std::vector<double> args{double(start), double(count)};
    if (data != nullptr)
    {
        args.insert(args.end(), data, data + size_t(count) * 4);
    }
    Record("SetPixelShaderConstantF", std::move(args));
    return data != nullptr ? DEV_OK : DEVERR_INVALIDCALL;
}

TDevResult TRecordingDevice::CreateVertexDeclaration(const TDevVertexElement* elements,
                                                     TDeviceVertexDeclarationPtr& declaration)
{
    std::vector<double> args;
    // The element list ends at the first element whose stream is 0xFF; a null list logs none.
    for (const TDevVertexElement* e = elements; e != nullptr && e->stream != 0xFF; ++e)
    {
        args.insert(args.end(), {double(e->stream), double(e->offset), double(e->type), double(e->usage)});
    }
    Record("CreateVertexDeclaration", std::move(args));
    declaration.reset();
    if (elements == nullptr)
    {
        return DEVERR_INVALIDCALL;
    }
    declaration = std::make_shared<TRecordingDeclaration>();
    return DEV_OK;
}

TDevResult TRecordingDevice::SetVertexDeclaration(const TDeviceVertexDeclarationPtr& declaration)
{
    Record("SetVertexDeclaration", {declaration ? 1.0 : 0.0});
    // Any declaration, null included, is accepted without checks.
    mDeclaration = declaration;
    return DEV_OK;
}

TDevResult TRecordingDevice::DrawPrimitiveUP(TDevPrimitiveType type, uint32_t primitiveCount,
                                             const void* vertices, uint32_t stride)
{
    Record("DrawPrimitiveUP", {double(type), double(primitiveCount), double(stride)});
    // The draw failure is taken first, before the scene and argument checks.
    if (TDevResult code = TakeDrawFailure(); code != DEV_OK)
    {
        return code;
    }
    // Draws outside BeginScene and EndScene are refused, as are unknown primitive types.
    if (!mInScene || vertices == nullptr || stride == 0 || type < PT_POINTLIST || type > PT_TRIANGLEFAN)
    {
        return DEVERR_INVALIDCALL;
    }
    auto bytes = static_cast<const uint8_t*>(vertices);
    // Copies exactly the vertices the count needs: 2 list triangles with stride 20 copy 120 bytes.
    // Indices are cleared so that LastDrawIndices describes only indexed draws.
    mLastVertices.assign(bytes, bytes + size_t(VertexCountOf(type, primitiveCount)) * stride);
    mLastIndices.clear();
    return DEV_OK;
}

TDevResult TRecordingDevice::DrawIndexedPrimitiveUP(TDevPrimitiveType type, uint32_t minVertexIndex,
                                                    uint32_t numVertices, uint32_t primitiveCount,
                                                    const void* indices, TDevIndexFormat indexFormat,
                                                    const void* vertices, uint32_t stride)
{
    Record("DrawIndexedPrimitiveUP", {double(type), double(minVertexIndex), double(numVertices),
                                      double(primitiveCount), double(indexFormat), double(stride)});
    if (TDevResult code = TakeDrawFailure(); code != DEV_OK)
    {
        return code;
    }
    if (!mInScene || vertices == nullptr || indices == nullptr || stride == 0 || type < PT_POINTLIST ||
        type > PT_TRIANGLEFAN || (indexFormat != INDEX_16 && indexFormat != INDEX_32))
    {
        return DEVERR_INVALIDCALL;
    }
    auto bytes = static_cast<const uint8_t*>(vertices);
    // Copies from vertex 0 up to minVertexIndex + numVertices, keeping the caller's own indexing:
    // min 4, count 6, stride 16 copy 160 bytes.
    mLastVertices.assign(bytes, bytes + size_t(minVertexIndex + numVertices) * stride);
    uint32_t indexCount = VertexCountOf(type, primitiveCount);
    mLastIndices.clear();
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        // Each index is read at the given width; any index outside minVertexIndex up to
        // minVertexIndex + numVertices refuses the draw.
        uint32_t index = indexFormat == INDEX_16 ? static_cast<const uint16_t*>(indices)[i]
                                                 : static_cast<const uint32_t*>(indices)[i];
        if (index < minVertexIndex || index >= minVertexIndex + numVertices)
        {
            return DEVERR_INVALIDCALL;
        }
        mLastIndices.push_back(uint16_t(index));
    }
    return DEV_OK;
}

TDevResult TRecordingDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                           TDevFormat format, TDevPool pool, TDeviceTexturePtr& texture)
{
    Record("CreateTexture",
           {double(width), double(height), double(levels), double(usage), double(format), double(pool)});
    texture.reset();
    // TakeCreateTextureFailure returns true and sets code when this creation is to fail.
    if (TDevResult code = DEV_OK; TakeCreateTextureFailure(code))
    {
        return code;
    }
    // Zero sizes, formats with no byte size, and depth formats cannot be textures.
    if (width == 0 || height == 0 || DevFormatBytesPerPixel(format) == 0 || DevIsDepthFormat(format))
    {
        return DEVERR_INVALIDCALL;
    }
    // Direct3D's rules: render targets and dynamic textures live in the default pool.
    if (((usage & USAGE_RENDERTARGET) != 0 && pool != POOL_DEFAULT) ||
        ((usage & USAGE_DYNAMIC) != 0 && pool == POOL_MANAGED))
    {
        return DEVERR_INVALIDCALL;
    }
    // Scratch textures skip the profile check. For the others, render-target usage is the only
    // usage bit passed on.
    if (pool != POOL_SCRATCH && !ProfileSupports(format, usage & USAGE_RENDERTARGET))
    {
        return DEVERR_INVALIDCALL;
    }
    uint32_t full = FullChainLevels(width, height);
    // Zero or too many levels mean the full chain: 256x64 with 0 or 20 gives 9.
    if (levels == 0 || levels > full)
    {
        levels = full;
    }
    // Generated mip levels are the device's own business; only the top level is visible.
    if ((usage & USAGE_AUTOGENMIPMAP) != 0)
    {
        levels = 1;
    }
    texture = std::make_shared<TRecordingTexture>(mRecorder, width, height, levels, usage, format, pool);
    return DEV_OK;
}

TDevResult TRecordingDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                               TDevFormat format, TDevPool pool,
                                               TDeviceCubeTexturePtr& texture)
{
    Record("CreateCubeTexture", {double(edge), double(levels), double(usage), double(format), double(pool)});
    texture.reset();
    TDevResult failure = TakeFailure("CreateCubeTexture");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // Cube textures have no pool rules beyond the profile check, which scratch again skips.
    if (edge == 0 || DevFormatBytesPerPixel(format) == 0 || DevIsDepthFormat(format) ||
        (pool != POOL_SCRATCH && !ProfileSupports(format, usage & USAGE_RENDERTARGET)))
    {
        return DEVERR_INVALIDCALL;
    }
    uint32_t full = FullChainLevels(edge, edge);
    if (levels == 0 || levels > full)
    {
        levels = full;
    }
    texture = std::make_shared<TRecordingCubeTexture>(mRecorder, edge, levels, usage, format, pool);
    return DEV_OK;
}

TDevResult TRecordingDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, TDevFormat format,
                                                       TDevMultisample multisample, uint32_t quality,
                                                       bool discard, TDeviceSurfacePtr& surface)
{
    Record("CreateDepthStencilSurface", {double(width), double(height), double(format), double(multisample),
                                         double(quality), discard ? 1.0 : 0.0});
    surface.reset();
    // A failure armed under the name plus a dot and the format's number is taken first, so one
    // depth format can fail while others succeed. Only when none is armed does the plain name
    // apply.
    TDevResult failure = TakeFailure("CreateDepthStencilSurface." + std::to_string(format));
    if (failure == DEV_OK)
    {
        failure = TakeFailure("CreateDepthStencilSurface");
    }
    if (failure != DEV_OK)
    {
        return failure;
    }
    if (width == 0 || height == 0 || !DevIsDepthFormat(format))
    {
        return DEVERR_INVALIDCALL;
    }
    TDevSurfaceDesc desc;
    desc.Format = format;
    desc.Usage = USAGE_DEPTHSTENCIL;
    desc.Pool = POOL_DEFAULT;
    desc.MultiSampleType = multisample;
    desc.MultiSampleQuality = quality;
    desc.Width = width;
    desc.Height = height;
    // Depth surfaces get no memory, so they can never be locked.
    surface = std::make_shared<TRecordingSurface>(mRecorder, desc);
    return DEV_OK;
}

TDevResult TRecordingDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, TDevFormat format,
                                                         TDevPool pool, TDeviceSurfacePtr& surface)
{
    Record("CreateOffscreenPlainSurface", {double(width), double(height), double(format), double(pool)});
    surface.reset();
    TDevResult failure = TakeFailure("CreateOffscreenPlainSurface");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // Plain surfaces refuse the managed pool, and depth formats.
    if (width == 0 || height == 0 || DevFormatBytesPerPixel(format) == 0 || DevIsDepthFormat(format) ||
        pool == POOL_MANAGED)
    {
        return DEVERR_INVALIDCALL;
    }
    TDevSurfaceDesc desc;
    desc.Format = format;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    surface = std::make_shared<TRecordingSurface>(mRecorder, desc);
    return DEV_OK;
}

TDevResult TRecordingDevice::GetRenderTarget(uint32_t index, TDeviceSurfacePtr& surface)
{
    Record("GetRenderTarget", {double(index)});
    surface.reset();
    TDevResult failure = TakeFailure("GetRenderTarget");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // There is one render target slot; other indices report DEVERR_NOTFOUND rather than an invalid
    // call.
    if (index != 0)
    {
        return DEVERR_NOTFOUND;
    }
    surface = mRenderTarget;
    return DEV_OK;
}

TDevResult TRecordingDevice::SetRenderTarget(uint32_t index, const TDeviceSurfacePtr& surface)
{
    Record("SetRenderTarget", {double(index), double(IdOf(surface.get()))});
    TDevResult failure = TakeFailure("SetRenderTarget");
    if (failure != DEV_OK)
    {
        return failure;
    }
    TRecordingSurface* target = AsRecordingSurface(surface);
    // Only recording surfaces with render-target usage bind; a null surface is refused as well.
    if (index != 0 || target == nullptr || (target->Desc().Usage & USAGE_RENDERTARGET) == 0)
    {
        return DEVERR_INVALIDCALL;
    }
    mRenderTarget = surface;
    // Binding a target resets viewport and scissor to its full size, so callers set them again
    // after each SetRenderTarget.
    mViewport = TDevViewport{0, 0, target->Desc().Width, target->Desc().Height, 0.0f, 1.0f};
    mScissor = TDevRect{0, 0, int32_t(target->Desc().Width), int32_t(target->Desc().Height)};
    return DEV_OK;
}

TDevResult TRecordingDevice::GetDepthStencilSurface(TDeviceSurfacePtr& surface)
{
    Record("GetDepthStencilSurface", {});
    // The binding is copied even when empty; no depth surface gives DEVERR_NOTFOUND.
    surface = mDepthStencil;
    return mDepthStencil ? DEV_OK : DEVERR_NOTFOUND;
}

TDevResult TRecordingDevice::SetDepthStencilSurface(const TDeviceSurfacePtr& surface)
{
    Record("SetDepthStencilSurface", {double(IdOf(surface.get()))});
    TRecordingSurface* depth = AsRecordingSurface(surface);
    // Null unbinds; Clear with depth or stencil flags then fails. Colour formats are refused.
    if (surface && (depth == nullptr || !DevIsDepthFormat(depth->Desc().Format)))
    {
        return DEVERR_INVALIDCALL;
    }
    mDepthStencil = surface;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, TDevBackBufferType type,
                                           TDeviceSurfacePtr& surface)
{
    Record("GetBackBuffer", {double(swapChain), double(index), double(type)});
    surface.reset();
    TDevResult failure = TakeFailure("GetBackBuffer");
    if (failure != DEV_OK)
    {
        return failure;
    }
    // Only swap chain 0 and back buffer 0 exist; the type is only logged.
    if (swapChain != 0 || index != 0)
    {
        return DEVERR_INVALIDCALL;
    }
    surface = mBackBuffer;
    return DEV_OK;
}

TDevResult TRecordingDevice::GetRenderTargetData(const TDeviceSurfacePtr& renderTarget,
                                                 const TDeviceSurfacePtr& destination)
{
    Record("GetRenderTargetData", {double(IdOf(renderTarget.get())), double(IdOf(destination.get()))});
    TDevResult failure = TakeFailure("GetRenderTargetData");
    if (failure != DEV_OK)
    {
        return failure;
    }
    TRecordingSurface* source = AsRecordingSurface(renderTarget);
    TRecordingSurface* target = AsRecordingSurface(destination);
    // Needs a render-target source and an unlocked system-memory destination of the same size and
    // format.
    if (source == nullptr || target == nullptr || (source->Desc().Usage & USAGE_RENDERTARGET) == 0 ||
        target->Desc().Pool != POOL_SYSTEMMEM || source->Desc().Width != target->Desc().Width ||
        source->Desc().Height != target->Desc().Height || source->Desc().Format != target->Desc().Format ||
        target->IsLocked())
    {
        return DEVERR_INVALIDCALL;
    }
    // Nothing is drawn, so what a render target holds reads as zeros.
    std::fill(target->Memory().begin(), target->Memory().end(), uint8_t(0));
    return DEV_OK;
}

TDevResult TRecordingDevice::SetCursorProperties(uint32_t hotX, uint32_t hotY, const TDeviceSurfacePtr& image)
{
    Record("SetCursorProperties", {double(hotX), double(hotY), double(IdOf(image.get()))});
    TRecordingSurface* surface = AsRecordingSurface(image);
    // Accepts only A8R8G8B8 recording surfaces with the hot spot inside the image; nothing is
    // stored.
    if (surface == nullptr || surface->Desc().Format != FMT_A8R8G8B8 || hotX >= surface->Desc().Width ||
        hotY >= surface->Desc().Height)
    {
        return DEVERR_INVALIDCALL;
    }
    return DEV_OK;
}

void TRecordingDevice::SetCursorPosition(int32_t x, int32_t y, uint32_t flags)
{
    Record("SetCursorPosition", {double(x), double(y), double(flags)});
}

bool TRecordingDevice::ShowCursor(bool show)
{
    Record("ShowCursor", {show ? 1.0 : 0.0});
    // Returns the earlier visibility, so a caller can restore it.
    bool previous = mCursorVisible;
    mCursorVisible = show;
    return previous;
}

TDevResult TRecordingDevice::CreateQuery(TDevQueryType type, TDeviceQueryPtr& query)
{
    Record("CreateQuery", {double(type)});
    query.reset();
    // Resource-manager queries need EnableResourceManagerQuery first. Only resource-manager, event
    // and occlusion types exist.
    if (type == QUERYTYPE_RESOURCEMANAGER && !mResourceQueryEnabled)
    {
        return DEVERR_NOTAVAILABLE;
    }
    if (type != QUERYTYPE_RESOURCEMANAGER && type != QUERYTYPE_EVENT && type != QUERYTYPE_OCCLUSION)
    {
        return DEVERR_NOTAVAILABLE;
    }
    // Each query copies the not-ready count, so separate queries count down separately.
    query = std::make_shared<TRecordingQuery>(type, mResourceStats, mResourceQueryNotReady);
    return DEV_OK;
}

TDevResult TRecordingDevice::SetDialogBoxMode(bool enable)
{
    Record("SetDialogBoxMode", {enable ? 1.0 : 0.0});
    // The result is the armed failure, or DEV_OK when none is armed.
    return TakeFailure("SetDialogBoxMode");
}

} // namespace KV50
