#pragma once

// The objects a device hands out: textures, cube textures, surfaces, queries, programs and
// vertex declarations. Ownership is shared (std::shared_ptr, whose counts are atomic); dropping
// the last handle releases the object. A surface taken from a texture level keeps its texture
// alive. Objects may be released on any thread; an implementation that must free something on
// its drawing thread defers it.

#include "render/device/device_types.h"

#include <memory>

namespace KV50
{

class TDeviceResource
{
public:
    virtual ~TDeviceResource() = default;
    virtual TDevResourceType GetType() const = 0;
};

// A 2D pixel rectangle: a texture level, a render target, the back buffer, a depth-stencil
// surface or an off-screen system-memory surface.
class TDeviceSurface : public TDeviceResource
{
public:
    TDevResourceType GetType() const override { return RTYPE_SURFACE; }
    virtual TDevResult GetDesc(TDevSurfaceDesc* desc) = 0;
    // rect null = the whole surface. Depth surfaces cannot be locked (INVALIDCALL).
    virtual TDevResult LockRect(TDevLockedRect* locked, const TDevRect* rect, uint32_t flags) = 0;
    virtual TDevResult UnlockRect() = 0;
};

// What SetTexture binds: a 2D texture or a cube texture.
class TDeviceBaseTexture : public TDeviceResource
{
public:
    virtual uint32_t GetLevelCount() = 0;
    // Makes the device copy current (managed pool); no effect otherwise.
    virtual void PreLoad() = 0;
};

class TDeviceTexture : public TDeviceBaseTexture
{
public:
    TDevResourceType GetType() const override { return RTYPE_TEXTURE; }
    virtual TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) = 0;
    virtual TDevResult LockRect(uint32_t level, TDevLockedRect* locked, const TDevRect* rect,
                                uint32_t flags) = 0;
    virtual TDevResult UnlockRect(uint32_t level) = 0;
    virtual TDevResult GetSurfaceLevel(uint32_t level, std::shared_ptr<TDeviceSurface>& surface) = 0;
};

class TDeviceCubeTexture : public TDeviceBaseTexture
{
public:
    TDevResourceType GetType() const override { return RTYPE_CUBETEXTURE; }
    virtual TDevResult GetLevelDesc(uint32_t level, TDevSurfaceDesc* desc) = 0;
    virtual TDevResult LockRect(TDevCubeFace face, uint32_t level, TDevLockedRect* locked,
                                const TDevRect* rect, uint32_t flags) = 0;
    virtual TDevResult UnlockRect(TDevCubeFace face, uint32_t level) = 0;
    virtual TDevResult GetCubeMapSurface(TDevCubeFace face, uint32_t level,
                                         std::shared_ptr<TDeviceSurface>& surface) = 0;
};

class TDeviceQuery
{
public:
    virtual ~TDeviceQuery() = default;
    virtual TDevQueryType GetQueryType() = 0;
    virtual uint32_t GetDataSize() = 0;
    virtual TDevResult Issue(uint32_t issueFlags) = 0;
    // DEV_OK with the data written, DEV_S_FALSE while not ready, negative on failure.
    virtual TDevResult GetData(void* data, uint32_t size, uint32_t getDataFlags) = 0;
};

// A vertex or pixel program made from one of the built-in programs (TDevProgram).
class TDeviceShader
{
public:
    virtual ~TDeviceShader() = default;
    virtual TDevProgram GetProgram() const = 0;
};

class TDeviceVertexDeclaration
{
public:
    virtual ~TDeviceVertexDeclaration() = default;
};

using TDeviceSurfacePtr = std::shared_ptr<TDeviceSurface>;
using TDeviceBaseTexturePtr = std::shared_ptr<TDeviceBaseTexture>;
using TDeviceTexturePtr = std::shared_ptr<TDeviceTexture>;
using TDeviceCubeTexturePtr = std::shared_ptr<TDeviceCubeTexture>;
using TDeviceQueryPtr = std::shared_ptr<TDeviceQuery>;
using TDeviceShaderPtr = std::shared_ptr<TDeviceShader>;
using TDeviceVertexDeclarationPtr = std::shared_ptr<TDeviceVertexDeclaration>;

} // namespace KV50
