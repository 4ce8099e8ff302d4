/*
 * Imports a Collada document into this container. Load reads the document through LoadDaeDocument
 * and lets one TDaeContext import its root element. It then appends the context's cameras, models,
 * meshes and animations to the container's lists and publishes them.
 */
#include "model3d/collada/dae_file.h"

#include "core/class_kind.h"
#include "core/xml_document.h"
#include "model3d/collada/dae_context.h"
#include "model3d/collada/dae_document.h"

namespace KV50
{

KV_DEFINE_KIND(TDaeFile, TContainerFileImpl)

const char* TDaeFile::GetClassName() const
{
    return "TDaeFile";
}

bool TDaeFile::Load()
{
    if (!IsPending()) return IsLoaded();
    ClearLists();
    if (mFileName.IsEmpty()) return false;

    TXmlDocument document;
    const TiXmlElement* root = LoadDaeDocument(document, mFileName);
    if (root == nullptr) return false;
    bool succeeded = false;
    {
        const TDaeContext context(GetBaseName(), root, str());
        mCameras.Append(context.GetCameras());
        mModels.Append(context.GetModels());
        mMeshes.Append(context.GetMeshes());
        mAnimations.Append(context.GetAnimations());
        // The answer is taken here because the context is destroyed when this block closes.
        succeeded = context.Succeeded();
    }
    // A failed import still hands over what it built.
    PublishAssets();
    return succeeded;
}

} // namespace KV50
