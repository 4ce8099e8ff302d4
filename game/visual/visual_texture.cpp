/*
 * Implements the mask bit lookup and the image and mask texture records. A GQWVTexture keeps its
 * description attributes and an engine texture handle fetched under the asset name path + name,
 * while GQWVMaskTexture keeps the same record but takes its size and hit test from shared mask
 * bytes and never fetches. Load reads the attributes and then calls SetPath, and Save with
 * SaveAttributes writes them back. Clone builds a bare object and fills it through CopyRecordTo.
 */
#include "game/visual/visual_texture.h"

#include "game/visual/description_file.h"

#include <cmath>

using namespace KV50;

// ---- Masks ------------------------------------------------------------------------------------

std::shared_ptr<GVMaskData> GVMaskData::FromBytes(std::vector<uint8_t> bytes)
{
    auto mask = std::make_shared<GVMaskData>();
    // The header is read only when at least 5 bytes exist. For bytes starting 2, 3, 1, 0 the width
    // is 2 * 8 + 3 = 19 and the height is 1 * 8 + 0 = 8.
    if (bytes.size() > 4)
    {
        mask->width = bytes[0] * 8 + bytes[1];
        mask->height = bytes[2] * 8 + bytes[3];
    }
    // The header stays at the front of the stored bytes, which is why IsSolid starts its bit index
    // at byte 4.
    mask->bytes = std::move(bytes);
    return mask;
}

bool GVMaskData::IsSolid(float x, float y) const
{
    if (std::isnan(x) || std::isnan(y))
    {
        return false;
    }
    // The product is taken in 64 bits so a large row times the width does not wrap. With width 19,
    // (3.7, 2.2) gives n = 2 * 19 + 3 = 41, which is byte 4 + 5 = 9, bit 1.
    const int64_t n = int64_t(SaturateFloatToInt(y)) * width + SaturateFloatToInt(x);
    // This guard is needed because C++ division truncates towards zero: n = -3 would give byte 4
    // (a header byte) and a shift of -3.
    if (n < 0)
    {
        return false;
    }
    const int64_t byte = 4 + n / 8;
    if (byte >= int64_t(bytes.size()))
    {
        return false;
    }
    return (bytes[size_t(byte)] >> (n % 8) & 1) != 0;
}

// ---- Image textures ---------------------------------------------------------------------------

const TTexturePtr& GITexture::GetEngineTexture() const
{
    // A function-local static lets a reference be returned for records without a texture;
    // returning a temporary would leave the reference dangling.
    static const TTexturePtr kNone;
    return kNone;
}

GQWVTexture::GQWVTexture(const str& name, const str& sourceName)
    : mSourceName(sourceName.IsEmpty() ? name : sourceName), mName(name)
{
}

void GQWVTexture::CopyRecordTo(GQWVTexture& target) const
{
    target.mSourceName = mSourceName;
    target.mName = mName;
    target.mPath = mPath;
    target.mRegX = mRegX;
    target.mRegY = mRegY;
    target.mLoadManual = mLoadManual;
}

std::unique_ptr<GITexture> GQWVTexture::Clone() const
{
    // The one-argument constructor is enough, because CopyRecordTo overwrites the source name
    // along with everything else.
    auto clone = std::make_unique<GQWVTexture>(mName);
    CopyRecordTo(*clone);
    // A load-manual texture is fetched by each copy on its own.
    if (!mLoadManual)
    {
        // A load-manual clone starts without a handle and shows nothing until its own LoadManual.
        clone->mTexture = mTexture;
    }
    return clone;
}

bool GQWVTexture::Load(const GIFileNode& node)
{
    const str path = node.GetString("path", str());
    // The load-manual flag must be set before SetPath, which checks it; otherwise a load-manual
    // image would be fetched while it loads. SetPath dispatches virtually, so for a mask texture
    // it only stores the folder.
    SetRegistration(node.GetInt("regx", 0), node.GetInt("regy", 0));
    SetLoadManual(node.GetInt("load_manual", 0) != 0);
    // With no "path" attribute the stored folder is kept and nothing is fetched.
    if (!path.IsEmpty())
    {
        SetPath(path);
    }
    return true;
}

