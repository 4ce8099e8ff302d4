#pragma once

// The visual factory bound to the engine: descriptions through the engine's file layer, engine
// textures for images, masks read through the file layer, engine data for every object, text keys
// through the string table, and the rendering of text objects into the pooled textures they
// share, again after every device reset. Exactly one serves the game (Instance); tests may make
// their own.
//
// Text is rendered outside frames only (at load, on SetText, by the refresh list): outline text
// goes through a render target, which the renderer refuses inside a frame.

#include "game/visual/description_file.h"
#include "game/visual/text_texture_pool.h"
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

    // The generic unload, then the pooled text textures are released.
    bool UnloadAll() override;
    GIFileSystem& GetFileSystem() override { return mFileSystem; }
    std::unique_ptr<GIPDData> CreateObjectData(GVObject& object, const GIFileNode* node) override;
    std::unique_ptr<GIPDData> CreateTextObjectData(GVObject& object) override;
    std::unique_ptr<GITexture> CreateTexture(const KV50::str& name) override;
    std::unique_ptr<GITexture> CreateEmptyTexture() override;
    std::unique_ptr<GITexture> CreateManualTexture(const KV50::str& name) override;
    std::unique_ptr<GITexture> CreateMaskTexture(const KV50::str& name,
                                                 std::shared_ptr<const GVMaskData> mask) override;
    std::shared_ptr<GVMaskData> LoadMaskFile(const KV50::str& path) override;

    // Each style draws the text laid out by the rich-text layout into its band, all bands into one
    // texture; with an outline in any style through a render target with blend mode 6.
    bool RenderText(GVTextObject& object) override;
    // Measures the text line by line in each style's bitmap font (a missing font is reported and
    // its lines skipped), then copies the glyphs into a texture at least the object's size.
    bool RenderImageText(GVImageTextObject& object) override;
    void CreatePrototypeTextTexture(GVTextObject& object) override;
    void CreatePrototypeImageTextTexture(GVImageTextObject& object) override;
    // Without a string table a key stands for itself.
    bool GetText(const KV50::str& key, KV50::str& text) override;
    // Tasks go to the running program's refresh list; without a program none is made.
    bool RegisterRefreshTask(GIPDData* data, GIVTextRefreshTexture* object, bool registerTask) override;

    GVTextTexturePool& GetTextTextures() { return mTextTextures; }

private:
    // The object's first image (made empty when it has none) with its engine texture: kept unless
    // `renew` is set or it has none, else the pooled texture of the size. Null without one.
    KV50::TTexturePtr TakeTextTexture(GVObject& object, bool renew, int32_t width, int32_t height,
                                      bool outline);
    // The resolved text of a text object.
    KV50::str ResolveText(const KV50::str& text, bool translate);

    GQWFileSystem mFileSystem;
    GVTextTexturePool mTextTextures;
};
