// The engine's side of the comparison with LÖVE (bench/love_compare.py; LÖVE's side is
// bench/love/main.lua): draws one scene for a number of frames on the OpenGL device at 1024 x 768,
// headless, the way a game draws it, presenting every frame, and prints the rates. Both sides do the
// same work and time it alike: a few warm-up frames and a glFinish before the clocks start, the
// frames presented without waiting (with --wait, a glFinish after every frame), and a glFinish after
// the last frame before the clocks stop.
//
// Usage: peer_scene <scene> [frames] [--wait] [--capture=<file.rgba>] [--list=<file>]
//   empty          the screen filled with one colour (FillRect)
//   sprites:N      N 64 x 64 alpha-blended sprites at seeded positions, one draw call each
//   batch:N        the same N sprites as one prepared array of quads (LÖVE: a SpriteBatch)
//   text           a paragraph in the built-in vector font at 14 px, laid out once, drawn 100 times
//                  (LÖVE: a Text object)
//   richtext       a marked-up paragraph of about 2,000 characters at 16 px through the rich-text
//                  layout, laid out afresh every frame (LÖVE: printf of coloured text)
//   particles:N    the demo fountain (fx/fountain.lua) holding N live particles, stepped by 16 ms
//                  every frame (LÖVE: a ParticleSystem with the same emitter)
//   objects:N      N visual objects (16 x 16, 0.75 alpha, seeded positions) drawn by their visual
//                  manager (LÖVE: the same quads from a table, a draw each)
//   level          the demo level's frame: the study, the HUD and the cursor, of the demo's descriptions
//                  (LÖVE: the same pictures at the same places, from the list --list=<file> writes)
// Prints "frames=F seconds=S cpu=C main=M items=I": C is the processor time of every thread, M that of
// the drawing thread alone, I the items of one frame (glyphs, particles; 1 otherwise). With a capture path,
// the last frame's back buffer is written there as raw RGBA rows, top row first.

#include "bench_gl.h"
#include "markup_text.h"
#include "visual_quads.h"

#include "core/color.h"
#include "core/file_table.h"
#include "core/rect.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/text_object.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"
#include "game/visual/visual_texture.h"
#include "media/particles/lua_particle_system.h"
#include "media/particles/particle_function.h"
#include "render/device/gl/pixel_image.h"
#include "render/effect.h"
#include "render/platform_link.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/vector_draw.h"
#include "render/vector_font.h"
#include "render/vertex_array.h"
#include "tools/support/game/hud_content.h"
#include "tools/support/renderer_start.h"
#include "ui/text_layout.h"

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace KV50;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kWarmUpFrames = 3;
constexpr int kSpriteSize = 64;
constexpr int kParagraphCopies = 100;
constexpr float kTextSize = 14.0f;
constexpr float kTextWidth = 240.0f;
constexpr int kRichTextSize = 16;
constexpr int kParticleStepMs = 16;

// The same text, the same generator and the same picture as bench/love/main.lua.
const char32_t* const kParagraph =
    U"The lighthouse keeper climbed the spiral stairs one last time, counting every step as her "
    U"grandmother had taught her. At the top the lamp still turned, sweeping its beam across the bay.";

uint32_t gSeed = 12345;

int NextRandom(int range)
{
    gSeed = gSeed * 1664525u + 1013904223u;
    return int((gSeed >> 8) % uint32_t(range));
}

std::string ReadSourceFile(const char* path)
{
    std::ifstream file(std::string(KV_SOURCE_DIR) + "/" + path);
    std::stringstream read;
    read << file.rdbuf();
    return read.str();
}

// Replaces the first `from` in the text; false when there is none.
bool ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// Magenta whose alpha rises from the top left corner to the bottom right one: channels of 0 and 255
// blend alike whether the source is premultiplied in a shader (LÖVE) or by the blend unit.
TTexturePtr MakeSpriteTexture()
{
    TTexturePtr texture = TTexture::Create(kSpriteSize, kSpriteSize, true, TTexture::kBlankPlain);
    TColor32* pixels = nullptr;
    int32_t pitch = 0;
    if (!texture || !texture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly)) return nullptr;
    for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < kSpriteSize; ++x)
            pixels[y * pitch + x] = TColor32(255, 0, 255, uint8_t((x + y) * 255 / (2 * kSpriteSize - 2)));
    texture->Unlock();
    return texture;
}

