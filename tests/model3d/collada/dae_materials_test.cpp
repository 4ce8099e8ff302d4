// Collada images, effects and materials: image files sought in the document's texture folder,
// effects of the common profile as lit 3D effects (shading word, material record, the diffuse
// texture through its surface and sampler, the filter and wrap tables, both faces drawn), and
// materials sharing the effects they name.

#include "core/asset_manager.h"
#include "core/loader.h"
#include "core/memory_file.h"
#include "render/effect_3d.h"
#include "render/surface_texture.h"
#include "support/dae_import.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
namespace
{

using Test::DaeDocument;
using Test::TDaeImport;

// Image files of the file layer, texture creation and an asset manager whose loader waits.
class DaeMaterialsTest : public ::testing::Test
{
protected:
    DaeMaterialsTest() : mPicture(KV50::Test::ReadTestData("images/grey8.png"))
    {
        RegisterTextureCreators();
        mManager = std::make_unique<TAssetManager>();
        // Textures are queued, never read: the tests look at what the import asked for.
        mManager->PumpLoader();
        mManager->GetLoader()->Suspend();
        RegisterMemoryFile("models/textures/wood.png", mPicture.data(), int(mPicture.size()));
    }
    ~DaeMaterialsTest() override
    {
        mManager.reset();
        RegisterMemoryFile("models/textures/wood.png", nullptr, 0);
        UnregisterTextureCreators();
    }

    // The file the texture reads its pixels from.
    static std::string FileOf(const std::shared_ptr<TTexture>& texture)
    {
        auto surface = std::dynamic_pointer_cast<TSurfaceTexture>(texture);
        return surface != nullptr && surface->GetData() != nullptr ? surface->GetData()->name.CStr() : "";
    }

    std::string mPicture;
    std::unique_ptr<TAssetManager> mManager;
};

std::string Image(const std::string& id, const std::string& file)
{
    return "<image id=\"" + id + "\"><init_from>" + file + "</init_from></image>";
}

TEST_F(DaeMaterialsTest, ImagesAreSoughtInTheTextureFolderByFileNameOnly)
{
    TDaeImport import(DaeDocument("<library_images>" + Image("a", "textures\\wood.png") +
                                  Image("b", "../maps/wood.png") + Image("c", "C:\\art\\hull.png") +
                                  Image("d", "plain.png") + Image("e", "first.png") +
                                  Image("e", "second.png") + "<image id=\"f\"/></library_images>"),
                      "models/a");
    EXPECT_EQ(str("models/textures"), import->GetTextureFolder());
    EXPECT_TRUE(import->ReadImageLibraries(import.Root()));
    const auto& images = import->GetImages();

    // An existing file: the texture of that name, shared.
    ASSERT_NE(nullptr, images.at("a"));
    EXPECT_EQ(images.at("a"), images.at("b"));
    EXPECT_EQ(images.at("a"), TTexture::Find("models/textures/wood.png"));
    // Missing files: blank textures that will try to read them, as the texture loader reports.
    EXPECT_EQ("models/textures/hull.png", FileOf(images.at("c")));
    EXPECT_EQ("models/textures/plain.png", FileOf(images.at("d")));
    // The later image of an id wins; an image without init_from registers nothing.
    EXPECT_EQ("models/textures/second.png", FileOf(images.at("e")));
    EXPECT_EQ(0u, images.count("f"));
}

TEST_F(DaeMaterialsTest, TheTextureFolderIsBesideTheDocument)
{
    const struct
    {
        const char* base;
        const char* folder;
    } cases[] = {{"a/b/robot", "a/b/textures"}, {"robot", "textures"}, {"a\\b\\robot", "textures"}};
    for (const auto& c : cases)
    {
        TDaeImport import(DaeDocument(""), c.base);
        EXPECT_EQ(str(c.folder), import->GetTextureFolder()) << c.base;
    }
}

TEST(DaeMaterialNamesTest, FilterAndWrapTables)
{
    const struct
    {
        const char* name;
        int32_t filter;
        int32_t wrap;
    } cases[] = {
        {"NONE", 0, 0},
        {"NEAREST", 0, 1},
        {"LINEAR", 1, 1},
        {"NEAREST_MIPMAP_NEAREST", 0, 1},
        {"LINEAR_MIPMAP_NEAREST", 1, 1},
        {"NEAREST_MIPMAP_LINEAR", 1, 1},
        {"LINEAR_MIPMAP_LINEAR", 1, 1},
        {"WRAP", 1, 1},
        {"MIRROR", 1, 2},
        {"CLAMP", 1, 0},
        {"BORDER", 1, 0},
        {"linear", 1, 1},
        {"clamp", 1, 1},
        {"", 1, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.filter, TDaeContext::FilterFromName(c.name)) << c.name;
        EXPECT_EQ(c.wrap, TDaeContext::WrapFromName(c.name)) << c.name;
    }
}

// An effect of the common profile with the technique's text and the profile's new parameters.
std::string Effect(const std::string& id, const std::string& technique, const std::string& params = "")
{
    return "<effect id=\"" + id + "\"><profile_COMMON>" + params + "<technique sid=\"common\">" + technique +
           "</technique></profile_COMMON></effect>";
}

const std::string kSurfaceAndSampler = R"(
    <newparam sid="wood-surface"><surface type="2D"><init_from>wood</init_from></surface></newparam>
    <newparam sid="wood-sampler"><sampler2D><source>wood-surface</source>
      <minfilter>LINEAR</minfilter><magfilter>NEAREST</magfilter><wrap_s>MIRROR</wrap_s><wrap_t>CLAMP</wrap_t>
    </sampler2D></newparam>
    <newparam sid="bare-sampler"><sampler2D><source>wood</source></sampler2D></newparam>
    <newparam sid="empty-surface"><surface type="2D"/></newparam>
    <newparam sid="empty-sampler"><sampler2D><source>empty-surface</source></sampler2D></newparam>)";

