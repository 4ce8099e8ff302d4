// Images, effects and materials: images become textures found in the document's texture folder,
// effects of the common profile become lit 3D effects, and materials name effects. Effects and
// materials share one map, so a material's entry is the very effect its instance_effect names.

#include "model3d/collada/dae_context.h"

#include "model3d/collada/dae_text.h"
#include "render/effect_3d.h"
#include "render/surface_texture.h"
#include "render/texture.h"

#include <unordered_map>

namespace KV50
{

namespace
{

// A name's word from a table; 1 for names it does not hold.
int32_t WordFromName(const std::unordered_map<std::string, int32_t>& table, const str& name)
{
    // The lookup is by the exact name. Any other name answers 1, which is linear for filters and
    // WRAP's word for wraps.
    const auto found = table.find(name.CStr());
    return found != table.end() ? found->second : 1;
}

} // namespace

int32_t TDaeContext::FilterFromName(const str& name)
{
    // Names that sample the nearest texel at every level map to 0. Any name that involves linear
    // sampling maps to 1, so NEAREST_MIPMAP_LINEAR counts as linear.
    static const std::unordered_map<std::string, int32_t> kFilters = {
        {"NONE", 0},
        {"NEAREST", 0},
        {"LINEAR", 1},
        {"NEAREST_MIPMAP_NEAREST", 0},
        {"LINEAR_MIPMAP_NEAREST", 1},
        {"NEAREST_MIPMAP_LINEAR", 1},
        {"LINEAR_MIPMAP_LINEAR", 1},
    };
    return WordFromName(kFilters, name);
}

int32_t TDaeContext::WrapFromName(const str& name)
{
    // BORDER and NONE share CLAMP's word.
    static const std::unordered_map<std::string, int32_t> kWraps = {
        {"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 0}, {"BORDER", 0}, {"NONE", 0},
    };
    return WordFromName(kWraps, name);
}

TColor TDaeContext::ReadColor(const TiXmlElement* element)
{
    // Channels that do not read stay 0. For example, "1 0 0" gives red with alpha 0, and a missing
    // color element gives all zeros.
    float channels[4] = {};
    const char* text = DaeText(DaeChild(element, "color"));
    // As sscanf's "%f %f %f %f": the numbers up to the first one that does not read.
    for (float& channel : channels)
    {
        double value = 0.0;
        if (!DaeScanDouble(text, value, &text)) break;
        channel = float(value);
    }
    return TColor(channels[0], channels[1], channels[2], channels[3]);
}

float TDaeContext::ReadFloat(const TiXmlElement* element)
{
    double value = 0.0;
    // A missing or unreadable float gives 0.
    return DaeScanDouble(DaeText(DaeChild(element, "float")), value, nullptr) ? float(value) : 0.0f;
}

// ---- Images ------------------------------------------------------------------------------------

bool TDaeContext::ReadImageLibraries(const TiXmlElement* root)
{
    // Images from every library_images element go into one map keyed by image id.
    return DaeReadChildren(root, "library_images",
                           [&](const TiXmlElement* library) { return ReadImageList(library); });
}

bool TDaeContext::ReadImageList(const TiXmlElement* element)
{
    return DaeReadChildren(element, "image", [&](const TiXmlElement* image) { return ReadImage(image); });
}

bool TDaeContext::ReadImage(const TiXmlElement* image)
{
    const str id(DaeAttribute(image, "id"));
    const TiXmlElement* initFrom = DaeChild(image, "init_from");
    // An image without init_from adds no entry and does not count as a failure.
    if (initFrom == nullptr) return true;

    // Only the file name counts: the texture is sought in the texture folder, never where the
    // document says (so no document names a file outside that folder).
    str path(DaeText(initFrom));
    path.Replace("\\", "/", kFindReplaceAll);
    const int slash = path.FindChar('/', kFindBackward);
    // Backslashes become slashes and only the part from the last slash is kept. For example,
    // "C:\tex\wood.png" becomes the texture folder plus "/wood.png", as does a bare "wood.png".
    const str fullName = mTextureFolder + (slash >= 0 ? path.Mid(slash) : "/" + path);

    // A known texture that is not yet loaded is requeued. An unknown one becomes a 4 by 4 surface
    // texture, carrying the file name, that is queued for loading. The entry stays null only when
    // that texture cannot be created.
    std::shared_ptr<TTexture> texture = TTexture::Get(fullName);
    if (texture)
    {
        if (!texture->IsLoaded()) texture->Requeue(false);
    }
    else if (TSurfaceTexturePtr blank = TSurfaceTexture::Create(4, 4, false, 0, false))
    {
        blank->SetFileName(fullName);
        blank->Requeue(false);
        texture = blank;
    }
    // A later image with the same id replaces the earlier one.
    mImages[id] = texture;
    return true;
}

// ---- Effects -----------------------------------------------------------------------------------

bool TDaeContext::ReadEffectLibraries(const TiXmlElement* root)
{
    return DaeReadChildren(root, "library_effects",
                           [&](const TiXmlElement* library) { return ReadEffectList(library); });
}

bool TDaeContext::ReadEffectList(const TiXmlElement* library)
{
    return DaeReadChildren(library, "effect", [&](const TiXmlElement* effect) { return ReadEffect(effect); });
}

bool TDaeContext::ReadEffect(const TiXmlElement* effect)
{
    // Images may also sit inside the effect or its profile, and they join the same map.
    bool result = ReadImageList(effect);
    const TiXmlElement* profile = DaeChild(effect, "profile_COMMON");
    if (profile == nullptr) return result;
    result &= ReadImageList(profile);
    const str id(DaeAttribute(effect, "id"));
    // Surfaces come before samplers: a sampler's source names a surface sid, which ReadSurfaces
    // entered into the image map.
    result &= ReadSurfaces(profile);
    result &= ReadSamplers(profile);
    result &= ReadTechnique(profile, id);
    return result;
}

bool TDaeContext::ReadSurfaces(const TiXmlElement* profile)
{
    for (const TiXmlElement* param = DaeChild(profile, "newparam"); param != nullptr;
         param = DaeNext(param, "newparam"))
    {
        const TiXmlElement* surface = DaeChild(param, "surface");
        if (surface == nullptr) continue;
        const TiXmlElement* initFrom = DaeChild(surface, "init_from");
        std::shared_ptr<TTexture>& texture = mImages[str(DaeAttribute(param, "sid"))];
        // The surface's sid is made to point at the texture of the image that init_from names. An
        // unknown image name gives null and leaves an empty entry under that name.
        texture = initFrom != nullptr ? mImages[str(DaeText(initFrom))] : nullptr;
    }
    return true;
}

bool TDaeContext::ReadSamplers(const TiXmlElement* profile)
{
    for (const TiXmlElement* param = DaeChild(profile, "newparam"); param != nullptr;
         param = DaeNext(param, "newparam"))
    {
        const TiXmlElement* sampler = DaeChild(param, "sampler2D");
        if (sampler == nullptr) continue;
        // A sampler without a source has no texture, but still takes its filter and wrap words.
        // Missing filter or wrap elements answer 1 through the lookup tables.
        TDaeSampler& entry = mSamplers[str(DaeAttribute(param, "sid"))];
        const TiXmlElement* source = DaeChild(sampler, "source");
        entry.texture = source != nullptr ? mImages[str(DaeText(source))] : nullptr;
        // Only the magnification filter is read.
        entry.filter = FilterFromName(DaeText(DaeChild(sampler, "magfilter")));
        entry.wrapS = WrapFromName(DaeText(DaeChild(sampler, "wrap_s")));
        entry.wrapT = WrapFromName(DaeText(DaeChild(sampler, "wrap_t")));
    }
    return true;
}

bool TDaeContext::ReadTechnique(const TiXmlElement* profile, const str& effectId)
{
    const TiXmlElement* technique = DaeChild(profile, "technique");
    // The shading model is sought in the order lambert, constant, phong, blinn. Only constant
    // gives flat shading; the others keep Gouraud.
    int32_t shadeMode = kShadeGouraud;
    const TiXmlElement* shading = DaeChild(technique, "lambert");
    if (shading == nullptr)
    {
        shading = DaeChild(technique, "constant");
        if (shading != nullptr) shadeMode = kShadeFlat;
    }
    if (shading == nullptr) shading = DaeChild(technique, "phong");
    if (shading == nullptr) shading = DaeChild(technique, "blinn");
    // No shading model: no entry, as for an effect without the common profile.
    if (shading == nullptr) return true;

    auto effect = std::make_shared<T3dEffect>();
    effect->SetShadeMode(shadeMode);
    const bool result = ReadShading(shading, *effect);
    // Both faces are drawn.
    effect->SetCullMode(1);
    // Stored under the effect id in the map that materials also use.
    mEffects[effectId] = effect;
    return result;
}

bool TDaeContext::ReadShading(const TiXmlElement* shading, T3dEffect& effect)
{
    TMaterial material;
    material.emissive = ReadColor(DaeChild(shading, "emission"));
    material.ambient = ReadColor(DaeChild(shading, "ambient"));
    material.specular = ReadColor(DaeChild(shading, "specular"));
    material.power = ReadFloat(DaeChild(shading, "shininess"));
    const TiXmlElement* diffuse = DaeChild(shading, "diffuse");
    // A diffuse texture makes the diffuse colour white and takes the texture, filter and wraps
    // from the sampler named by the texture attribute. An unknown sampler name yields a
    // default-constructed sampler.
    if (const TiXmlElement* texture = DaeChild(diffuse, "texture"))
    {
        material.diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f);
        const TDaeSampler& sampler = mSamplers[str(DaeAttribute(texture, "texture"))];
        effect.SetTexture(sampler.texture);
        effect.SetFilter(sampler.filter);
        effect.SetAddressU(sampler.wrapS);
        effect.SetAddressV(sampler.wrapT);
    }
    else
    {
        material.diffuse = ReadColor(diffuse);
    }
    effect.SetMaterial(material);
    return true;
}

// ---- Materials ---------------------------------------------------------------------------------

bool TDaeContext::ReadMaterialLibraries(const TiXmlElement* root)
{
    return DaeReadChildren(root, "library_materials",
                           [&](const TiXmlElement* library) { return ReadMaterialList(library); });
}

bool TDaeContext::ReadMaterialList(const TiXmlElement* library)
{
    return DaeReadChildren(library, "material",
                           [&](const TiXmlElement* material) { return ReadMaterial(material); });
}

bool TDaeContext::ReadMaterial(const TiXmlElement* material)
{
    // FindEffect reads effects before materials, so the lookup of the instance_effect url finds an
    // effect already read. A material whose id equals an effect id replaces that effect's entry.
    std::shared_ptr<T3dEffect>& entry = mEffects[str(DaeAttribute(material, "id"))];
    const TiXmlElement* instance = DaeChild(material, "instance_effect");
    entry = instance != nullptr ? mEffects[DaeReference(DaeAttribute(instance, "url"))] : nullptr;
    return true;
}

} // namespace KV50
