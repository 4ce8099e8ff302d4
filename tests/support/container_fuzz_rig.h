#pragma once

// What the model fuzz targets load with, made once per process: the asset manager with its loader
// and the texture and container creators, and a renderer on a recording device, so that a wait
// for a container waits and drawing has somewhere to go. Header-only: fuzz targets link no test
// library.

#include "core/asset_manager.h"
#include "model3d/container_file.h"
#include "render/device/recording/recording_device.h"
#include "render/effect_3d.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "support/k3d_exercise.h"
#include "tools/support/renderer_start.h"

#include <memory>

namespace KV50::Test
{

struct TContainerFuzzRig
{
    TContainerFuzzRig() : platform(&device, 256, 256)
    {
        RegisterTextureCreators();
        RegisterContainerFileCreators();
        renderer = StartRenderer(platform, 256, 256);
        effect = std::make_shared<T3dEffect>();
    }
    ~TContainerFuzzRig()
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }

    // Every object of the container drawn, posed and saved inside one frame (ExerciseContainer); the
    // device's record of calls is emptied after. False when the frame does not begin or the
    // container holds a mesh that is not sound.
    bool Exercise(TContainerFile& container)
    {
        if (!renderer->BeginDraw()) return false;
        renderer->Begin3d();
        renderer->SetEffect(effect);
        const bool sound = ExerciseContainer(container);
        renderer->End3d();
        renderer->EndDraw();
        device.ClearCalls();
        return sound;
    }

    TRecordingDevice device{256, 256};
    TNullPlatformLink platform;
    TAssetManager manager;
    TRenderer* renderer = nullptr;
    std::shared_ptr<TEffect> effect;
};

} // namespace KV50::Test
