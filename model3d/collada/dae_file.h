#pragma once

#include "core/str.h"
#include "model3d/container_file.h"

namespace KV50
{

// The container of a Collada document (".dae"): its meshes, skinned meshes, models and animations,
// imported into the same objects a model file gives.
class TDaeFile : public TContainerFileImpl
{
public:
    explicit TDaeFile(const str& fileName) : mFileName(fileName) {}

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // Loader thread. A container no longer pending answers whether it is loaded, without reading
    // the document again. Otherwise the lists are emptied and the document is read and imported.
    // False when the file does not open (silently), when it does not parse whole or its root is
    // missing or not "COLLADA" (a log line naming the file; the lists stay empty), or when a part of the
    // import failed: what the import built is then in the lists and published all the same. Every imported
    // object is published under "<base name><<name>>". The load state is the loader's to set from the answer.
    bool Load() override;
    const str& GetFileName() const override { return mFileName; }

private:
    str mFileName;
};

} // namespace KV50
