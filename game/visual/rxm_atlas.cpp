/*
 * Reads, caches and saves sprite atlas descriptions. GVRxmCache::GetAtlas returns a record's atlas
 * by name, reading and parsing its document through the factory only on the first successful
 * request. ParseRxmAtlas turns the document's texture and image lists into maps keyed by id, and
 * SaveRxmRecords writes records back as child nodes.
 */
#include "game/visual/rxm_atlas.h"

#include "game/visual/description_file.h"
#include "game/visual/frame_list.h"
#include "game/visual/visual_factory.h"

using namespace KV50;

void SaveRxmRecords(GIFileNode& node, const std::vector<GVRxmRecord>& records)
{
    // When the list node cannot be added nothing is saved; each record that gets a node stores its
    // name, its path and its manual flag as 0 or 1.
    std::unique_ptr<GIFileNode> rxms = node.AddChild("rxms");
    if (!rxms)
    {
        return;
    }
    for (const GVRxmRecord& record : records)
    {
        if (std::unique_ptr<GIFileNode> item = rxms->AddChild("rxm"))
        {
            item->SetString("name", record.name);
            item->SetString("path", record.path);
            item->SetInt("load_manual", record.loadManual ? 1 : 0);
        }
    }
}

const GVRxmSheet* GVRxmAtlas::FindSheet(const str& id) const
{
    auto it = sheets.find(id);
    return it != sheets.end() ? &it->second : nullptr;
}

const GVRxmImage* GVRxmAtlas::FindImage(const str& id) const
{
    auto it = images.find(id);
    return it != images.end() ? &it->second : nullptr;
}

GVRxmAtlas* GVRxmCache::GetAtlas(const GVRxmRecord& record, const GIFileNode* where)
{
    // The cache is keyed by name alone, so records with the same name but other paths get the
    // atlas read first.
    auto cached = mAtlases.find(record.name);
    if (cached != mAtlases.end())
    {
        return cached->second.get();
    }
    std::unique_ptr<GVRxmAtlas> atlas = Read(record, where);
    // A failed read is not cached, so a later call reads again.
    if (!atlas)
    {
        return nullptr;
    }
    return mAtlases.emplace(record.name, std::move(atlas)).first->second.get();
}

std::unique_ptr<GVRxmAtlas> GVRxmCache::Read(const GVRxmRecord& record, const GIFileNode* where)
{
    // The path is a prefix joined directly to the name, as in "ui/" + "hud.xml".
    const str path = record.path + record.name;
    std::unique_ptr<GIFileDocument> document = mFactory.OpenDocument(path);
    std::unique_ptr<GIFileNode> root = document->Root();
    std::unique_ptr<GVRxmAtlas> atlas = root ? ParseRxmAtlas(*root) : nullptr;
    if (!atlas)
    {
        // The error points at the root when there is one, else at the requesting node.
        mFactory.ReportError(root ? "atlas without textures or images: " : "atlas not read: ", path,
                             kVisualErrorFormat, root ? root.get() : where);
        return nullptr;
    }
    atlas->path = record.path;
    atlas->loadManual = record.loadManual;
    return atlas;
}

std::unique_ptr<GVRxmAtlas> ParseRxmAtlas(const GIFileNode& root)
{
    std::unique_ptr<GIFileNode> textures = root.FindChild("textures");
    std::unique_ptr<GIFileNode> images = root.FindChild("images");
    // Both lists must exist, even if they are empty.
    if (!textures || !images)
    {
        return nullptr;
    }
    auto atlas = std::make_unique<GVRxmAtlas>();
    textures->BeginChildren("texture");
    // Each sheet's index is its position in the list; a duplicate id keeps the first entry, since
    // emplace does not overwrite.
    for (int index = 0; std::unique_ptr<GIFileNode> item = textures->NextChild(); ++index)
    {
        GVRxmSheet sheet;
        sheet.id = item->GetString("id", str());
        sheet.w = item->GetInt("w", 0);
        sheet.h = item->GetInt("h", 0);
        sheet.index = index;
        sheet.file = item->GetString("file", str());
        atlas->sheets.emplace(sheet.id, sheet);
    }
    images->BeginChildren("image");
    while (std::unique_ptr<GIFileNode> item = images->NextChild())
    {
        GVRxmImage image;
        image.id = item->GetString("id", str());
        image.texture = item->GetString("texture", str());
        image.left = item->GetInt("x", 0);
        image.top = item->GetInt("y", 0);
        // Width and height become right and bottom edges through saturating sums: x 30 with w 16
        // gives left 30 and right 46.
        image.right = SaturatingSum(image.left, item->GetInt("w", 0));
        image.bottom = SaturatingSum(image.top, item->GetInt("h", 0));
        image.px = item->GetInt("px", 0);
        image.py = item->GetInt("py", 0);
        atlas->images.emplace(image.id, image);
    }
    return atlas;
}
