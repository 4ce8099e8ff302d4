/*
 * Creates and finds container assets that hold cameras, meshes, models and animations. Create
 * reuses an asset already registered under the name. Otherwise it builds a TK3dFile or TDaeFile by
 * name, or loads another asset and keeps it only if it is a container kind; it then registers it
 * and waits or queues it. The Impl getters wait for loading and answer a shared empty list while
 * still pending. The Find methods search those lists by name, and PublishAssets registers every
 * held object under the base name followed by its own name in angle brackets.
 */
#include "model3d/container_file.h"

#include "core/asset_manager.h"
#include "core/class_kind.h"
#include "model3d/camera.h"
#include "model3d/collada/dae_file.h"
#include "model3d/k3d_file.h"
#include "model3d/mesh.h"
#include "model3d/model.h"
#include "render/animation.h"

#include <cstring>

namespace KV50
{
namespace
{

template <typename T>
std::shared_ptr<T> FindByName(const TQwLinkList<std::shared_ptr<T>>& list, const str& name)
{
    // Linear search: null entries are skipped and the first object with that name wins.
    for (const std::shared_ptr<T>& object : list.Items())
    {
        if (object && object->GetName() == name) return object;
    }
    return nullptr;
}

// What a container still pending after its wait answers: its own lists may be half filled.
template <typename List> const List& EmptyList()
{
    // One static empty list per list type, shared by all callers; it lives for the whole program,
    // so the returned reference stays valid.
    static const List empty;
    return empty;
}

template <typename T>
void Publish(TAssetManager& manager, const str& base, const TQwLinkList<std::shared_ptr<T>>& list)
{
    for (const std::shared_ptr<T>& object : list.Items())
    {
        // Example: base "scene" and a mesh named "Cube" register as "scene<Cube>".
        if (object) manager.AddAsset(base + "<" + object->GetName() + ">", object, false);
    }
}

bool EndsWith(const str& text, const char* suffix)
{
    // Byte compare, case-sensitive: "MODEL.DAE" does not end in ".dae".
    const size_t length = size_t(text.ByteLength());
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength &&
           std::memcmp(text.CStr() + length - suffixLength, suffix, suffixLength) == 0;
}

// The text before the first occurrence of the byte, or all of it.
str CutAt(const str& text, char stop)
{
    const char* bytes = text.CStr();
    const char* found = std::strchr(bytes, stop);
    return found != nullptr ? str::FromChars(bytes, int(found - bytes)) : text;
}

} // namespace

// ---- TContainerFile ---------------------------------------------------------------------------

TAssetPtr TContainerFile::Create(const str& name, bool wait)
{
    TAssetManager* manager = TAssetManager::Get();
    if (manager == nullptr) return nullptr;
    if (TAssetPtr registered = manager->GetAsset(name))
    {
        // An already registered asset is returned as is, waited for only when asked and still
        // pending.
        if (wait && registered->IsPending()) registered->WaitUntilLoaded();
        return registered;
    }

    TAssetPtr container;
    // A backward Find matches ".k3d" anywhere in the name, not only at its end; ".k3d" is checked
    // before ".dae".
    if (name.Find(".k3d", kFindBackward) >= 0)
        container = std::make_shared<TK3dFile>(name);
    else if (name.Find(".dae", kFindBackward) >= 0)
        container = std::make_shared<TDaeFile>(name);
    else
    {
        container = manager->LoadAsset(name, wait, false);
        // A loaded asset that is not a container kind is dropped without being registered.
        if (!container || !container->IsKindOf(TContainerFile::ClassId())) return nullptr;
    }

    // Registered before waiting, so a later Create of the same name returns this container instead
    // of building another.
    manager->AddAsset(name, container, false);
    if (wait)
    {
        if (container->IsPending()) container->WaitUntilLoaded();
    }
    else if (container->IsPending())
    {
        // Only a pending container is queued: queueing a loaded one would make it load again.
        container->Requeue(false);
    }
    return container;
}

KV_DEFINE_KIND(TContainerFile, TAsset)

const char* TContainerFile::GetClassName() const
{
    return "TContainerFile";
}

std::shared_ptr<TCamera> TContainerFile::FindCamera(const str& name)
{
    return FindByName(GetCameras(), name);
}

std::shared_ptr<TMesh> TContainerFile::FindMesh(const str& name)
{
    return FindByName(GetMeshes(), name);
}

std::shared_ptr<TModel> TContainerFile::FindModel(const str& name)
{
    return FindByName(GetModels(), name);
}

std::shared_ptr<TAnimation> TContainerFile::FindAnimation(const str& name)
{
    return FindByName(GetAnimations(), name);
}

TAssetPtr TContainerFile::FindAsset(const str& name)
{
    // Searched camera, mesh, model, animation: a name used in several lists answers the first kind
    // found, and each lookup may wait for loading.
    if (TAssetPtr camera = FindCamera(name)) return camera;
    if (TAssetPtr mesh = FindMesh(name)) return mesh;
    if (TAssetPtr model = FindModel(name)) return model;
    return FindAnimation(name);
}

// ---- TContainerFileImpl -----------------------------------------------------------------------

KV_DEFINE_KIND(TContainerFileImpl, TContainerFile)

const char* TContainerFileImpl::GetClassName() const
{
    return "TContainerFileImpl";
}

bool TContainerFileImpl::WaitForLoad()
{
    if (IsPending()) WaitUntilLoaded();
    // False when the wait ended with the container still pending; the getters then answer the
    // empty list.
    return !IsPending();
}

const TContainerFile::TCameraList& TContainerFileImpl::GetCameras()
{
    return WaitForLoad() ? mCameras : EmptyList<TCameraList>();
}

const TContainerFile::TMeshList& TContainerFileImpl::GetMeshes()
{
    return WaitForLoad() ? mMeshes : EmptyList<TMeshList>();
}

const TContainerFile::TModelList& TContainerFileImpl::GetModels()
{
    return WaitForLoad() ? mModels : EmptyList<TModelList>();
}

const TContainerFile::TAnimationList& TContainerFileImpl::GetAnimations()
{
    return WaitForLoad() ? mAnimations : EmptyList<TAnimationList>();
}

str TContainerFileImpl::GetBaseName() const
{
    // Example: "scene.dae?lod=1" is cut to "scene.dae", then loses ".dae" to give "scene".
    str base = CutAt(CutAt(GetFileName(), '?'), '<');
    if (EndsWith(base, ".dae")) base = str::FromChars(base.CStr(), base.ByteLength() - 4);
    // Both suffixes are checked in turn, so "a.k3d.dae" becomes "a".
    if (EndsWith(base, ".k3d")) base = str::FromChars(base.CStr(), base.ByteLength() - 4);
    return base;
}

void TContainerFileImpl::PublishAssets()
{
    TAssetManager* manager = TAssetManager::Get();
    if (manager == nullptr) return;
    const str base = GetBaseName();
    // Only objects in the lists at the time of the call are registered.
    Publish(*manager, base, mCameras);
    Publish(*manager, base, mMeshes);
    Publish(*manager, base, mModels);
    Publish(*manager, base, mAnimations);
}

void TContainerFileImpl::ClearLists()
{
    // Only the lists are cleared; this makes no call to the asset manager.
    mCameras.Clear();
    mMeshes.Clear();
    mModels.Clear();
    mAnimations.Clear();
}

// ---- Registration -----------------------------------------------------------------------------

void RegisterContainerFileCreators()
{
    // The file is opened by its name, so the request's options stay out of it.
    for (const char* extension : {"k3d", "dae"})
    {
        // The lambda captures nothing; each extension gets its own registration of the same
        // creator.
        RegisterAssetCreator(extension, [](const str& path, bool wait)
                             { return TContainerFile::Create(StripQuery(path), wait); });
    }
}

} // namespace KV50
