#pragma once

#include "core/str.h"
#include "model3d/container_file.h"

namespace KV50
{

// The container of an engine model file (".k3d"): one serialised model-file message, no header.
class TK3dFile : public TContainerFileImpl
{
public:
    explicit TK3dFile(const str& fileName) : mFileName(fileName) {}

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // Loader thread. A container no longer pending answers whether it is loaded, without reading
    // the file again. Otherwise the lists are emptied, the whole file is read and parsed, and the
    // objects are built in this order: animations, cameras, meshes, skinned meshes (after the plain
    // meshes in the meshes list), models with a skeleton; the builders publish what they build
    // (cameras excepted) under "<base name><<name>>", so every mesh is there before the first
    // model looks for it. A message its builder refuses is left out. False, with a log line
    // naming the file, when it cannot be opened, read or parsed; the lists then stay empty. The
    // load state is the loader's to set from the answer.
    bool Load() override;
    const str& GetFileName() const override { return mFileName; }

private:
    str mFileName;
};

} // namespace KV50
