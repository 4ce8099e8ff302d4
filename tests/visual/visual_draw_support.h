#pragma once

// What the drawing tests of visual objects share: the renderer on the recording device with the
// engine's visual renderer installed, blank textures made by the engine, named textures from a
// map, a stand-in program with a refresh list and a string table, and reads of what was drawn.

#include "core/program_link.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/task.h"
#include "game/visual/custom_font.h"
#include "game/visual/qw_renderer.h"
#include "render/device_test_support.h"
#include "render/effect.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "tools/support/renderer_start.h"
#include "visual/visual_test_support.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KV50::test
{

// The running program as far as the visual layer asks for it, registered while it lives.
class TFakeProgram final : public TProgramLink
{
public:
    TFakeProgram() : mPrevious(GetProgramLink()) { SetProgramLink(this); }
    ~TFakeProgram() override { SetProgramLink(mPrevious); }
    TFakeProgram(const TFakeProgram&) = delete;
    TFakeProgram& operator=(const TFakeProgram&) = delete;

    TTaskList& GetTaskList() override { return tasks; }
    bool IsDeviceUsable() const override { return true; }
    void AddRefreshTask(TTask* task) override
    {
        refresh.DropDetached();
        refresh.Add(task);
    }
    TStringTable* GetStringTable() const override { return strings; }

    TTaskList tasks;
    TTaskList refresh;
    TStringTable* strings = nullptr;

private:
    TProgramLink* mPrevious;
};

// A text object's description: its class, the attributes of "frames" and "text", and its styles.
inline std::string TextDescription(const std::string& cls, const std::string& frames, const std::string& text,
                                   const std::string& styles, const std::string& name = "label")
{
    return "<obj class=\"" + cls + "\" name=\"" + name + "\"><frames " + frames + "><text " + text +
           "/><textframes>" + styles + "</textframes></frames></obj>";
}

// Glyph "a" is 4 x 6 (red) with its baseline 5 below its top, "b" 3 x 8 (green) with it 7 below:
// the font's baseline is 7 and its lines 8 high. A space is 5 wide.
constexpr const char* kFontAtlas =
    R"(<atlas><textures><texture id="0" w="16" h="8" file="fonts/t.png"/></textures>
  <images><image id="ga" texture="0" x="0" y="0" w="4" h="6" px="0" py="5"/>
          <image id="gb" texture="0" x="4" y="0" w="3" h="8" px="0" py="7"/></images></atlas>)";
constexpr const char* kFontDescription =
    R"(<CustomFontDescriptions space="5"><c c="a" f="ga"/><c c="b" f="gb"/></CustomFontDescriptions>)";
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// The renderer started on a device the derived fixture owns, with the engine's visual renderer
// installed, blank textures made by the engine and named textures from `named`.
class TVisualRenderRig : public TVisualFactoryTest
{
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // Starts the renderer on the device (after TVisualFactoryTest::SetUp).
    void StartOn(TDevice& target, int width = kWidth, int height = kHeight)
    {
        SetSetting("virtualvram", "0");
        savedCreators = GetTextureCreators();
        RegisterTextureCreators();
        // Names resolve to the textures a test puts into `named`; blank textures are the engine's.
        TTextureCreators creators = GetTextureCreators();
        creators.loadByName = [this](const str& name, bool) -> TTexturePtr
        {
            auto it = named.find(name.CStr());
            return it != named.end() ? it->second : nullptr;
        };
        SetTextureCreators(creators);
        platform.device = &target;
        renderer = StartRenderer(platform, width, height);
        previousRenderer = SetDefaultVisualRenderer(&GQWRenderer::Default());
        GFontManager::Instance().Clear();
        started = true;
    }

    void TearDown() override
    {
        if (started)
        {
            GFontManager::Instance().Clear();
            factory.UnloadAll();
            named.clear();
            TQwMiniVecDraw::DestroyInstance();
            SetDefaultVisualRenderer(previousRenderer);
            TRenderer::DestroyInstance();
            TRenderer::SetPlatformLink(nullptr);
            SetTextureCreators(savedCreators);
        }
        TVisualFactoryTest::TearDown();
    }

