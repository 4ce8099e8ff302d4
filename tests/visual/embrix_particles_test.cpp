// The particle library behind its adapter: the graphics device on the recording device (index table,
// vertex conversion, texture bytes, blend pairs), the pools of the configuration, the layer's tick
// sub-steps, follow modes, stale emitters, draw order, the device refresh after a simulated reset,
// and sets taken away from their effects by a layer's destruction or the manager's shutdown.

#include "core/time_source.h"
#include "game/visual/embrix_particle_effect.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/embrix_particle_set.h"
#include "game/visual/graphics_kelvane.h"
#include "media/particles/embrix/embrix_library.h"
#include "render/image_codec.h"
#include "tools/support/renderer_start.h"

#include "support/log_capture.h"
#include "support/test_data.h"
#include "visual/visual_draw_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace KV50::test
{
namespace
{

using namespace EmbrixParticles;
using namespace EmbrixParticles::EmbrixGraphics;

// Pool file names join path, file_name and ext, so fire becomes fx/fire.embrix; the entries give a
// count of 3, no count, a negative count, a file that is never written, and fire listed a second
// time.
const char* const kConfig = R"(<embrix path="fx/" ext="embrix">
  <file file_name="fire" count="3"/>
  <file file_name="spark"/>
  <file file_name="none" count="-2"/>
  <file file_name="missing" count="2"/>
  <file file_name="fire" count="1"/>
</embrix>)";

// Emits 100 particles a second for 0.5 s, each living 0.2 s, red fading to transparent, on the 2 x
// 2 dot texture.
const char* const kFire =
    R"(<effect><emitter name="fire" texture="fx/dot.png" rate="100" duration="0.5" life="0.2" speed="10"
        size="4,4" colour_start="255,0,0,255" colour_end="255,0,0,0" seed="3"/></effect>)";

class EmbrixTest : public TVisualDrawTest
{
protected:
    void SetUp() override
    {
        TVisualDrawTest::SetUp();
        Asset("embrix/embrix.xml", kConfig);
        Asset("fx/fire.embrix", kFire);
        // spark.embrix holds one emitter with a zero duration and is also loaded directly in the
        // library test.
        Asset("fx/spark.embrix", R"(<effect><emitter rate="10" duration="0"/></effect>)");
        Asset("fx/none.embrix", R"(<effect><emitter/></effect>)");
        // A 2 x 2 texture for the fire.
        tree.Write("assets/fx/dot.png", "");
        const TColor32 pixels[4] = {TColor32(0xFFFFFFFFu), TColor32(0x80FF0000u), TColor32(0xFF00FF00u),
                                    TColor32(0x400000FFu)};
        ASSERT_TRUE(WritePngImage(("::" + tree.Path("assets/fx/dot.png")).c_str(), pixels, 2, 2, 8));
        Mount();
    }
    void TearDown() override
    {
        // Layers are destroyed while the manager still exists, since destroying a layer gives its
        // sets back to the manager's pools; only then is the singleton torn down.
        layers.clear();
        GEmbrixParticleManager::DestroyInstance();
        TVisualDrawTest::TearDown();
    }

    GEmbrixParticleManager& Manager() { return GEmbrixParticleManager::Instance(); }

    GEmbrixParticleLayer& NewLayer()
    {
        // The fixture owns every layer until TearDown, or a test, clears the list.
        layers.push_back(std::make_unique<GEmbrixParticleLayer>());
        return *layers.back();
    }

    // The owner and its effect on a set of the fire.
    std::unique_ptr<GEmbrixParticleEffect> NewEffect(GVObject* owner, int32_t autoMove = 1, int32_t time = 0,
                                                     bool postDraw = false)
    {
        auto effect = std::make_unique<GEmbrixParticleEffect>();
        // The arguments after the owner are a name, the script, a time in milliseconds, the follow
        // mode, offsets 0, 0, and whether the particles draw after the owner.
        effect->Configure(owner, "fx", "fx/fire.embrix", time, autoMove, 0.0f, 0.0f, postDraw);
        return effect;
    }

    // Advances virtual time and ticks the layer.
    void Tick(GEmbrixParticleLayer& layer, uint32_t ms)
    {
        // The clock moves first, because the layer's timer steps by the time that has passed on it
        // since its last reading.
        clock.Advance(ms);
        layer.OnTimer();
    }

