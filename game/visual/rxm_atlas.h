#pragma once

// Texture atlases that objects reference by name ("rxm" elements): the parsed atlas descriptions,
// shared by name for the factory's lifetime.

#include "core/str.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class GIFileNode;
class GIVFactory;

// One atlas reference of an object.
struct GVRxmRecord
{
    KV50::str name;
    KV50::str path;
    bool loadManual = false;
};

// Adds an "rxms" element with one "rxm" per reference.
void SaveRxmRecords(GIFileNode& node, const std::vector<GVRxmRecord>& records);

struct GVRxmSheet
{
    KV50::str id;
    int32_t w = 0;
    int32_t h = 0;
    // Order of appearance, from 0.
    int32_t index = 0;
    KV50::str file;
};

struct GVRxmImage
{
    KV50::str id;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The id of the sheet holding the image.
    KV50::str texture;
    // The pivot, and the registration point from a registration document (0 without one).
    int32_t px = 0;
    int32_t py = 0;
    int32_t sx = 0;
    int32_t sy = 0;
};

struct GVRxmAtlas
{
    std::map<KV50::str, GVRxmSheet> sheets;
    std::map<KV50::str, GVRxmImage> images;
    KV50::str path;
    // Overwritten from the referencing record at every reference.
    bool loadManual = false;

    const GVRxmSheet* FindSheet(const KV50::str& id) const;
    const GVRxmImage* FindImage(const KV50::str& id) const;
};

// The atlas of a description's root element ("textures" and "images"); null without either.
std::unique_ptr<GVRxmAtlas> ParseRxmAtlas(const GIFileNode& root);

class GVRxmCache
{
public:
    explicit GVRxmCache(GIVFactory& factory) : mFactory(factory) {}

    // The atlas of the reference's name, parsed from its path followed by its name on first use;
    // null (and reported, at the referring element when given) when the file is missing or lacks
    // "textures" or "images". A failed atlas is not kept, so a later reference reads it again.
    GVRxmAtlas* GetAtlas(const GVRxmRecord& record, const GIFileNode* where = nullptr);
    void Clear() { mAtlases.clear(); }
    int Count() const { return static_cast<int>(mAtlases.size()); }

private:
    std::unique_ptr<GVRxmAtlas> Read(const GVRxmRecord& record, const GIFileNode* where);

    GIVFactory& mFactory;
    std::map<KV50::str, std::unique_ptr<GVRxmAtlas>> mAtlases;
};
