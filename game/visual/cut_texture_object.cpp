/*
 * A visual object whose single image is cut into a grid of equal cells, with one frame per cell.
 * LoadImageSection reads the grid and frames through the factory. ComputeFrames turns cell indices
 * into frame rectangles once the image's size is known. Update and LoadTexturesManual retry that
 * computation for images not ready at load. mComputed makes the computation run once and is copied
 * by Clone, while SaveImageSection writes the grid back.
 */
#include "game/visual/cut_texture_object.h"

#include "game/visual/description_file.h"
#include "game/visual/visual_factory.h"

using namespace KV50;

KV_DEFINE_TYPE_INFO(GVCutTextureObject, GVObject, GVObject)

bool GVCutTextureObject::LoadImageSection(GIVFactory& factory, const GIFileNode& node)
{
    // Earlier images are dropped before the factory loads the new section.
    SetRxmCount(0);
    GetImages().Clear();
    factory.LoadCutImages(mColumns, mRows, node, GetImages(), GetFrames(), mExplicitFrames, mRecalcCenter);
    // The product is taken in 64 bits; zero, negative or oversized grids fail the load.
    const int64_t cells = int64_t(mColumns) * mRows;
    if (cells <= 0 || cells > kMaxCutCells)
    {
        return false;
    }
    const GITexture* image = GetImages().Get(0);
    // Images loaded manually are cut in LoadTexturesManual, and pending ones in Update.
    if (image != nullptr && !image->IsLoadManual())
    {
        ComputeFrames();
    }
    return true;
}

bool GVCutTextureObject::ComputeFrames()
{
    if (mComputed)
    {
        return true;
    }
    const GITexture* image = GetImages().Get(0);
    if (image == nullptr || mColumns < 1 || mRows < 1)
    {
        return false;
    }
    const int32_t width = image->GetWidth();
    const int32_t height = image->GetHeight();
    if (width <= 0 || height <= 0)
    {
        return false;
    }
    // Whole cells: pixels past the last full cell belong to none.
    const int32_t cellWidth = width / mColumns;
    const int32_t cellHeight = height / mRows;
    for (int i = 0; i < GetFrames().Count(); ++i)
    {
        GVFrame* frame = GetFrames().Get(i);
        // Frames read explicitly keep their centers; later frames are centered in their cell, at
        // 42, 32.
        if (i >= mExplicitFrames)
        {
            frame->cx = cellWidth / 2;
            frame->cy = cellHeight / 2;
        }
        // Row-major order: with 3 columns, frame 4 is row 1, column 1, covering 85 to 170 across
        // and 64 to 128 down.
        const int32_t row = i / mColumns;
        const int32_t column = i - row * mColumns;
        // Frames past the grid keep the rectangles they were loaded with.
        if (row < mRows)
        {
            frame->left = cellWidth * column;
            frame->right = cellWidth * (column + 1);
            frame->top = cellHeight * row;
            frame->bottom = cellHeight * (row + 1);
        }
        frame->img = 0;
    }
    mComputed = true;
    // The engine is updated only when a frame is currently shown.
    if (GetCurrentFrame() != nullptr)
    {
        MarkWorldChanged(kUpdateFrame);
        UpdateEngineData(kUpdateFrame);
    }
    return true;
}

void GVCutTextureObject::Update(int32_t elapsed)
{
    if (!mComputed)
    {
        // Never waits: a pending image is asked again at a later update.
        const GITexture* image = GetImages().Get(0);
        if (image != nullptr && !image->IsPending())
        {
            ComputeFrames();
        }
    }
    GVObject::Update(elapsed);
}

void GVCutTextureObject::LoadTexturesManual(bool load)
{
    GVObject::LoadTexturesManual(load);
    const GITexture* image = GetImages().Get(0);
    // Unloading only goes through the base; frames stay computed.
    if (load && image != nullptr && image->IsLoadManual())
    {
        ComputeFrames();
    }
}

std::unique_ptr<GVObject> GVCutTextureObject::NewInstance() const
{
    return std::make_unique<GVCutTextureObject>();
}

std::unique_ptr<GVObject> GVCutTextureObject::Clone() const
{
    std::unique_ptr<GVObject> clone = GVObject::Clone();
    auto* cut = static_cast<GVCutTextureObject*>(clone.get());
    cut->mColumns = mColumns;
    cut->mRows = mRows;
    cut->mExplicitFrames = mExplicitFrames;
    cut->mRecalcCenter = mRecalcCenter;
    // Copying mComputed spares the clone from cutting the image again.
    cut->mComputed = mComputed;
    return clone;
}

void GVCutTextureObject::SaveImageSection(GIFileNode& node) const
{
    const GITexture* image = GetImages().Get(0);
    // Without an image no "images" child is written, but frames are still saved.
    std::unique_ptr<GIFileNode> images = image != nullptr ? node.AddChild("images") : nullptr;
    if (images)
    {
        image->SaveAttributes(*images);
        images->SetInt("cut_x", mColumns);
        images->SetInt("cut_y", mRows);
        images->SetInt("recalc_center_frames", mRecalcCenter ? 1 : 0);
        images->SetInt("load_manual", image->IsLoadManual() ? 1 : 0);
    }
    if (!GetFrames().IsEmpty())
    {
        GetFrames().Save(node, false);
    }
}
