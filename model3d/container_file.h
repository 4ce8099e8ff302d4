#pragma once

// 3D container files: one asset that, once loaded, holds the cameras, meshes (plain and skinned),
// models and animations of a model file or a Collada document. The asset manager is the way in:
// loading a ".k3d" or ".dae" name creates a container (TContainerFile::Create); a name "container<part>"
// answers the part.

#include "core/asset.h"
#include "core/qw_list.h"
#include "core/str.h"

#include <memory>

namespace KV50
{

class TAnimation;
class TCamera;
class TMesh;
class TModel;

class TContainerFile : public TAsset
{
public:
    using TCameraList = TQwLinkList<std::shared_ptr<TCamera>>;
    using TMeshList = TQwLinkList<std::shared_ptr<TMesh>>;
    using TModelList = TQwLinkList<std::shared_ptr<TModel>>;
    using TAnimationList = TQwLinkList<std::shared_ptr<TAnimation>>;

    // The container registered under the name (waited for when asked to), or a new one: a
    // TK3dFile for a name holding ".k3d", else a TDaeFile for one holding ".dae" (case-sensitive,
    // searched from the end); any other name
    // is loaded by the asset manager and answered only when it is a container. A new container is
    // registered under the name without aliases, then waited for, or queued on the loader.
    static TAssetPtr Create(const str& name, bool wait);

    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    virtual const str& GetFileName() const = 0;
    // The lists wait for a pending load. A container that is still pending after the wait (nothing
    // could load it now) answers empty lists, never the ones its loader may be filling.
    virtual const TCameraList& GetCameras() = 0;
    // Plain meshes first, then skinned ones.
    virtual const TMeshList& GetMeshes() = 0;
    virtual const TModelList& GetModels() = 0;
    virtual const TAnimationList& GetAnimations() = 0;

    // The first object of the list with exactly that name (case-sensitive), or empty.
    virtual std::shared_ptr<TCamera> FindCamera(const str& name);
    virtual std::shared_ptr<TMesh> FindMesh(const str& name);
    virtual std::shared_ptr<TModel> FindModel(const str& name);
    virtual std::shared_ptr<TAnimation> FindAnimation(const str& name);
    // Cameras first, then meshes, models, animations.
    TAssetPtr FindAsset(const str& name) override;
};

// The four lists, filled by the loaders of the file formats.
class TContainerFileImpl : public TContainerFile
{
public:
    static const void* ClassId();

    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    const TCameraList& GetCameras() override;
    const TMeshList& GetMeshes() override;
    const TModelList& GetModels() override;
    const TAnimationList& GetAnimations() override;

    // The file name without options ("?..."), part ("<...") and a final ".dae", then a final
    // ".k3d": models/robot.k3d gives models/robot. The contained objects are named after it.
    str GetBaseName() const;
    // Registers every contained object, without aliases, under "<base name><<object name>>":
    // cameras, meshes, models, animations, each list in order. A later object takes the key of an
    // earlier one of the same name.
    void PublishAssets();

protected:
    // A load that runs again (after an interrupt, or a requeue) starts from empty lists.
    void ClearLists();
    // True when the container is no longer pending, after waiting for it.
    bool WaitForLoad();

    TCameraList mCameras;
    TMeshList mMeshes;
    TModelList mModels;
    TAnimationList mAnimations;
};

// The asset manager's creators for ".k3d" and ".dae" files. Called once at start-up.
void RegisterContainerFileCreators();

} // namespace KV50
