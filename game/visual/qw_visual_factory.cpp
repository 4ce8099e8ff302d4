#include "game/visual/qw_visual_factory.h"

#include "core/file.h"
#include "game/visual/engine_data.h"
#include "game/visual/visual_texture.h"

#include <algorithm>

using namespace KV50;

namespace
{

std::unique_ptr<GQWVFactory>& InstanceSlot()
{
    static std::unique_ptr<GQWVFactory> instance;
    return instance;
}

} // namespace

GQWVFactory& GQWVFactory::Instance()
{
    std::unique_ptr<GQWVFactory>& slot = InstanceSlot();
    if (!slot)
    {
        slot = std::make_unique<GQWVFactory>();
    }
    return *slot;
}

void GQWVFactory::DestroyInstance()
{
    InstanceSlot().reset();
}

std::unique_ptr<GIPDData> GQWVFactory::CreateObjectData(GVObject&, const GIFileNode*)
{
    return std::make_unique<GQWPObjectData>();
}

std::unique_ptr<GITexture> GQWVFactory::CreateTexture(const str& name)
{
    // With stripping on, ".png" and the like go: the asset manager picks the file by extension.
    if (IsStrippingExtensions() && name.Length() >= 5)
    {
        return std::make_unique<GQWVTexture>(name.Mid(0, name.Length() - 4), name);
    }
    return std::make_unique<GQWVTexture>(name);
}

std::unique_ptr<GITexture> GQWVFactory::CreateEmptyTexture()
{
    return std::make_unique<GQWVTexture>(str());
}

std::unique_ptr<GITexture> GQWVFactory::CreateManualTexture(const str& name)
{
    std::unique_ptr<GITexture> texture = CreateTexture(name);
    texture->SetLoadManual(true);
    texture->LoadManual();
    return texture;
}

std::unique_ptr<GITexture> GQWVFactory::CreateMaskTexture(const str& name,
                                                          std::shared_ptr<const GVMaskData> mask)
{
    return std::make_unique<GQWVMaskTexture>(name, std::move(mask));
}

std::shared_ptr<GVMaskData> GQWVFactory::LoadMaskFile(const str& path)
{
    TFile file;
    if (!file.Open(path, kFileRead))
    {
        return nullptr;
    }
    const int size = file.GetSize();
    std::vector<uint8_t> bytes(size_t(std::max(size, 0)));
    const int got = bytes.empty() ? 0 : file.Read(bytes.data(), size);
    bytes.resize(size_t(std::max(got, 0)));
    return GVMaskData::FromBytes(std::move(bytes));
}
