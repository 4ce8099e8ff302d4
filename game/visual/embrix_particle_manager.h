#pragma once

// The process's particle-library manager: it creates the library on first use with its graphics
// device on the engine renderer, reads the configuration "assets/embrix/embrix.xml" into pools of
// loaded sets by file name, knows the one particle-library layer of each modal window, reloads the
// sets' device objects after a device reset and releases everything at shutdown.

#include "core/str.h"
#include "game/visual/text_object.h"

#include <map>
#include <memory>
#include <vector>

namespace EmbrixParticles
{
class IEmbrixParticleLibrary;
}
namespace KV50
{
class TWindow;
}

class CGraphics_Kelvane;
class GEmbrixParticleLayer;
class GEmbrixParticleSet;
struct GVRefreshTarget;

class GEmbrixParticleManager
{
public:
    // Runs RefreshDevice when the platform runs its refresh list.
    class GLostGraphicsDevice final : public GIVTextRefreshTexture
    {
    public:
        explicit GLostGraphicsDevice(GEmbrixParticleManager& manager) : mManager(manager) {}
        void RefreshTexture() override;

    private:
        GEmbrixParticleManager& mManager;
    };

    GEmbrixParticleManager();
    // Unusable from now on; the refresh task aims at nothing; then Shutdown.
    ~GEmbrixParticleManager();
    GEmbrixParticleManager(const GEmbrixParticleManager&) = delete;
    GEmbrixParticleManager& operator=(const GEmbrixParticleManager&) = delete;

    // Created on first use.
    static GEmbrixParticleManager& Instance();
    // Destroys the instance (tests, and the program's end); the next Instance makes a new one.
    static void DestroyInstance();

    // The library, created with its device when there is none yet; null while not usable.
    EmbrixParticles::IEmbrixParticleLibrary* GetLibrary();
    // Loads "count" sets of every configured file (a missing count is 1, more than kMaxCopies is
    // held to it with a log line: each set holds the file's textures); a missing or broken file is
    // logged and gives no sets.
    void ReadConfig();
    static constexpr int kMaxCopies = 16;
    // The first set of that name that no effect borrows, or null.
    GEmbrixParticleSet* FindFreeSet(const KV50::str& name) const;
    // Destroys and recreates every set's device objects (after a device reset).
    void RefreshDevice();
    // Deletes every set (owners told), shuts every layer down, then finishes and deletes the
    // library and its device.
    void Shutdown();
    // The first step of the game's shutdown: unusable, and the refresh task aims at nothing.
    void Disable();

    // The layer of a window; a layer registered earlier for the same window leaves first.
    void RegisterLayer(KV50::TWindow* window, GEmbrixParticleLayer* layer);
    GEmbrixParticleLayer* FindLayer(KV50::TWindow* window) const;
    bool UnregisterLayer(GEmbrixParticleLayer* layer);

    bool IsUsable() const { return mUsable; }
    const KV50::str& GetConfigPath() const { return mConfigPath; }
    void SetConfigPath(const KV50::str& path) { mConfigPath = path; }
    const std::vector<std::unique_ptr<GEmbrixParticleSet>>* GetSets(const KV50::str& name) const;
    CGraphics_Kelvane* GetDevice() const { return mDevice.get(); }

private:
    EmbrixParticles::IEmbrixParticleLibrary* mLibrary = nullptr;
    std::unique_ptr<CGraphics_Kelvane> mDevice;
    std::map<KV50::TWindow*, GEmbrixParticleLayer*> mLayersByWindow;
    std::map<GEmbrixParticleLayer*, KV50::TWindow*> mLayerIndex;
    std::map<KV50::str, std::vector<std::unique_ptr<GEmbrixParticleSet>>> mSets;
    GLostGraphicsDevice mRefreshTarget{*this};
    // Shared with the refresh task, which the platform's refresh list owns.
    std::shared_ptr<GVRefreshTarget> mRefreshTask;
    bool mUsable = true;
    KV50::str mConfigPath = "assets/embrix/embrix.xml";
};