TEST_F(DaeMaterialsTest, EffectsOfTheCommonProfile)
{
    const std::string colours = R"(<emission><color>0.1 0.2 0.3 1</color></emission>
        <ambient><color>0 0 0.5 1</color></ambient><specular><color>1 1 1</color></specular>
        <shininess><float>20</float></shininess>)";
    const std::string library =
        "<library_images>" + Image("wood", "wood.png") + "</library_images><library_effects>" +
        Effect("phong-textured",
               "<phong>" + colours + R"(<diffuse><texture texture="wood-sampler" texcoord="UV"/>
            </diffuse></phong>)",
               kSurfaceAndSampler) +
        Effect("blinn-bare", R"(<blinn><diffuse><texture texture="bare-sampler"/></diffuse></blinn>)",
               kSurfaceAndSampler) +
        Effect("lambert-red", R"(<lambert><diffuse><color>1 0 0 1</color></diffuse>
            <shininess><param ref="x"/></shininess></lambert>)") +
        // The test order is lambert, constant, phong, blinn.
        Effect("both", R"(<phong><diffuse><color>0 1 0 1</color></diffuse></phong>
            <constant><emission><color>1 1 1 1</color></emission></constant>)") +
        Effect("no-model", "<cg/>") +
        Effect("empty-texture", R"(<phong><diffuse><texture texture="empty-sampler"/>
            </diffuse></phong>)",
               kSurfaceAndSampler) +
        R"(<effect id="glsl"><profile_GLSL/></effect></library_effects>)";
    TDaeImport import(DaeDocument(library), "models/a");
    ASSERT_TRUE(import->ReadImageLibraries(import.Root()));
    ASSERT_TRUE(import->ReadEffectLibraries(import.Root()));
    const auto& effects = import->GetEffects();
    const std::shared_ptr<TTexture> wood = import->GetImages().at("wood");
    ASSERT_NE(nullptr, wood);

    struct Case
    {
        const char* id;
        int32_t shade;
        TMaterial material;
        std::shared_ptr<TTexture> texture;
        int32_t filter;
        int32_t wrapU;
        int32_t wrapV;
    };
    const TColor none(0, 0, 0, 0), white(1, 1, 1, 1);
    const Case cases[] = {
        {"phong-textured", kShadeGouraud,
         TMaterial{white, TColor(0, 0, 0.5f, 1), TColor(1, 1, 1, 0), TColor(0.1f, 0.2f, 0.3f, 1), 20}, wood,
         0, 2, 0},
        // A sampler without magfilter or wraps takes the tables' word for the empty name.
        {"blinn-bare", kShadeGouraud, TMaterial{white, none, none, none, 0}, wood, 1, 1, 1},
        // Without a texture the 3D defaults stay: linear, wrap.
        {"lambert-red", kShadeGouraud, TMaterial{TColor(1, 0, 0, 1), none, none, none, 0}, nullptr, 1, 1, 1},
        {"both", kShadeFlat, TMaterial{none, none, none, white, 0}, nullptr, 1, 1, 1},
        // A surface without init_from gives no texture.
        {"empty-texture", kShadeGouraud, TMaterial{white, none, none, none, 0}, nullptr, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(1u, effects.count(c.id));
        const std::shared_ptr<T3dEffect>& effect = effects.at(c.id);
        ASSERT_NE(nullptr, effect);
        EXPECT_EQ(c.shade, effect->GetShadeMode());
        EXPECT_TRUE(MaterialsEqual(c.material, effect->GetMaterial()));
        EXPECT_EQ(c.texture, effect->GetTexture());
        EXPECT_EQ(c.filter, effect->GetFilter());
        EXPECT_EQ(c.wrapU, effect->GetAddressU());
        EXPECT_EQ(c.wrapV, effect->GetAddressV());
        EXPECT_EQ(1, effect->GetCullMode());
        EXPECT_TRUE(effect->IsChanged());
    }
    // Neither an effect without a shading model nor one without the common profile gets an entry.
    EXPECT_EQ(0u, effects.count("no-model"));
    EXPECT_EQ(0u, effects.count("glsl"));
}

