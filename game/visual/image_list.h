#pragma once

// An object's images (or a hit tester's masks): owned texture records and the folder that records
// without one of their own take.

#include "core/str.h"
#include "game/visual/visual_texture.h"

#include <memory>
#include <vector>

class GIFileNode;

class GVImageList
{
public:
    GVImageList() = default;
    GVImageList(const GVImageList&) = delete;
    GVImageList& operator=(const GVImageList&) = delete;

    // Appends the texture; one without a path of its own is first given the list's path (which
    // fetches its engine texture). Null is ignored.
    void Add(std::unique_ptr<GITexture> texture);
    // Null past the end.
    GITexture* Get(int index) const;
    int Count() const { return static_cast<int>(mTextures.size()); }
    bool IsEmpty() const { return mTextures.empty(); }
    void Clear() { mTextures.clear(); }
    // Clears this list and appends a clone of each source texture; the path is copied too.
    void CopyFrom(const GVImageList& source);

    const KV50::str& GetPath() const { return mPath; }
    void SetPath(const KV50::str& path) { mPath = path; }

    // Writes a section of the tag ("images" or "masks") with the path and every texture.
    void Save(GIFileNode& node, const KV50::str& tag) const;

private:
    std::vector<std::unique_ptr<GITexture>> mTextures;
    KV50::str mPath;
};