// What one frame draws between the screen's fill and the end of the 2D block.
class TScene
{
public:
    virtual ~TScene() = default;
    // Work done once per frame before drawing (a simulation step).
    virtual void Step() {}
    virtual void Draw(TRenderer& renderer) = 0;
    // Items of one frame for the rate (glyphs, particles); 1 counts frames.
    virtual int64_t Items() const { return 1; }
    virtual TColor Background() const { return TColor(0.0f, 0.0f, 0.0f, 1.0f); }
};

class TEmptyScene : public TScene
{
public:
    void Draw(TRenderer&) override {}
};

// N sprites at seeded positions, as fans of four vertices.
std::vector<TColourVertex> SpriteFans(int count)
{
    std::vector<TColourVertex> fans;
    const TColor32 white(255, 255, 255, 255);
    const float s = float(kSpriteSize);
    for (int i = 0; i < count; ++i)
    {
        const float x = float(NextRandom(kWidth - kSpriteSize));
        const float y = float(NextRandom(kHeight - kSpriteSize));
        fans.insert(fans.end(),
                    {TColourVertex{x, y, 0.1f, white, 0, 0}, TColourVertex{x + s, y, 0.1f, white, 1, 0},
                     TColourVertex{x + s, y + s, 0.1f, white, 1, 1},
                     TColourVertex{x, y + s, 0.1f, white, 0, 1}});
    }
    return fans;
}

// One draw call a sprite, as a game draws its pictures one by one.
class TSpriteScene : public TScene
{
public:
    explicit TSpriteScene(int count) : mTexture(MakeSpriteTexture()), mFans(SpriteFans(count)) {}

    void Draw(TRenderer& renderer) override
    {
        renderer.GetDefaultEffect()->SetTexture(mTexture);
        TVertexArray array;
        for (size_t at = 0; at < mFans.size(); at += 4)
        {
            array.InitFormat2(&mFans[at], 4);
            renderer.DrawVertices(kPrimTriangleFan, &array);
        }
    }

private:
    TTexturePtr mTexture;
    std::vector<TColourVertex> mFans;
};

// The same sprites as one array of quads made once, drawn with as few calls as 16-bit indices allow.
class TBatchScene : public TScene
{
public:
    explicit TBatchScene(int count) : mTexture(MakeSpriteTexture()), mQuads(SpriteFans(count))
    {
        const int quads = std::min(count, kQuadsPerCall);
        for (int q = 0; q < quads; ++q)
            for (int corner : {0, 1, 2, 0, 2, 3})
                mIndices.push_back(uint16_t(q * 4 + corner));
    }

    void Draw(TRenderer& renderer) override
    {
        renderer.GetDefaultEffect()->SetTexture(mTexture);
        TVertexArray array;
        const int total = int(mQuads.size() / 4);
        for (int first = 0; first < total; first += kQuadsPerCall)
        {
            const int quads = std::min(kQuadsPerCall, total - first);
            array.InitFormat2(&mQuads[size_t(first) * 4], quads * 4);
            renderer.DrawIndexedVertices(kPrimTriangleList, &array, mIndices.data(), quads * 6);
        }
    }

private:
    static constexpr int kQuadsPerCall = 65535 / 6;
    TTexturePtr mTexture;
    std::vector<TColourVertex> mQuads;
    std::vector<uint16_t> mIndices;
};