    static CEmitter* Emitter(GEmbrixParticleSet* set, int index = 0)
    {
        // Null when there is no set, no emitter list, or fewer emitters than index + 1.
        if (!set || !set->GetEmitters() || set->GetEmitters()->Count() <= index) return nullptr;
        return static_cast<CEmitter*>(set->GetEmitters()->GetRecords()[size_t(index)].emitter);
    }

    // The virtual clock starts at 5000 ms and is installed as the time source for the fixture's
    // life; useClock must be declared after clock, which it refers to.
    TVirtualTimeSource clock{5000};
    TScopedTimeSource useClock{clock};
    std::vector<std::unique_ptr<GEmbrixParticleLayer>> layers;
};

// ---- The graphics device -------------------------------------------------------------------------------

// Library vertices of 28 bytes, numbered so that each field tells its vertex.
std::vector<uint8_t> LibraryVertices(int count)
{
    // Each 28-byte vertex holds x, y, z at 0, 4, 8, four zero bytes at 12, the packed colour at 16
    // and u, v at 20 and 24; vertex i has x = i, y = 100 + i and colour 0x11000000 + i.
    std::vector<uint8_t> bytes(size_t(count) * 28);
    for (int i = 0; i < count; ++i)
    {
        const float x = float(i), y = float(100 + i), z = 7.0f, u = 0.25f * float(i),
                    v = 1.0f - 0.5f * float(i);
        const uint32_t colour = 0x11000000u + uint32_t(i);
        uint8_t* p = bytes.data() + 28 * i;
        std::memcpy(p, &x, 4);
        std::memcpy(p + 4, &y, 4);
        std::memcpy(p + 8, &z, 4);
        std::memcpy(p + 16, &colour, 4);
        std::memcpy(p + 20, &u, 4);
        std::memcpy(p + 24, &v, 4);
    }
    return bytes;
}

TEST_F(EmbrixTest, DeviceConvertsTheQuadsItDrawsAndSharesOneIndexTable)
{
    CGraphics_Kelvane graphics(renderer, 8);
    // Quad k uses 4k, 4k + 2, 4k + 3 and 4k, 4k + 1, 4k + 2, so 8 quads give 48 indices.
    const std::vector<uint16_t> firstTwo = {0, 2, 3, 0, 1, 2, 4, 6, 7, 4, 5, 6};
    EXPECT_EQ(std::vector<uint16_t>(graphics.GetIndices().begin(), graphics.GetIndices().begin() + 12),
              firstTwo);
    EXPECT_EQ(graphics.GetIndices().size(), 48u);

    IVertexBuffer* buffer = nullptr;
    // 24 vertices of 28 bytes make six quads; the caller deletes the buffer.
    ASSERT_EQ(graphics.CreateVertexBuffer(&buffer, 24, 28, 0), 0);
    const std::vector<uint8_t> source = LibraryVertices(24);
    std::memcpy(buffer->GetBuffer(), source.data(), source.size());

    // Starting at quad 3 for 2 quads draws vertices 12 to 19 with the first two quads' indices,
    // counted from the first vertex drawn.
    DrawFrame([&] { EXPECT_EQ(graphics.DrawQuads(buffer, 3, 2), 0); });
    EXPECT_EQ(device.LastDrawIndices(), firstTwo);
    const std::vector<TColourVertex> v = LastVertices();
    ASSERT_EQ(v.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        const int from = 12 + i;
        EXPECT_FLOAT_EQ(v[size_t(i)].x, float(from)) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].y, float(100 + from)) << i;
        // z is set to 0, while colour and texture coordinates pass through unchanged.
        EXPECT_FLOAT_EQ(v[size_t(i)].z, 0.0f) << i;
        EXPECT_EQ(v[size_t(i)].colour.value, 0x11000000u + uint32_t(from)) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].u, 0.25f * float(from)) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].v, 1.0f - 0.5f * float(from)) << i;
    }

    // Quads beyond the buffer are not drawn: from quad 5 of 6 only one is.
    DrawFrame([&] { EXPECT_EQ(graphics.DrawQuads(buffer, 5, 4), 0); });
    // Six indices make one quad.
    EXPECT_EQ(device.LastDrawIndices().size(), 6u);
    delete buffer;
}