int32_t GQWVTexture::GetWidth() const
{
    // The size is 0 while no handle is held, for example for a load-manual image not yet loaded.
    return mTexture ? mTexture->GetWidth() : 0;
}

int32_t GQWVTexture::GetHeight() const
{
    return mTexture ? mTexture->GetHeight() : 0;
}

void GQWVTexture::SetRegistration(int32_t x, int32_t y)
{
    mRegX = x;
    mRegY = y;
}

void GQWVTexture::Fetch()
{
    mTexture = TTexture::Get(mPath + mName);
}

void GQWVTexture::SetPath(const str& path)
{
    StorePath(path);
    // Each call that passes this check fetches again and replaces the previous handle.
    if (!mLoadManual && !(mPath.IsEmpty() && mName.IsEmpty()))
    {
        Fetch();
    }
}

void GQWVTexture::Save(GIFileNode& listNode) const
{
    if (std::unique_ptr<GIFileNode> node = listNode.AddChild("img"))
    {
        SaveAttributes(*node);
    }
}

void GQWVTexture::SaveAttributes(GIFileNode& node) const
{
    node.SetString("name", mSourceName);
    // Defaults are left out (empty path, zero registration, not load-manual), so Load's defaults
    // restore the same record.
    if (!mPath.IsEmpty())
    {
        node.SetString("path", mPath);
    }
    if (mRegX != 0 || mRegY != 0)
    {
        node.SetInt("regx", mRegX);
        node.SetInt("regy", mRegY);
    }
    if (mLoadManual)
    {
        node.SetInt("load_manual", 1);
    }
}

bool GQWVTexture::LoadManual()
{
    // It is true only when it actually fetched: false for an ordinary image or one already loaded.
    // UnloadManual mirrors this.
    if (!mLoadManual || mTexture)
    {
        return false;
    }
    Fetch();
    return true;
}

bool GQWVTexture::UnloadManual()
{
    if (!mLoadManual || !mTexture)
    {
        return false;
    }
    mTexture.reset();
    return true;
}

// ---- Mask textures ----------------------------------------------------------------------------

GQWVMaskTexture::GQWVMaskTexture(const str& name, std::shared_ptr<const GVMaskData> mask)
    : GQWVTexture(name), mMask(std::move(mask))
{
}

std::unique_ptr<GITexture> GQWVMaskTexture::Clone() const
{
    // The clone shares the same mask object rather than copying the bytes.
    auto clone = std::make_unique<GQWVMaskTexture>(GetName(), mMask);
    CopyRecordTo(*clone);
    return clone;
}

int32_t GQWVMaskTexture::GetWidth() const
{
    return mMask ? mMask->width : 0;
}

int32_t GQWVMaskTexture::GetHeight() const
{
    return mMask ? mMask->height : 0;
}

void GQWVMaskTexture::SetPath(const str& path)
{
    StorePath(path);
}

void GQWVMaskTexture::Save(GIFileNode& listNode) const
{
    if (std::unique_ptr<GIFileNode> node = listNode.AddChild("mask"))
    {
        SaveAttributes(*node);
    }
}

void GQWVMaskTexture::SaveAttributes(GIFileNode& node) const
{
    node.SetString("name", GetName());
    if (!GetPath().IsEmpty())
    {
        node.SetString("path", GetPath());
    }
    // Unlike an image, a mask always writes its registration, even 0, 0. It writes GetName rather
    // than the source name and has no load-manual attribute.
    node.SetInt("regx", GetRegX());
    node.SetInt("regy", GetRegY());
}

bool GQWVMaskTexture::HitTest(float x, float y) const
{
    // This is false when there is no mask.
    return mMask && mMask->IsSolid(x, y);
}