// One paragraph laid out once: glyph shapes, scales and positions in quarter pixels, by line.
class TTextScene : public TScene
{
public:
    TTextScene()
    {
        mFont.LoadBuiltIn();
        const float scale =
            TVectorFont::GetDefaultLeading() * kTextSize * 4.0f / (mFont.GetAscent() + mFont.GetDescent());
        const int32_t baseline = int32_t(std::lround((mFont.GetMargin(true) + mFont.GetAscent()) * scale));
        std::vector<TGlyph> line;
        float pen = 0.0f;
        for (const char32_t* c = kParagraph; *c != 0; ++c)
        {
            int glyph = mFont.FindGlyph(uint32_t(*c));
            if (glyph < 0) glyph = mFont.FindGlyph('?');
            const float advance = mFont.GetGlyphAdvance(glyph) * scale;
            ++mGlyphs;
            if (*c == U' ' && pen + advance > kTextWidth * 4.0f)
            {
                mLines.push_back(line);
                line.clear();
                pen = 0.0f;
                continue;
            }
            line.push_back({mFont.GetGlyphShape(glyph), scale * mFont.GetGlyphScale(glyph),
                            int32_t(std::lround(pen)), baseline});
            pen += advance;
        }
        mLines.push_back(line);
        mDraw = TQwMiniVecDraw::Instance();
    }
    ~TTextScene() override { TQwMiniVecDraw::DestroyInstance(); }

    void Draw(TRenderer&) override
    {
        const TColor ink(1.0f, 1.0f, 1.0f, 1.0f);
        mDraw->MakeAlphaRamp(1, &ink, 1.0f);
        for (int i = 0; i < kParagraphCopies; ++i)
        {
            float x = float((i % 4) * 256 + 4), y = float((i / 4) * 30 + 2);
            for (const std::vector<TGlyph>& line : mLines)
            {
                mDraw->BeginBatch(x, y, nullptr);
                for (const TGlyph& glyph : line)
                {
                    mDraw->scaleX = glyph.scale;
                    mDraw->scaleY = glyph.scale;
                    mDraw->RenderGlyph(glyph.shape, glyph.x, glyph.y);
                }
                mDraw->FinishBatch();
                y += kTextSize;
            }
        }
    }
    int64_t Items() const override { return int64_t(mGlyphs) * kParagraphCopies; }

private:
    struct TGlyph
    {
        const uint8_t* shape;
        float scale;
        int32_t x, y;
    };
    TVectorFont mFont;
    std::vector<std::vector<TGlyph>> mLines;
    int mGlyphs = 0;
    TQwMiniVecDraw* mDraw = nullptr;
};

// The marked-up paragraph through the rich-text layout, laid out again every frame (two texts that
// differ at their end take turns).
class TRichTextScene : public TScene
{
public:
    bool Make()
    {
        const std::string markup = bench::ReadParagraphMarkup(KV_SOURCE_DIR);
        if (markup.empty()) return false;
        mTexts[0] = markup.c_str();
        mTexts[1] = (markup + " ").c_str();
        mShown = bench::CountShownCharacters(markup);
        TQwMiniVecDraw::Instance();
        mLayout = std::make_unique<TTextLayout>(mTexts[0], kWidth - 40, kHeight - 40, 0, str(), kRichTextSize,
                                                TColor(1.0f, 1.0f, 1.0f, 1.0f));
        return true;
    }
    ~TRichTextScene() override
    {
        mLayout.reset();
        TQwMiniVecDraw::DestroyInstance();
        ReleaseFonts();
    }

    void Step() override
    {
        mNext ^= 1;
        mLayout->SetText(mTexts[mNext]);
    }
    void Draw(TRenderer&) override { mLayout->Draw(20.0f, 20.0f, -1, 1.0f, 1.0f, false); }
    int64_t Items() const override { return mShown; }
    TColor Background() const override { return TColor(0.05f, 0.1f, 0.25f, 1.0f); }

private:
    str mTexts[2];
    int mNext = 0;
    int64_t mShown = 0;
    std::unique_ptr<TTextLayout> mLayout;
};

