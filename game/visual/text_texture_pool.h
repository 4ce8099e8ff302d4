#pragma once

// The textures text objects render into, shared by key: the object's description path, ":", its
// parent's name and ":" when the parent has a parent itself, and its name. Clones of one
// prototype therefore share one texture. A pooled texture only grows: a request it can hold gets
// it back as it is; a larger one, or one with the other outline flag, replaces it. Outline text is
// drawn through a render target, plain text into a texture's own pixels.

#include "core/str.h"
#include "render/texture.h"

#include <cstdint>
#include <map>

class GVObject;

class GVTextTexturePool
{
public:
    struct TEntry
    {
        KV50::TTexturePtr texture;
        int32_t width = 0;
        int32_t height = 0;
        bool outline = false;
    };

    static KV50::str KeyOf(const GVObject& object);

    // The key's texture for a text of that size: made (cleared to transparent black) when the key
    // has none or its texture is too small or of the other kind. Empty when no texture can be made
    // (the entry, if any, is left as it was).
    KV50::TTexturePtr Get(const KV50::str& key, int32_t width, int32_t height, bool outline);
    // Null when the key has no entry.
    const TEntry* Find(const KV50::str& key) const;
    int Count() const { return static_cast<int>(mEntries.size()); }
    // Releases every pooled texture (objects showing one keep their reference).
    void Clear() { mEntries.clear(); }

private:
    std::map<KV50::str, TEntry> mEntries;
};
