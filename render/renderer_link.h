#pragma once

// What the device layer asks of the renderer front that owns it: the viewport stack, the frame
// and 2D/3D brackets, the transforms and the capture request.

#include "core/matrix.h"
#include "core/rect.h"
#include "render/texture.h"

namespace KV50
{

class TRendererLink
{
public:
    virtual ~TRendererLink() = default;

    virtual void PushViewport(const TRect& viewport) = 0;
    virtual void SetViewport(const TRect& viewport) = 0;
    virtual void PopViewport() = 0;

    // False while a render-target texture is the target.
    virtual bool IsDrawingToScreen() = 0;
    // Inside a frame (between a successful BeginDraw and EndDraw).
    virtual bool IsDrawing() = 0;
    virtual bool BeginDraw() = 0;
    virtual bool EndDraw(bool present) = 0;

    virtual bool IsIn2d() = 0;
    virtual bool IsIn3d() = 0;
    virtual bool Begin2d() = 0;
    virtual void End2d() = 0;
    virtual bool Begin3d() = 0;
    virtual void End3d() = 0;

    virtual void GetWorldMatrix(TMat4& matrix) = 0;
    virtual void GetViewMatrix(TMat4& matrix) = 0;
    virtual void GetProjectionMatrix(TMat4& matrix) = 0;
    virtual void SetWorldMatrix(const TMat4& matrix) = 0;
    virtual void SetViewMatrix(const TMat4& matrix) = 0;
    virtual void SetProjectionMatrix(const TMat4& matrix) = 0;

    virtual TTexturePtr GetCaptureTexture() = 0;
    // An empty texture clears the capture request.
    virtual void SetCaptureTexture(const TTexturePtr& texture) = 0;
};

} // namespace KV50