// The demo fountain with room for N particles and 0.6 N new ones a second, so that it stays full
// (each lives 2.2 s), filled before the first frame.
class TParticleScene : public TScene
{
public:
    bool Make(int count)
    {
        std::string script = ReadSourceFile("assets/fx/fountain.lua");
        if (!ReplaceOnce(script, "SetNumParticles(10000)",
                         "SetNumParticles(" + std::to_string(count) + ")") ||
            !ReplaceOnce(script, "rate(6000,", "rate(" + std::to_string(count * 6 / 10) + ","))
            return false;
        // As the program runs its scripts.
        SetSetting("nojit", "1");
        SeedParticleRandom(1);
        mSystem = std::make_unique<TLuaParticleSystem>();
        if (!mSystem->Load(script.c_str())) return false;
        for (int i = 0; i < 200; ++i)
            mSystem->Update(kParticleStepMs);
        return mSystem->GetCollection().GetCount() > 0;
    }

    void Step() override { mSystem->Update(kParticleStepMs); }
    void Draw(TRenderer&) override { mSystem->Draw(TVec3(kWidth * 0.5f, kHeight * 0.8f, 0.0f)); }
    int64_t Items() const override { return mSystem->GetCollection().GetCount(); }
    TColor Background() const override { return TColor(0.05f, 0.1f, 0.25f, 1.0f); }

private:
    std::unique_ptr<TLuaParticleSystem> mSystem;
};

// Visual objects as the game keeps them: each with its frame and texture, in a manager that draws them
// in depth order through the engine's visual renderer.
class TObjectScene : public TScene
{
public:
    explicit TObjectScene(int count) : mTexture(TTexture::Create(kSize, kSize, true, TTexture::kBlankPlain))
    {
        TColor32* pixels = nullptr;
        int32_t pitch = 0;
        if (mTexture && mTexture->Lock(&pixels, &pitch, TTexture::kLockWriteOnly))
        {
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    pixels[y * pitch + x] = TColor32(255, 0, 255, uint8_t((x + y) * 255 / (2 * kSize - 2)));
            mTexture->Unlock();
        }
        SetDefaultVisualRenderer(&GQWRenderer::Default());
        for (int i = 0; i < count; ++i)
        {
            const float x = float(NextRandom(kWidth - kSize) + kSize / 2);
            const float y = float(NextRandom(kHeight - kSize) + kSize / 2);
            mObjects.push_back(bench::MakeQuadObject(mFactory, mManager, mTexture, kSize, x, y, 0.75f));
        }
    }
    ~TObjectScene() override
    {
        mObjects.clear();
        SetDefaultVisualRenderer(nullptr);
    }

    void Draw(TRenderer&) override { mManager.Draw(nullptr); }

private:
    static constexpr int kSize = 16;
    TTexturePtr mTexture;
    GQWVFactory mFactory;
    GVManager mManager;
    std::vector<std::unique_ptr<GVObject>> mObjects;
};

