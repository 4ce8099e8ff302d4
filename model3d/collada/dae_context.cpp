#include "model3d/collada/dae_context.h"

#include "core/asset_manager.h"
#include "core/log.h"
#include "model3d/collada/dae_text.h"
#include "model3d/mesh.h"
#include "render/effect_3d.h"
#include "render/texture.h"

namespace KV50
{

namespace
{

// The file name the document was loaded from, else the base name.
str DocumentName(const TiXmlElement* root, const str& baseName)
{
    const TiXmlDocument* document = root != nullptr ? root->GetDocument() : nullptr;
    const char* value = document != nullptr ? document->Value() : nullptr;
    return value != nullptr && *value != '\0' ? str(value) : baseName;
}

} // namespace

TDaeContext::TDaeContext(const str& baseName, const TiXmlElement* root, const str& textureFolder)
    : mDocumentName(DocumentName(root, baseName)), mSources(mDocumentName), mBaseName(baseName),
      mTextureFolder(textureFolder), mRoot(root)
{
    if (mTextureFolder.IsEmpty())
    {
        const int slash = mBaseName.FindChar('/', kFindBackward);
        mTextureFolder = (slash >= 0 ? mBaseName.Mid(0, slash + 1) : str()) + "textures";
    }
    const int last = mTextureFolder.Length() - 1;
    if (last >= 0 && mTextureFolder.CharAt(last) == '/') mTextureFolder.Erase(last, 1);

    // The up axis is not applied: coordinates are used as the document writes them, in metres.
    double meter = 0.0;
    if (DaeScanDouble(DaeAttribute(DaeChild(DaeChild(mRoot, "asset"), "unit"), "meter"), meter, nullptr))
        mUnitScale = float(meter);

    mSucceeded &= ReadGeometries();
    mSucceeded &= ReadScenes();
    mSucceeded &= ReadAnimations();
}

TDaeContext::~TDaeContext() = default;

void TDaeContext::LogProblem(const str& message) const
{
    LogLine(str::Format("ERROR: Collada File %s: %s", mDocumentName.CStr(), message.CStr()));
}

// ---- Sources -----------------------------------------------------------------------------------

bool TDaeContext::ReadSource(const TiXmlElement* source)
{
    bool result = true;
    if (const TiXmlElement* array = DaeChild(source, "float_array"))
        result = mSources.ReadFloatArray(array, 1.0f);
    if (const TiXmlElement* array = DaeChild(source, "int_array")) result &= mSources.ReadIntArray(array);
    if (const TiXmlElement* array = DaeChild(source, "Name_array")) result &= mSources.ReadNameArray(array);
    if (const TiXmlElement* array = DaeChild(source, "IDREF_array")) result &= mSources.ReadNameArray(array);
    return mSources.ReadAccessor(source) && result;
}

const TDaeFloatAccessor* TDaeContext::FindFloatSourceOf(const TiXmlElement* element) const
{
    return mSources.FindFloatAccessor(DaeReference(DaeAttribute(element, "source")));
}

const TDaeNameAccessor* TDaeContext::FindNameSourceOf(const TiXmlElement* element) const
{
    return mSources.FindNameAccessor(DaeReference(DaeAttribute(element, "source")));
}

// ---- Shared ------------------------------------------------------------------------------------

void TDaeContext::RegisterMesh(const str& name, const std::shared_ptr<TMesh>& mesh)
{
    TAssetManager* manager = TAssetManager::Get();
    if (manager == nullptr) return;
    str key = name;
    while (manager->GetAsset(key))
        key += "_";
    manager->AddAsset(key, mesh, false);
}

const TDaeContext::TVertexOrigins* TDaeContext::FindVertexOrigins(const std::shared_ptr<TMesh>& mesh) const
{
    const auto found = mVertexOrigins.find(mesh);
    return found != mVertexOrigins.end() ? &found->second : nullptr;
}

} // namespace KV50
