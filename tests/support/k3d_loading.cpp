/*
 * Sets up model loading for tests: the protobuf runtime, the texture and container creators, and
 * an asset manager, plus a renderer on the helper's own device when asked. Files are served from
 * memory by name until removed, and the destructor unwinds all of this in order.
 * LoadAsTheLoaderDoes loads one asset directly and sets its load state as the text below
 * describes.
 */
#include "support/k3d_loading.h"

#include "core/loader.h"
#include "core/memory_file.h"
#include "model3d/container_file.h"
#include "model3d/schema/protobuf_runtime.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "tools/support/renderer_start.h"

namespace KV50::Test
{

TK3dLoading::TK3dLoading(bool withDevice)
{
    // The runtime's lines go to the engine log, as in the program.
    StartProtobufRuntime();
    RegisterTextureCreators();
    RegisterContainerFileCreators();
    mManager = std::make_unique<TAssetManager>();
    if (withDevice)
    {
        mPlatform.SetDevice(&mDevice);
        mRenderer = StartRenderer(mPlatform, 256, 256);
    }
}

TK3dLoading::~TK3dLoading()
{
    // The loader stops with the manager, before the files and the renderer it may still use.
    mManager.reset();
    for (const auto& [name, bytes] : mFiles)
        RegisterMemoryFile(str(name.c_str()), nullptr, 0);
    if (mRenderer != nullptr)
    {
        TRenderer::DestroyInstance();
        TRenderer::SetPlatformLink(nullptr);
    }
    UnregisterAssetCreator("k3d");
    UnregisterAssetCreator("dae");
    UnregisterTextureCreators();
}

void TK3dLoading::SetFile(const std::string& name, const std::string& bytes)
{
    // The registration points into this stored copy, which stays in mFiles until RemoveFile or the
    // destructor unregisters it. Setting a name again re-registers the new bytes.
    std::string& stored = mFiles[name];
    stored = bytes;
    RegisterMemoryFile(str(name.c_str()), stored.data(), int(stored.size()));
}

void TK3dLoading::RemoveFile(const std::string& name)
{
    // Unregistered before the bytes are erased, so no registration points at freed memory.
    RegisterMemoryFile(str(name.c_str()), nullptr, 0);
    mFiles.erase(name);
}

TLoader& TK3dLoading::Loader()
{
    // Pumped first, so work queued so far is handed to the loader before the caller inspects it.
    mManager->PumpLoader();
    return *mManager->GetLoader();
}

std::vector<std::string> TK3dLoading::Names() const
{
    std::vector<std::string> names;
    for (const str& name : mManager->GetNames())
        names.push_back(name.CStr());
    return names;
}

// Success marks the asset loaded. A failure marks it failed only if it is not already loaded;
// otherwise its state is left alone.
bool LoadAsTheLoaderDoes(TAsset& asset)
{
    const bool loaded = asset.Load();
    if (loaded)
        asset.SetLoadState(kAssetLoaded);
    else if (!asset.IsLoaded())
        asset.SetLoadState(kAssetFailed);
    return loaded;
}

} // namespace KV50::Test