    // Frame 0 becomes current, the object is drawn anew and every effect of it is started.
    static void ShowWithEffects(GVObject& object)
    {
        object.GetFrames().SelectFrame(0);
        GVObject::Invalidate(&object, 511);
        for (int i = 0; i < object.GetEffects().Count(); ++i)
            object.GetEffects().Get(i)->Start();
    }

    // The test font "fonts/t.rxm" (kFontAtlas) with its glyph texture.
    void MountTestFont()
    {
        named["fonts/t.png"] =
            MakeTexture(16, 8, [](int x, int) { return x < 4   ? kRed
                                                       : x < 7 ? kGreen
                                                               : 0u; });
        Asset("fonts/t.rxm", kFontAtlas);
        Asset("fonts/t.xml", kFontDescription);
    }

    // A plain texture of the engine's whose pixels (0xAARRGGBB) the function gives.
    static TTexturePtr MakeTexture(int width, int height, const std::function<uint32_t(int, int)>& pixel)
    {
        TTexturePtr texture = TTexture::Create(width, height, true, TTexture::kBlankPlain);
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
        {
            ADD_FAILURE() << "no texture";
            return nullptr;
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[y * pitch + x] = TColor32(pixel(x, y));
        texture->Unlock();
        return texture;
    }

    // The pixel (0xAARRGGBB) of a texture with its pixels in memory.
    static uint32_t PixelAt(const TTexturePtr& texture, int x, int y)
    {
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockReadOnly)) return 0xDEADBEEFu;
        const uint32_t value = pixels[y * pitch + x].GetValue();
        texture->Unlock();
        return value;
    }

    // How many pixels of the texture are not transparent.
    static int CountVisible(const TTexturePtr& texture)
    {
        int count = 0;
        for (int y = 0; y < texture->GetHeight(); ++y)
            for (int x = 0; x < texture->GetWidth(); ++x)
                count += (PixelAt(texture, x, y) >> 24) != 0 ? 1 : 0;
        return count;
    }

    TFakePlatform platform;
    TRenderer* renderer = nullptr;
    TFakeProgram program;
    std::map<std::string, TTexturePtr> named;
    TTextureCreators savedCreators;
    GIRenderer* previousRenderer = nullptr;
    bool started = false;
};

// The rig on the recording device, with reads of what was drawn.
class TVisualDrawTest : public TVisualRenderRig
{
protected:
    void SetUp() override
    {
        TVisualRenderRig::SetUp();
        StartOn(device);
    }

    // Draws inside a frame and a 2D block, and answers the vertices the device drew last (batches
    // are flushed when the block and the frame end).
    std::vector<TColourVertex> DrawFrame(const std::function<void()>& draw, bool open2d = true)
    {
        device.ClearCalls();
        EXPECT_TRUE(renderer->BeginDraw());
        const bool began = open2d && renderer->Begin2d();
        draw();
        if (began) renderer->End2d();
        renderer->EndDraw();
        return LastVertices();
    }

    std::vector<TColourVertex> LastVertices() const
    {
        const std::vector<uint8_t> bytes = device.LastDrawVertices();
        std::vector<TColourVertex> vertices(bytes.size() / sizeof(TColourVertex));
        if (!vertices.empty())
            std::memcpy(static_cast<void*>(vertices.data()), bytes.data(),
                        vertices.size() * sizeof(TColourVertex));
        return vertices;
    }

    // The value the last call set for a render state or sampler state, or -1.
    uint32_t LastState(const char* call, uint32_t state) const
    {
        uint32_t value = 0xFFFFFFFFu;
        for (const TRecordedCall& c : device.Calls())
            if (c.name == call && uint32_t(c.args[c.args.size() - 2]) == state)
                value = uint32_t(c.args.back());
        return value;
    }

    size_t DrawCalls() const
    {
        return device.CountCalls("DrawPrimitiveUP") + device.CountCalls("DrawIndexedPrimitiveUP");
    }

    TRecordingDevice device{kWidth, kHeight};
};

} // namespace KV50::test
