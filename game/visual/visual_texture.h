#pragma once

// The images of visual objects. An image record knows its file name and folder, its registration
// point and whether it is loaded on demand, and fetches its engine texture (asset name = path
// followed by name, nothing inserted) once it is given its folder. A mask texture carries a one-bit
// hit mask instead of an image.

#include "core/str.h"
#include "render/texture.h"

#include <cstdint>
#include <memory>
#include <vector>

class GIFileNode;

// A mask file: 4 header bytes, then one bit per pixel row by row, least significant bit first.
// Width = 8 * byte0 + byte1, height = 8 * byte2 + byte3; shorter than 5 bytes gives 0 by 0.
struct GVMaskData
{
    std::vector<uint8_t> bytes;
    int32_t width = 0;
    int32_t height = 0;

    static std::shared_ptr<GVMaskData> FromBytes(std::vector<uint8_t> bytes);
    // Pixel (x, y) truncated towards zero: bit n = y * width + x of the data after the header;
    // false outside the data, for a negative n or a NaN. x is not compared with the width.
    bool IsSolid(float x, float y) const;
};

class GITexture
{
public:
    virtual ~GITexture() = default;

    virtual std::unique_ptr<GITexture> Clone() const = 0;
    // Reads "path", "regx", "regy" and "load_manual"; always true.
    virtual bool Load(const GIFileNode& node) = 0;
    virtual const KV50::str& GetName() const = 0;
    virtual const KV50::str& GetPath() const = 0;
    virtual int32_t GetRegX() const = 0;
    virtual int32_t GetRegY() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetRegistration(int32_t x, int32_t y) = 0;
    virtual void SetPath(const KV50::str& path) = 0;
    // Appends its own element to a list's element.
    virtual void Save(GIFileNode& listNode) const = 0;
    // Writes its attributes ("name", "path" ...) onto an element.
    virtual void SaveAttributes(GIFileNode& node) const = 0;
    virtual bool HitTest(float, float) const { return false; }
    // True while the engine texture is still loading (a size query would wait for it).
    virtual bool IsPending() const { return false; }
    virtual bool LoadManual() { return false; }
    virtual bool UnloadManual() { return false; }
    virtual bool IsLoadManual() const { return false; }
    virtual void SetLoadManual(bool) {}
    // The engine texture that draws the image; empty for records without one.
    virtual const KV50::TTexturePtr& GetEngineTexture() const;
    // Replaces the engine texture (text objects render into pooled ones); ignored without one.
    virtual void SetEngineTexture(KV50::TTexturePtr) {}
};

class GQWVTexture : public GITexture
{
public:
    // name: what the asset name is built from; sourceName: the name as the description gave it
    // (written back on save), the same as name when empty.
    explicit GQWVTexture(const KV50::str& name, const KV50::str& sourceName = KV50::str());

    std::unique_ptr<GITexture> Clone() const override;
    bool Load(const GIFileNode& node) override;
    const KV50::str& GetName() const override { return mName; }
    const KV50::str& GetPath() const override { return mPath; }
    int32_t GetRegX() const override { return mRegX; }
    int32_t GetRegY() const override { return mRegY; }
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void SetRegistration(int32_t x, int32_t y) override;
    // Stores the path and, unless load-manual or both path and name are empty, fetches the engine
    // texture anew.
    void SetPath(const KV50::str& path) override;
    void Save(GIFileNode& listNode) const override;
    void SaveAttributes(GIFileNode& node) const override;
    bool LoadManual() override;
    bool UnloadManual() override;
    bool IsLoadManual() const override { return mLoadManual; }
    void SetLoadManual(bool on) override { mLoadManual = on; }
    bool IsPending() const override { return mTexture && mTexture->IsPending(); }

    const KV50::TTexturePtr& GetEngineTexture() const override { return mTexture; }
    void SetEngineTexture(KV50::TTexturePtr texture) override { mTexture = std::move(texture); }

protected:
    void CopyRecordTo(GQWVTexture& target) const;
    void StorePath(const KV50::str& path) { mPath = path; }

private:
    void Fetch();

    KV50::str mSourceName;
    KV50::TTexturePtr mTexture;
    KV50::str mName;
    KV50::str mPath;
    int32_t mRegX = 0;
    int32_t mRegY = 0;
    bool mLoadManual = false;
};

// Shares its mask with the factory's mask cache and with every clone; never fetches an image.
class GQWVMaskTexture final : public GQWVTexture
{
public:
    GQWVMaskTexture(const KV50::str& name, std::shared_ptr<const GVMaskData> mask);

    std::unique_ptr<GITexture> Clone() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // Only stores the folder: a mask never has an engine texture.
    void SetPath(const KV50::str& path) override;
    void Save(GIFileNode& listNode) const override;
    void SaveAttributes(GIFileNode& node) const override;
    bool HitTest(float x, float y) const override;
    bool LoadManual() override { return false; }
    bool UnloadManual() override { return false; }
    bool IsLoadManual() const override { return false; }
    void SetLoadManual(bool) override {}

    const std::shared_ptr<const GVMaskData>& GetMask() const { return mMask; }

private:
    std::shared_ptr<const GVMaskData> mMask;
};
