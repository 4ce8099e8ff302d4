/*
 * A process-wide singleton, created lazily by Instance, that owns the particle library, its
 * graphics device, pools of loaded sets keyed by file name, and two mirrored maps between modal
 * windows and their layers. GetLibrary creates the library and device on its first successful call
 * and adds a refresh task whose target calls RefreshDevice. ReadConfig fills the pools, and each
 * set loads its file through GetLibrary. Effects borrow sets with FindFreeSet, and layers register
 * themselves when they are made. The destructor runs Disable and then Shutdown, which stop
 * refreshes, destroy the sets, shut the layers down and finish the library.
 */
#include "game/visual/embrix_particle_manager.h"

#include "core/log.h"
#include "core/program_link.h"
#include "core/str_format.h"
#include "core/xml_document.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_set.h"
#include "game/visual/engine_data.h"
#include "game/visual/graphics_kelvane.h"
#include "media/particles/embrix/embrix.h"
#include "render/renderer.h"

using namespace EmbrixParticles;
using namespace KV50;

namespace
{

std::unique_ptr<GEmbrixParticleManager>& InstanceSlot()
{
    // The instance is held in a function-local static, so DestroyInstance can reset it and a later
    // Instance builds a new one.
    static std::unique_ptr<GEmbrixParticleManager> instance;
    return instance;
}

} // namespace

void GEmbrixParticleManager::GLostGraphicsDevice::RefreshTexture()
{
    mManager.RefreshDevice();
}

GEmbrixParticleManager::GEmbrixParticleManager() = default;

GEmbrixParticleManager::~GEmbrixParticleManager()
{
    Disable();
    Shutdown();
}

GEmbrixParticleManager& GEmbrixParticleManager::Instance()
{
    std::unique_ptr<GEmbrixParticleManager>& slot = InstanceSlot();
    if (!slot) slot = std::make_unique<GEmbrixParticleManager>();
    return *slot;
}

void GEmbrixParticleManager::DestroyInstance()
{
    InstanceSlot().reset();
}

IEmbrixParticleLibrary* GEmbrixParticleManager::GetLibrary()
{
    // Gives null while Disable or a running RefreshDevice has marked the manager unusable, even if
    // a library exists.
    if (!mUsable) return nullptr;
    if (!mLibrary)
    {
        mLibrary = CreateParticleLibrary(kLibraryVersion);
        // A failed creation leaves mLibrary null, so the next call tries again.
        if (!mLibrary) return nullptr;
        // The device is sized by the library's quad limit and handed to the library as a raw
        // pointer; mDevice owns it, and Shutdown finishes the library before resetting it.
        mDevice = std::make_unique<CGraphics_Kelvane>(TRenderer::Instance(), mLibrary->GetMaxQuads());
        mLibrary->SetDevice(mDevice.get());
        if (!mRefreshTask)
        {
            if (TProgramLink* program = GetProgramLink())
            {
                mRefreshTask = std::make_shared<GVRefreshTarget>();
                mRefreshTask->object = &mRefreshTarget;
                // The task reaches this manager only through the shared target, whose object is
                // mRefreshTarget; its RefreshTexture calls RefreshDevice.
                program->AddRefreshTask(new GRefreshTask(mRefreshTask));
            }
        }
    }
    return mLibrary;
}

void GEmbrixParticleManager::ReadConfig()
{
    TXmlDocument document;
    if (!document.LoadFile(mConfigPath))
    {
        LogLine(FormatPattern("GEmbrixParticleManager: cannot read '%s': %s", mConfigPath,
                              document.DescribeError()));
        return;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root)
    {
        LogLine(FormatPattern("GEmbrixParticleManager: '%s' has no element", mConfigPath));
        return;
    }
    const char* path = root->Attribute("path");
    const char* ext = root->Attribute("ext");
    for (const TiXmlElement* file = root->FirstChildElement("file"); file;
         file = file->NextSiblingElement("file"))
    {
        int count = 1;
        // A missing or non-integer count falls back to 1, and a negative one becomes 0.
        if (file->QueryIntAttribute("count", &count) != TIXML_SUCCESS) count = 1;
        if (count < 0) count = 0;
        const char* fileName = file->Attribute("file_name");
        // Attributes that are absent count as empty; path "fx/", file_name "spark" and ext "pfx"
        // give "fx/spark.pfx".
        const str name = str::Format("%s%s.%s", path ? path : "", fileName ? fileName : "", ext ? ext : "");
        if (count > kMaxCopies)
        {
            LogLine(FormatPattern("GEmbrixParticleManager: '%s' asks for %d copies of '%s'; %d are kept",
                                  mConfigPath, count, name, kMaxCopies));
            count = kMaxCopies;
        }
        std::vector<std::unique_ptr<GEmbrixParticleSet>> sets;
        for (int i = 0; i < count; ++i)
        {
            auto set = std::make_unique<GEmbrixParticleSet>();
            // A set that fails to load is dropped, so a pool may hold fewer sets than count, or
            // none.
            if (set->Load(name)) sets.push_back(std::move(set));
        }
        // The first line for a name wins: a repeated file line loads its sets and then discards
        // them here.
        if (!mSets.count(name)) mSets.emplace(name, std::move(sets));
    }
}

