#pragma once

// Model files loaded as the program loads them: by name through the asset manager, on its loader
// thread, from files held in memory under their virtual names.

#include "core/asset_manager.h"
#include "render/device/recording/recording_device.h"
#include "render/platform_link.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KV50
{
class TLoader;
class TRenderer;
} // namespace KV50

namespace KV50::Test
{

class TK3dLoading
{
public:
    // With a device, the renderer runs on a recording device, so a wait for a container waits until
    // the loader is done with it. Without one (before the program has a device) waits return at
    // once and leave the container to the loader.
    explicit TK3dLoading(bool withDevice = true);
    ~TK3dLoading();
    TK3dLoading(const TK3dLoading&) = delete;
    TK3dLoading& operator=(const TK3dLoading&) = delete;

    // The bytes become the file of that virtual name, replacing earlier ones.
    void SetFile(const std::string& name, const std::string& bytes);
    void RemoveFile(const std::string& name);

    TAssetManager& Manager() { return *mManager; }
    // The loader thread, started on first use.
    TLoader& Loader();
    TRecordingDevice& Device() { return mDevice; }
    // Null without a device.
    TRenderer* Renderer() const { return mRenderer; }
    // Every name registered with the manager, in order.
    std::vector<std::string> Names() const;

private:
    TRecordingDevice mDevice{256, 256};
    TNullPlatformLink mPlatform;
    TRenderer* mRenderer = nullptr;
    std::unique_ptr<TAssetManager> mManager;
    std::map<std::string, std::string> mFiles;
};

// What the loader thread makes of a Load called directly: loaded when it answers true, else
// failed (unless loaded). Answers the load's own answer.
bool LoadAsTheLoaderDoes(TAsset& asset);

} // namespace KV50::Test
