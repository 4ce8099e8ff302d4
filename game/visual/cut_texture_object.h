#pragma once

// A visual object whose one image is cut into a grid: cut_x columns and cut_y rows give one frame
// per cell, numbered row by row, each a cell's size with its pivot in the cell's centre (frames
// given in the description keep their own pivot). The grid is cut once the image reports a size:
// at load for an image loaded at once, when a load-manual image is loaded, or at the first update
// after a pending image has arrived. An image that never reports a size leaves the frames empty.

#include "game/visual/visual_object.h"

#include <cstdint>
#include <memory>

class GVCutTextureObject : public GVObject
{
public:
    static const GITypeInfo& StaticTypeInfo();
    const GITypeInfo& GetTypeInfo() const override;
    const char* GetClassName() const override { return "GVCutTextureObject"; }

    // Cuts the grid when it is still to be cut, then steps the object as GVObject does.
    void Update(int32_t elapsed) override;
    std::unique_ptr<GVObject> NewInstance() const override;
    std::unique_ptr<GVObject> Clone() const override;
    void LoadTexturesManual(bool load) override;

    // Cuts the grid once; false while the image has no size (or there is no image or grid).
    bool ComputeFrames();

    int32_t GetColumns() const { return mColumns; }
    int32_t GetRows() const { return mRows; }
    // How many frames the description gave.
    int32_t GetExplicitFrameCount() const { return mExplicitFrames; }
    bool IsRecalcCenter() const { return mRecalcCenter; }
    bool AreFramesComputed() const { return mComputed; }

protected:
    // The image and the grid; false without image or without cells.
    bool LoadImageSection(GIVFactory& factory, const GIFileNode& node) override;
    // The "images" element with the image and the grid, then the frames.
    void SaveImageSection(GIFileNode& node) const override;

private:
    int32_t mColumns = 0;
    int32_t mRows = 0;
    int32_t mExplicitFrames = 0;
    bool mRecalcCenter = true;
    bool mComputed = false;
};
