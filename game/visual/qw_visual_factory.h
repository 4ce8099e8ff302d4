#pragma once

// The visual factory bound to the engine: descriptions through the engine's file layer, engine
// textures for images, masks read through the file layer, and engine data for every object.
// Exactly one serves the game (Instance); tests may make their own.

#include "game/visual/description_file.h"
#include "game/visual/visual_factory.h"

#include <memory>

class GQWVFactory : public GDefVFactory
{
public:
    GQWVFactory() = default;

    // The game's factory, made on first use.
    static GQWVFactory& Instance();
    // Destroys the game's factory (its cached trees, atlases and masks); the next Instance makes a
    // new one. For shutdown and for tests.
    static void DestroyInstance();

    GIFileSystem& GetFileSystem() override { return mFileSystem; }
    std::unique_ptr<GIPDData> CreateObjectData(GVObject& object, const GIFileNode* node) override;
    std::unique_ptr<GITexture> CreateTexture(const KV50::str& name) override;
    std::unique_ptr<GITexture> CreateEmptyTexture() override;
    std::unique_ptr<GITexture> CreateManualTexture(const KV50::str& name) override;
    std::unique_ptr<GITexture> CreateMaskTexture(const KV50::str& name,
                                                 std::shared_ptr<const GVMaskData> mask) override;
    std::shared_ptr<GVMaskData> LoadMaskFile(const KV50::str& path) override;

private:
    GQWFileSystem mFileSystem;
};