TEST_F(EmbrixTest, DeviceTexturesTakeRgbaBytesAsPackedColourAndBlendPairsPickTheMode)
{
    CGraphics_Kelvane graphics(renderer, 4);
    // Four red pixels at alpha 128 given as R, G, B, A bytes, which come out as the packed value
    // 0x80FF0000.
    const uint8_t bytes[16] = {255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128, 255, 0, 0, 128};
    CBitmap* bitmap = nullptr;
    ASSERT_EQ(graphics.CreateBitmap(&bitmap, bytes, 2, 2, 9), 0);
    // The format value is stored as passed.
    EXPECT_EQ(bitmap->format, 9u);
    ITexture* texture = nullptr;
    ASSERT_EQ(graphics.CreateTexture(&texture, bitmap), 0);
    const TTexturePtr engine = static_cast<CTexture_Kelvane*>(texture)->GetTexture();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(PixelAt(engine, x, y), 0x80FF0000u);

    graphics.SetTexture(texture);
    EXPECT_EQ(renderer->GetDefaultEffect()->GetTexture(), engine);
    // Source alpha with one gives blend mode 2, the additive mode the fire uses below; source
    // alpha normal with inverse source alpha gives 0, and the other pair also falls to 0.
    graphics.SetBlendMode(kBlendSrcAlpha, kBlendOne);
    EXPECT_EQ(renderer->GetDefaultEffect()->GetBlendMode(), 2);
    graphics.SetBlendMode(kBlendSrcAlphaNormal, kBlendInvSrcAlpha);
    EXPECT_EQ(renderer->GetDefaultEffect()->GetBlendMode(), 0);
    graphics.SetBlendMode(kBlendOne, kBlendSrcAlpha);
    EXPECT_EQ(renderer->GetDefaultEffect()->GetBlendMode(), 0);

    // The second buffer form writes through its inner buffer and draws it.
    IVertexBuffer2* buffer2 = nullptr;
    ASSERT_EQ(graphics.CreateVertexBuffer2(&buffer2, 4, 28, 0), 0);
    const std::vector<uint8_t> source = LibraryVertices(4);
    EXPECT_EQ(buffer2->Write(source.data(), 0, uint32_t(source.size())), 0);
    DrawFrame([&] { EXPECT_EQ(graphics.DrawQuads2(buffer2, 0, 1), 0); });
    EXPECT_EQ(LastVertices().size(), 4u);
    EXPECT_EQ(graphics.CreateIndexBuffer(), 1);
    delete buffer2;
    delete texture;
    delete bitmap;
}

TEST_F(EmbrixTest, LibraryAcceptsOneVersionAndKeepsItsQuadsIndexable)
{
    // Version 0x1010A gets a library, while the value one below it gets null.
    EXPECT_EQ(CreateParticleLibrary(0x10109), nullptr);
    IEmbrixParticleLibrary* library = CreateParticleLibrary(0x1010A);
    ASSERT_NE(library, nullptr);
    // At most 16384 quads, which is 65536 vertices, so every vertex stays reachable by a 16-bit
    // index.
    EXPECT_LE(library->GetMaxQuads(), 16384);
    EXPECT_EQ(library->LoadEffectFile("assets/fx/missing.embrix"), nullptr);
    // The configuration file holds no emitter, so it does not load as an effect file.
    EXPECT_EQ(library->LoadEffectFile("assets/embrix/embrix.xml"), nullptr) << "no emitter";
    // A file outliving its library stays harmless.
    IEmbrixParticleFile* file = library->LoadEffectFile("assets/fx/spark.embrix");
    ASSERT_NE(file, nullptr);
    DestroyParticleLibrary(library);
    // The file still creates and steps an emitter after its library is destroyed; files and
    // emitters are deleted through their own Delete.
    IEmbrixEmitter* emitter = file->CreateEmitter(file->GetEmitterDescription(0)->GetId(), 0);
    ASSERT_NE(emitter, nullptr);
    emitter->StepAt(0.0f, 0.5f, 1, 2, 3, 1);
    emitter->Render();
    file->Delete(1);
    emitter->Delete(1);
}