TEST_F(DaeMaterialsTest, MaterialsShareTheEffectsTheyName)
{
    TDaeImport import(DaeDocument("<library_effects>" + Effect("red-fx", "<lambert/>") +
                                  R"(<effect id="glsl-fx"/></library_effects>
        <library_materials>
          <material id="Red"><instance_effect url="#red-fx"/></material>
          <material id="AlsoRed"><instance_effect url="#red-fx"/></material>
          <material id="Glsl"><instance_effect url="#glsl-fx"/></material>
          <material id="Nothing"/>
        </library_materials>)"));
    ASSERT_TRUE(import->ReadEffectLibraries(import.Root()));
    ASSERT_TRUE(import->ReadMaterialLibraries(import.Root()));
    const auto& effects = import->GetEffects();
    ASSERT_NE(nullptr, effects.at("Red"));
    EXPECT_EQ(effects.at("red-fx"), effects.at("Red"));
    EXPECT_EQ(effects.at("Red"), effects.at("AlsoRed"));
    // Empty entries under both keys for an effect that gave none.
    EXPECT_EQ(nullptr, effects.at("Glsl"));
    EXPECT_EQ(nullptr, effects.at("glsl-fx"));
    EXPECT_EQ(nullptr, effects.at("Nothing"));
}

TEST(DaeColourTest, ColoursAndFloatsReadAsFarAsTheyGo)
{
    struct Case
    {
        std::string xml;
        TColor colour;
        float value;
    };
    const Case cases[] = {
        {"<e><color>0.5 0.25\n1\t0.75</color><float>20</float></e>", TColor(0.5f, 0.25f, 1, 0.75f), 20},
        {"<e><color>1 2</color><float>x</float></e>", TColor(1, 2, 0, 0), 0},
        {"<e><color>1 x 3 4</color></e>", TColor(1, 0, 0, 0), 0},
        {"<e/>", TColor(0, 0, 0, 0), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        TiXmlDocument document;
        document.Parse(c.xml.c_str());
        const TColor colour = TDaeContext::ReadColor(document.RootElement());
        EXPECT_EQ(c.colour.r, colour.r);
        EXPECT_EQ(c.colour.g, colour.g);
        EXPECT_EQ(c.colour.b, colour.b);
        EXPECT_EQ(c.colour.a, colour.a);
        EXPECT_EQ(c.value, TDaeContext::ReadFloat(document.RootElement()));
    }
    EXPECT_EQ(0.0f, TDaeContext::ReadFloat(nullptr));
}

} // namespace
} // namespace KV50