GEmbrixParticleSet* GEmbrixParticleManager::FindFreeSet(const str& name) const
{
    auto it = mSets.find(name);
    if (it == mSets.end()) return nullptr;
    for (const std::unique_ptr<GEmbrixParticleSet>& set : it->second)
    {
        // Having an owner is the only mark of a borrowed set; the first unowned set in load order
        // is returned.
        if (!set->GetOwner()) return set.get();
    }
    return nullptr;
}

const std::vector<std::unique_ptr<GEmbrixParticleSet>>* GEmbrixParticleManager::GetSets(const str& name) const
{
    auto it = mSets.find(name);
    return it != mSets.end() ? &it->second : nullptr;
}

void GEmbrixParticleManager::RefreshDevice()
{
    // The manager is unusable during the rebuild, so GetLibrary gives null meanwhile.
    mUsable = false;
    for (auto& [name, sets] : mSets)
    {
        for (std::unique_ptr<GEmbrixParticleSet>& set : sets)
        {
            if (IEmbrixParticleFile* file = set->GetFile())
            {
                // Each set's file has its device objects destroyed and created again; sets without
                // a file are skipped.
                file->DestroyDeviceObjects();
                file->CreateDeviceObjects();
            }
        }
    }
    mUsable = true;
}

void GEmbrixParticleManager::Shutdown()
{
    // Taken out first: a set's destructor may reach the manager through its layer.
    std::map<str, std::vector<std::unique_ptr<GEmbrixParticleSet>>> sets = std::move(mSets);
    mSets.clear();
    // Destroying the sets detaches each one from its layer and tells its owner while the layer
    // maps are still filled.
    sets.clear();
    // The layer maps are emptied before each layer's Shutdown, and a shut-down layer's destructor
    // skips UnregisterLayer.
    const std::map<GEmbrixParticleLayer*, TWindow*> layers = std::move(mLayerIndex);
    mLayerIndex.clear();
    mLayersByWindow.clear();
    for (const auto& [layer, window] : layers)
        layer->Shutdown();
    if (mLibrary)
    {
        // The library finishes before its device is deleted, because it holds a raw pointer to
        // that device.
        mLibrary->Finish();
        mDevice.reset();
        DestroyParticleLibrary(mLibrary);
        mLibrary = nullptr;
    }
}

void GEmbrixParticleManager::Disable()
{
    mUsable = false;
    // The refresh list owns the task and may keep it after the manager is gone, so the shared
    // target's object is cleared to detach it.
    if (mRefreshTask) mRefreshTask->object = nullptr;
    mRefreshTask.reset();
}

void GEmbrixParticleManager::RegisterLayer(TWindow* window, GEmbrixParticleLayer* layer)
{
    auto it = mLayersByWindow.find(window);
    // Each window has one layer: an older layer is removed from both maps before the new one is
    // stored.
    if (it != mLayersByWindow.end()) UnregisterLayer(it->second);
    mLayersByWindow[window] = layer;
    mLayerIndex[layer] = window;
}

GEmbrixParticleLayer* GEmbrixParticleManager::FindLayer(TWindow* window) const
{
    auto it = mLayersByWindow.find(window);
    return it != mLayersByWindow.end() ? it->second : nullptr;
}

bool GEmbrixParticleManager::UnregisterLayer(GEmbrixParticleLayer* layer)
{
    auto it = mLayerIndex.find(layer);
    if (it == mLayerIndex.end()) return false;
    // Both maps are kept in step: the window found through the layer is erased along with it.
    mLayersByWindow.erase(it->second);
    mLayerIndex.erase(it);
    return true;
}