TEST_F(EmbrixTest, HostileEffectFilesAndConfigurationsAreHeldToTheirLimits)
{
    // Copies the hostile samples from the test data into the asset tree before mounting.
    for (const char* name : {"emitters_400.embrix", "rate_8e8.embrix", "copies_1e9.xml", "picture_2048.png"})
        tree.Write(std::string("assets/hostile/embrix/") + name,
                   KV50::Test::ReadTestData(std::string("hostile/embrix/") + name));
    Mount();
    KV50::Test::TLogCapture log(tree);
    // Counts the log lines containing the part, so each limit can be checked as logged exactly
    // once.
    auto logged = [&log](const std::string& part)
    {
        int count = 0;
        for (const std::string& line : log.Messages())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    };
    IEmbrixParticleLibrary* library = Manager().GetLibrary();
    ASSERT_NE(library, nullptr);

    // 400 emitters on one 2048 x 2048 picture: 64 emitters, and the picture once.
    IEmbrixParticleFile* crowd = library->LoadEffectFile("assets/hostile/embrix/emitters_400.embrix");
    ASSERT_NE(crowd, nullptr);
    // Descriptions 0 to 63 exist and 64 does not.
    EXPECT_NE(crowd->GetEmitterDescription(63), nullptr);
    EXPECT_EQ(crowd->GetEmitterDescription(64), nullptr);
    crowd->CreateDeviceObjects();
    const auto& textures = static_cast<CEffectFile*>(crowd)->GetResources().textures;
    // 2048 x 2048 is 4194304 pixels, the limit in the log line below, and only one texture is
    // created.
    EXPECT_EQ(std::count_if(textures.begin(), textures.end(), [](ITexture* t) { return t != nullptr; }), 1);
    EXPECT_EQ(
        logged("Particle library: effect file assets/hostile/embrix/emitters_400.embrix has more than 64 "
               "emitters; the rest are left out"),
        1);
    EXPECT_EQ(logged("Particle library: texture hostile/embrix/picture_2048.png left out: the textures of "
                     "assets/hostile/embrix/emitters_400.embrix would pass 4194304 pixels"),
              1);
    crowd->Delete(1);

    // 840 million particles a second: held to 100,000, and a long step ends with the emitter full.
    IEmbrixParticleFile* flood = library->LoadEffectFile("assets/hostile/embrix/rate_8e8.embrix");
    ASSERT_NE(flood, nullptr);
    EXPECT_EQ(logged("Particle library: emitter flood of assets/hostile/embrix/rate_8e8.embrix emits 8.4e+08 "
                     "particles a second; held to 100000"),
              1);
    auto* emitter = static_cast<CEmitter*>(flood->CreateEmitter(flood->GetEmitterDescription(0)->GetId(), 0));
    // A single step of 1000 s at the held rate ends with exactly 64 live particles.
    emitter->StepAt(0.0f, 1000.0f, 0, 0, 0, 1);
    EXPECT_EQ(emitter->GetLiveCount(), 64);
    emitter->Delete(1);
    flood->Delete(1);

    // A billion copies in the configuration: sixteen.
    Manager().SetConfigPath("assets/hostile/embrix/copies_1e9.xml");
    Manager().ReadConfig();
    ASSERT_NE(Manager().GetSets("hostile/embrix/rate_8e8.embrix"), nullptr);
    EXPECT_EQ(Manager().GetSets("hostile/embrix/rate_8e8.embrix")->size(),
              size_t(GEmbrixParticleManager::kMaxCopies));
    EXPECT_EQ(
        logged("GEmbrixParticleManager: 'assets/hostile/embrix/copies_1e9.xml' asks for 1000000000 copies of "
               "'hostile/embrix/rate_8e8.embrix'; 16 are kept"),
        1);
}

// ---- Pools ---------------------------------------------------------------------------------------------