// The demo level's frame as its game window draws it: the study as the level starts (its picture and the
// things on it), the HUD's inventory and right panels where the game puts them, and the game cursor, all
// of the demo's own descriptions and pictures, in one visual manager. Texts are left out (LÖVE's fonts
// draw other glyphs). What it draws is written, in draw order, for LÖVE's side to draw the same pictures
// at the same places: "<picture's path> <left> <top> <right> <bottom> <x> <y> <alpha>" a line, the
// source rectangle within the picture and the place of its top left corner.
class TLevelScene : public TScene
{
public:
    bool Make()
    {
        SetAssetScanRoot(str(KV_SOURCE_DIR));
        SetFileFolders("", "", "");
        MountAssetRoots();
        TTextureCreators creators = GetTextureCreators();
        creators.loadByName = [this](const str& name, bool) { return Picture(name.CStr()); };
        SetTextureCreators(creators);
        SetDefaultVisualRenderer(&GQWRenderer::Default());
        SetSetting("nojit", "1");
        RegisterGameClasses();
        GQWVFactory& factory = GQWVFactory::Instance();
        factory.SetStripExtensions(true);
        factory.SetBasePath("xml/");
        Add(factory.Load("level_1/room_scr.xml", true), 0.0f, 0.0f);
        Add(factory.Load("items_panel.xml", true), 0.0f, float(kHeight));
        Add(factory.Load("right_panel.xml", true), float(kWidth), float(kHeight));
        factory.SetBasePath("cursor/");
        Add(factory.Load("cursor.xml", true), 520.0f, 400.0f);
        factory.SetBasePath("xml/");
        if (mTrees.size() != 4) return false;
        // The cursor draws over everything, as its own window does in the game.
        GVObject::SetDepth(mTrees[3].get(), 10000.0f);
        // Shown as the game shows them, in their "normal" state; the medal waits hidden in the chest.
        for (GVObject* object : mManager.GetDrawOrder())
            if (dynamic_cast<GVITextObject*>(object))
                GVObject::SetVisible(object, false);
            else if (object->GetStates().FindState("normal"))
                GVObject::SetState(object, "normal", -1);
        GVObject::SetVisible(GVObject::FindChild(mTrees[0].get(), "medal"), false);
        for (int i = 0; i < 3; ++i)
            mManager.Update(16);
        return !mPaths.empty();
    }
    ~TLevelScene() override
    {
        mTrees.clear();
        SetDefaultVisualRenderer(nullptr);
    }

    void Draw(TRenderer&) override { mManager.Draw(nullptr); }

    // The pictures drawn, in draw order; false when a drawn object shows something else.
    bool WriteList(const char* path)
    {
        std::ofstream list(path);
        for (GVObject* object : mManager.GetDrawOrder())
        {
            TTexturePtr texture;
            TDrawSpec request;
            if (!bench::DirectFrameDraw(*object, texture, request)) continue;
            const auto found = mPaths.find(texture.get());
            if (found == mPaths.end() || object->GetWorld().scale_x != 1.0f ||
                object->GetWorld().scale_y != 1.0f)
                return false;
            list << found->second << " " << request.source.left << " " << request.source.top << " "
                 << request.source.right << " " << request.source.bottom << " "
                 << object->GetWorld().delta_x - request.origin.x << " "
                 << object->GetWorld().delta_y - request.origin.y << " " << request.alpha << "\n";
        }
        return bool(list);
    }

private:
    void Add(std::unique_ptr<GVObject> tree, float x, float y)
    {
        if (!tree) return;
        GVObject::SetPositionXY(tree.get(), x, y);
        GVObject::AttachToManager(tree.get(), &mManager);
        mTrees.push_back(std::move(tree));
    }
    TTexturePtr Picture(const std::string& name)
    {
        const std::string path =
            name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? name : name + ".png";
        const auto found = mPictures.find(path);
        if (found != mPictures.end()) return found->second;
        TTexturePtr texture = bench::LoadDemoPicture(path);
        mPictures[path] = texture;
        if (texture) mPaths[texture.get()] = std::string(KV_SOURCE_DIR) + "/assets/" + path;
        return texture;
    }

    GVManager mManager;
    std::vector<std::unique_ptr<GVObject>> mTrees;
    std::map<std::string, TTexturePtr> mPictures;
    std::map<const TTexture*, std::string> mPaths;
};