TEST_F(EmbrixTest, ConfigurationFillsPoolsThatLendEachSetOnce)
{
    Manager().ReadConfig();
    const auto* fire = Manager().GetSets("fx/fire.embrix");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->size(), 3u) << "the first list of a repeated name stays";
    ASSERT_NE(Manager().GetSets("fx/spark.embrix"), nullptr);
    EXPECT_EQ(Manager().GetSets("fx/spark.embrix")->size(), 1u) << "a missing count is 1";
    ASSERT_NE(Manager().GetSets("fx/none.embrix"), nullptr);
    EXPECT_TRUE(Manager().GetSets("fx/none.embrix")->empty()) << "a negative count is 0";
    ASSERT_NE(Manager().GetSets("fx/missing.embrix"), nullptr);
    EXPECT_TRUE(Manager().GetSets("fx/missing.embrix")->empty()) << "files that do not load are not kept";

    // A layer must exist before any effect can start.
    NewLayer();
    auto owner = MakeObject("owner", 10, 20);
    std::vector<std::unique_ptr<GEmbrixParticleEffect>> effects;
    // Four effects on one owner compete for the three fire sets.
    for (int i = 0; i < 4; ++i)
        effects.push_back(NewEffect(owner.get()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(effects[size_t(i)]->Start()) << i;
    EXPECT_FALSE(effects[3]->Start()) << "every set is lent";
    EXPECT_FALSE(effects[3]->IsActive());
    // A started set sits at its owner's position, 10, 20.
    EXPECT_EQ(effects[0]->GetSet()->GetX(), 10.0f);
    EXPECT_EQ(effects[0]->GetSet()->GetY(), 20.0f);

    // A stopped effect gives its set back.
    EXPECT_TRUE(effects[1]->Stop());
    // Stop returns true only for the call that gives a set back.
    EXPECT_FALSE(effects[1]->Stop());
    EXPECT_TRUE(effects[3]->Start());
    // So does a destroyed one.
    effects[0].reset();
    // The set freed by the destroyed effect shows up in the pool again.
    EXPECT_NE(Manager().FindFreeSet("fx/fire.embrix"), nullptr);
}

TEST_F(EmbrixTest, AMissingOrBrokenConfigurationIsLoggedAndGivesNoSets)
{
    // broken.xml leaves its file element unclosed, and comment.xml has a declaration and a comment
    // but no element.
    Asset("embrix/broken.xml", "<embrix path=\"fx/\" ext=\"embrix\">\n<file file_name=\"fire\">\n</embrix>");
    Asset("embrix/comment.xml", "<?xml version=\"1.0\"?>\n<!-- no pools -->\n");
    Mount();
    struct TCase
    {
        const char* path;
        const char* line;
    };
    const TCase cases[] = {
        {"assets/embrix/absent.xml",
         "GEmbrixParticleManager: cannot read 'assets/embrix/absent.xml': Failed to open file"},
        {"assets/embrix/broken.xml",
         "GEmbrixParticleManager: cannot read 'assets/embrix/broken.xml': Error reading end tag. (line 3)"},
        {"assets/embrix/comment.xml", "GEmbrixParticleManager: 'assets/embrix/comment.xml' has no element"},
    };
    KV50::Test::TLogCapture log(tree);
    auto owner = MakeObject("owner");
    for (const TCase& test : cases)
    {
        // The log is cleared for each case, so each read must log exactly its one line.
        log.Clear();
        Manager().SetConfigPath(test.path);
        Manager().ReadConfig();
        EXPECT_EQ(log.Messages(), std::vector<std::string>{test.line});
        // No pools exist after a failed read, so no effect can start.
        EXPECT_EQ(Manager().GetSets("fx/fire.embrix"), nullptr) << test.path;
        EXPECT_FALSE(NewEffect(owner.get())->Start()) << test.path;
    }
}

TEST_F(EmbrixTest, SetStartsOnlyWhereTheTopModalHasALayer)
{
    Manager().ReadConfig();
    GEmbrixParticleSet* set = Manager().FindFreeSet("fx/fire.embrix");
    ASSERT_NE(set, nullptr);
    // Without a layer the set neither starts nor attaches.
    EXPECT_FALSE(set->Start(1, 2));
    EXPECT_EQ(set->GetLayer(), nullptr);
    GEmbrixParticleLayer& layer = NewLayer();
    EXPECT_TRUE(set->Start(1, 2));
    // The set attaches to the one layer made and creates its emitter.
    EXPECT_EQ(set->GetLayer(), &layer);
    ASSERT_NE(Emitter(set), nullptr);
    EXPECT_FALSE(set->Load("fx/fire.embrix")) << "an attached set does not load";
}

// ---- Ticks ---------------------------------------------------------------------------------------------

// Records the steps it is advanced by.
class TStepSet : public GEmbrixParticleSet
{
public:
    // Never stale; Advance only records the step's start time and length.
    bool RemoveStale(double) override { return true; }
    void Advance(double t, float dt) override { steps.emplace_back(t, dt); }
    std::vector<std::pair<double, float>> steps;
};

TEST_F(EmbrixTest, TicksAdvanceInStepsOfAtMostTwentyMilliseconds)
{
    GEmbrixParticleLayer& layer = NewLayer();
    TStepSet set;
    ASSERT_TRUE(layer.AttachSet(&set));
    // A set attaches only once.
    EXPECT_FALSE(layer.AttachSet(&set));
    // 50 ms on the clock splits into steps of 20, 20 and 10 ms starting at 0, 0.02 and 0.04 s of
    // layer time; that time is measured from where the clock stood before this tick.
    Tick(layer, 50);
    ASSERT_EQ(set.steps.size(), 3u);
    EXPECT_NEAR(set.steps[0].first, 0.0, 1e-9);
    EXPECT_NEAR(set.steps[0].second, 0.02f, 1e-6);
    EXPECT_NEAR(set.steps[1].first, 0.02, 1e-6);
    EXPECT_NEAR(set.steps[1].second, 0.02f, 1e-6);
    EXPECT_NEAR(set.steps[2].first, 0.04, 1e-6);
    EXPECT_NEAR(set.steps[2].second, 0.01f, 1e-6);
    EXPECT_NEAR(layer.GetTime(), 0.05, 1e-9);
    EXPECT_TRUE(layer.DetachSet(&set));
    EXPECT_FALSE(layer.DetachSet(&set));
}

TEST_F(EmbrixTest, StaleEmittersGoAfterTheirIdleTimeWhileTheEffectKeepsItsSet)
{
    Manager().ReadConfig();
    GEmbrixParticleLayer& layer = NewLayer();
    auto owner = MakeObject("owner", 50, 50);
    auto effect = NewEffect(owner.get());
    ASSERT_TRUE(effect->Start());
    GEmbrixParticleSet* set = effect->GetSet();
    // After the first 100 ms the fire is emitting.
    Tick(layer, 100);
    ASSERT_NE(Emitter(set), nullptr);
    EXPECT_GT(Emitter(set)->GetLiveCount(), 0);
    // Emission ends at 0.5 s, the last particle at 0.7 s; 0.99 s later the emitter goes.
    for (int i = 0; i < 16; ++i)
        Tick(layer, 100);
    // Counting the first tick, the layer has run 1.7 s here, and three more ticks, to 2.0 s, see
    // the idle emitter removed.
    EXPECT_EQ(set->GetEmitters()->Count(), 1) << "idle for less than 0.99 s";
    for (int i = 0; i < 3; ++i)
        Tick(layer, 100);
    EXPECT_EQ(set->GetEmitters()->Count(), 0);
    // The emitter going neither stops the effect nor takes its set.
    EXPECT_TRUE(effect->IsActive());
    EXPECT_EQ(effect->GetSet(), set);
}

// ---- Following -----------------------------------------------------------------------------------------

struct TFollowCase
{
    // Follow mode, passed as auto_move.
    int32_t mode;
    // The emitter record and the emitter itself after the owner moved by (50, 20).
    float recordX, recordY, emitterX, emitterY;
};

class EmbrixFollowTest : public EmbrixTest, public testing::WithParamInterface<TFollowCase>
{
};

TEST_P(EmbrixFollowTest, OwnerMovesReachTheEmittersByMode)
{
    const TFollowCase c = GetParam();
    Manager().ReadConfig();
    GEmbrixParticleLayer& layer = NewLayer();
    auto owner = MakeObject("owner", 100, 100);
    // A time of 5000 ms keeps the effect running through the test.
    auto effect = NewEffect(owner.get(), c.mode, 5000);
    ASSERT_TRUE(effect->Start());
    Tick(layer, 40);
    // Clearing the world flags first makes the move below the only change the effect sees.
    owner->ClearWorldChanged();
    GVObject::SetPositionXY(owner.get(), 150, 120);
    // One update after the move: in mode 1 the record changes at once, in mode 2 the emitter does,
    // and in mode 0 neither does.
    effect->Update(10);
    const GEmbrixEmitterRecord& record = effect->GetSet()->GetEmitters()->GetRecords()[0];
    EXPECT_EQ(record.x, c.recordX);
    EXPECT_EQ(record.y, c.recordY);
    float x = 0, y = 0, z = 0;
    record.emitter->GetPosition(&x, &y, &z);
    EXPECT_EQ(x, c.emitterX);
    EXPECT_EQ(y, c.emitterY);
    // Mode 1 moves the emitter at its next step.
    Tick(layer, 20);
    record.emitter->GetPosition(&x, &y, &z);
    EXPECT_EQ(x, c.recordX);
}

// The owner moves from 100, 100 to 150, 120: mode 0 leaves both at 100, mode 1 moves only the
// record, and mode 2 moves only the emitter.
INSTANTIATE_TEST_SUITE_P(Modes, EmbrixFollowTest,
                         testing::Values(TFollowCase{0, 100, 100, 100, 100},
                                         TFollowCase{1, 150, 120, 100, 100},
                                         TFollowCase{2, 100, 100, 150, 120}));

TEST_F(EmbrixTest, TimedEffectStopsWhenItsTimeIsUpAndFollowsOnlyMovedOwners)
{
    Manager().ReadConfig();
    NewLayer();
    auto owner = MakeObject("owner", 10, 10);
    // Follow mode 1 with a time of 100 ms.
    auto effect = NewEffect(owner.get(), 1, 100);
    ASSERT_TRUE(effect->Start());
    owner->ClearWorldChanged();
    effect->Update(60);
    EXPECT_EQ(effect->GetSet()->GetEmitters()->GetRecords()[0].x, 10.0f) << "the owner did not move";
    EXPECT_TRUE(effect->IsActive());
    // 60 + 40 ms reach the time of 100, so the effect stops and gives back its set.
    effect->Update(40);
    EXPECT_FALSE(effect->IsActive());
    EXPECT_EQ(effect->GetSet(), nullptr);
}

// ---- Drawing -------------------------------------------------------------------------------------------

TEST_F(EmbrixTest, ParticlesDrawBeforeOrAfterTheirOwner)
{
    Manager().ReadConfig();
    GEmbrixParticleLayer& layer = NewLayer();
    auto owner = MakeObject("owner", 60, 60);
    // A fresh effect on each pass; the one before is destroyed at the end of its pass and gives
    // its set back.
    for (bool post : {false, true})
    {
        auto effect = NewEffect(owner.get(), 1, 0, post);
        ASSERT_TRUE(effect->Start());
        Tick(layer, 100);
        int32_t blend = -1;
        DrawFrame(
            [&]
            {
                // Both halves drawn in one frame leave the blend mode set by the fire.
                effect->DrawBefore();
                effect->DrawAfter();
                blend = renderer->GetDefaultEffect()->GetBlendMode();
            });
        EXPECT_EQ(blend, 2) << "the fire is additive";
        DrawFrame([&] { effect->DrawBefore(); });
        // DrawBefore draws only without post_draw, and DrawAfter only with it.
        EXPECT_EQ(DrawCalls() > 0, !post) << post;
        DrawFrame([&] { effect->DrawAfter(); });
        EXPECT_EQ(DrawCalls() > 0, post) << post;
    }
}

TEST_F(EmbrixTest, DeviceResetRecreatesTheSetsTextures)
{
    Manager().ReadConfig();
    const auto* sets = Manager().GetSets("fx/fire.embrix");
    ASSERT_NE(sets, nullptr);
    auto textureOf = [](const GEmbrixParticleSet& set)
    {
        const auto& resources = static_cast<const CEffectFile*>(set.GetFile())->GetResources();
        auto* texture = static_cast<CTexture_Kelvane*>(resources.textures.at(0));
        return texture ? texture->GetTexture() : nullptr;
    };
    // Texture 0 of the first fire set's effect file.
    const TTexturePtr before = textureOf(*(*sets)[0]);
    ASSERT_NE(before, nullptr);
    // The PNG's bytes came through the device as packed colour.
    EXPECT_EQ(PixelAt(before, 1, 0), 0x80FF0000u);
    EXPECT_EQ(PixelAt(before, 1, 1), 0x400000FFu);
    // Running the refresh task stands for a device reset: the set's texture is made anew as a
    // different object.
    program.refresh.Run(0);
    const TTexturePtr after = textureOf(*(*sets)[0]);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_TRUE(Manager().IsUsable());

    // Once disabled, the refresh task leaves the list and the library is not made again.
    Manager().Disable();
    program.refresh.Run(0);
    EXPECT_EQ(program.refresh.GetCount(), 0u);
    EXPECT_EQ(Manager().GetLibrary(), nullptr);
}

// ---- Releasing -----------------------------------------------------------------------------------------

TEST_F(EmbrixTest, DestroyedLayerReleasesItsSetsToThePoolAndTellsTheirOwners)
{
    Manager().ReadConfig();
    NewLayer();
    auto owner = MakeObject("owner");
    auto effect = NewEffect(owner.get());
    ASSERT_TRUE(effect->Start());
    GEmbrixParticleSet* set = effect->GetSet();
    // Destroying the only layer detaches the running set: the effect loses it, and the set goes
    // back to the pool stopped, with no owner or layer.
    layers.clear();
    EXPECT_FALSE(effect->IsActive());
    EXPECT_EQ(effect->GetSet(), nullptr);
    EXPECT_EQ(set->GetOwner(), nullptr);
    EXPECT_EQ(set->GetLayer(), nullptr);
    EXPECT_FALSE(set->IsRunning());
    EXPECT_EQ(Manager().FindLayer(nullptr), nullptr);
    // Another effect borrowing it is not disturbed by the first one.
    auto other = NewEffect(owner.get());
    // A new layer lets the second effect borrow a set, possibly the same one.
    NewLayer();
    ASSERT_TRUE(other->Start());
    // The first effect no longer holds a set, so its Stop returns false and leaves the other
    // effect's set running.
    EXPECT_FALSE(effect->Stop());
    EXPECT_TRUE(other->GetSet()->IsRunning());
}

TEST_F(EmbrixTest, ShutdownReleasesEverySetAndStopsTheLayers)
{
    Manager().ReadConfig();
    GEmbrixParticleLayer& layer = NewLayer();
    auto owner = MakeObject("owner");
    auto effect = NewEffect(owner.get());
    ASSERT_TRUE(effect->Start());
    // Shutdown takes the effect's set, leaves the layer shut down with no sets, and drops the
    // pools.
    Manager().Shutdown();
    EXPECT_FALSE(effect->IsActive());
    EXPECT_EQ(effect->GetSet(), nullptr);
    EXPECT_TRUE(layer.IsShutDown());
    EXPECT_TRUE(layer.GetSets().empty());
    EXPECT_EQ(Manager().GetSets("fx/fire.embrix"), nullptr);
    // A second shutdown, with nothing left to release.
    Manager().Shutdown();
}

TEST_F(EmbrixTest, DescriptionsSaveAndClone)
{
    auto object =
        LoadText(R"(<obj><effects><effect class="GEmbrixParticleEffect" name="fx" script="fx/fire.embrix"
        time="300" auto_move="2" delta_x="10.7" delta_y="-4" post_draw="1"/></effects></obj>)");
    ASSERT_NE(object, nullptr);
    auto* effect = TypeCast<GEmbrixParticleEffect>(object->GetEffects().FindEffect("fx"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetScript(), str("fx/fire.embrix"));
    EXPECT_EQ(effect->GetTime(), 300);
    EXPECT_EQ(effect->GetAutoMove(), 2);
    // delta_x of 10.7 is read as 10, so the offsets come out as whole numbers.
    EXPECT_EQ(effect->GetDeltaX(), 10.0f);
    EXPECT_EQ(effect->GetDeltaY(), -4.0f);
    EXPECT_TRUE(effect->IsPostDraw());
    auto other = MakeObject("other");
    // The clone takes the new owner and the same settings but starts inactive.
    std::unique_ptr<GIVEffect> clone = effect->Clone(*other);
    auto* copy = TypeCast<GEmbrixParticleEffect>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwner(), other.get());
    EXPECT_EQ(copy->GetAutoMove(), 2);
    EXPECT_TRUE(copy->IsPostDraw());
    EXPECT_FALSE(copy->IsActive());
}

} // namespace
} // namespace KV50::test