// Processor seconds of the whole process (every thread) or of the calling thread alone.
double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::unique_ptr<TScene> MakeScene(const std::string& scene)
{
    const size_t colon = scene.find(':');
    const std::string name = scene.substr(0, colon);
    const int count = colon == std::string::npos ? 0 : std::atoi(scene.c_str() + colon + 1);
    if (name == "empty") return std::make_unique<TEmptyScene>();
    if (name == "sprites" && count > 0) return std::make_unique<TSpriteScene>(count);
    if (name == "batch" && count > 0) return std::make_unique<TBatchScene>(count);
    if (name == "text") return std::make_unique<TTextScene>();
    if (name == "richtext")
    {
        auto rich = std::make_unique<TRichTextScene>();
        return rich->Make() ? std::move(rich) : nullptr;
    }
    if (name == "objects" && count > 0) return std::make_unique<TObjectScene>(count);
    if (name == "level")
    {
        auto level = std::make_unique<TLevelScene>();
        return level->Make() ? std::move(level) : nullptr;
    }
    if (name == "particles" && count > 0)
    {
        auto particles = std::make_unique<TParticleScene>();
        return particles->Make(count) ? std::move(particles) : nullptr;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (argc < 2)
    {
        std::fprintf(stderr,
                     "usage: peer_scene <scene> [frames] [--wait] [--capture=<file.rgba>] [--list=<file>]\n");
        return 2;
    }
    const std::string sceneName = argv[1];
    int frames = 100;
    bool wait = false;
    const char* capture = nullptr;
    const char* list = nullptr;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--wait") == 0)
            wait = true;
        else if (std::strncmp(argv[i], "--capture=", 10) == 0)
            capture = argv[i] + 10;
        else if (std::strncmp(argv[i], "--list=", 7) == 0)
            list = argv[i] + 7;
        else
            frames = std::atoi(argv[i]);
    }

    TGlWindow window;
    std::shared_ptr<TGlDevice> device;
    std::string error;
    if (!bench::OpenBenchGl(window, device, kWidth, kHeight, "peer scene", error))
    {
        std::fprintf(stderr, "peer_scene: no GL device: %s\n", error.c_str());
        return 1;
    }
    TNullPlatformLink platform(device.get(), kWidth, kHeight);
    // As the program does: glyphs drawn to the screen need blank textures for their atlas.
    RegisterTextureCreators();
    TRenderer* renderer = StartRenderer(platform, kWidth, kHeight);
    std::unique_ptr<TScene> scene = MakeScene(sceneName);
    if (!scene)
    {
        std::fprintf(stderr, "peer_scene: scene %s cannot be made\n", sceneName.c_str());
        return 2;
    }
    const TColor background = scene->Background();

    auto frame = [&]
    {
        scene->Step();
        if (!renderer->BeginDraw()) return false;
        renderer->Begin2d();
        renderer->FillRect(TRect(0, 0, kWidth, kHeight), background);
        scene->Draw(*renderer);
        renderer->End2d();
        // As the framework does after the frame's render callback.
        const bool presented = renderer->EndDraw() && device->Present() == DEV_OK;
        if (wait) glFinish();
        return presented;
    };

    // Textures, programs and glyphs are made in the first frames; they finish before the clocks start.
    int status = 0;
    for (int i = 0; i < kWarmUpFrames && status == 0; ++i)
        if (!frame()) status = 1;
    glFinish();
    // What the warm-up drew, with every picture made by now.
    if (auto* level = dynamic_cast<TLevelScene*>(scene.get());
        list != nullptr && (!level || !level->WriteList(list)))
    {
        std::fprintf(stderr, "peer_scene: the list of %s cannot be written to %s\n", sceneName.c_str(), list);
        status = 2;
    }
    int64_t items = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const double mainStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < frames && status == 0; ++i)
    {
        if (!frame()) status = 1;
        items += scene->Items();
    }
    glFinish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    const double main = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;
    if (status == 0)
        std::printf("frames=%d seconds=%.6f cpu=%.6f main=%.6f items=%.1f\n", frames, seconds, cpu, main,
                    frames > 0 ? double(items) / frames : 0.0);
    else
        std::fprintf(stderr, "peer_scene: a frame did not draw\n");

    if (status == 0 && capture != nullptr)
    {
        TPixelImage image;
        FILE* out = device->ReadBackBuffer(image) ? std::fopen(capture, "wb") : nullptr;
        if (out == nullptr ||
            std::fwrite(image.At(0, 0), 4, size_t(kWidth) * kHeight, out) != size_t(kWidth) * kHeight)
            status = 1;
        if (out != nullptr) std::fclose(out);
    }
    scene.reset();
    TRenderer::DestroyInstance();
    TRenderer::SetPlatformLink(nullptr);
    device.reset();
    return status;
}
