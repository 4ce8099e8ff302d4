#pragma once

// The composition root: the one place where the engine is put together. It fills the links and
// registries through which the layers below the shell reach the program, creates every subsystem
// at start-up in its order, owns them, and tears them down again. RunEngine is the whole life of
// the program; the shell's tests build the first steps only, through the same object.

#include "shell/engine_main.h"

#include <memory>

namespace KV50
{

class TAssetManager;
class TFramework;
class TPlatform;
class TShellCursorLink;
class TShellDisplayLink;
class TShellGameStateLink;
class TShellPortalHostLink;
class TShellWindowLink;
class TPlatformData;
class TSoundManager;
class TStringTable;
class TWindowManager;

// EngineMain's ten arguments.
struct TEngineArguments
{
    void* instance = nullptr;
    void* previousInstance = nullptr;
    const char* commandLine = nullptr;
    int showCommand = 0;
    TGameInitFunction init = nullptr;
    TGameEventFunction event = nullptr;
    TGameRenderFunction render = nullptr;
    TGameUpdateFunction update = nullptr;
    TGameShutdownFunction shutdown = nullptr;
    bool allowMultiple = false;
};

// The start-up, in order with the command-line steps between its stages: services, platform data,
// platform, renderer, sound manager, framework; then the game's init callback, the frame loop, the
// shutdown callback and Teardown. Answers the framework's exit code.
int RunEngine(const TEngineArguments& arguments);

class TCompositionRoot
{
public:
    TCompositionRoot();
    // Teardown.
    ~TCompositionRoot();
    TCompositionRoot(const TCompositionRoot&) = delete;
    TCompositionRoot& operator=(const TCompositionRoot&) = delete;

    // --- Start-up: each stage needs the ones before it ---------------------------------------------
    // The rendering services: texture, animation, atlas and model-file creators for the asset layer, and the
    // platform's hooks for textures by name, the vector drawer and the texture-format probe. The
    // links of the services layer: the game-state hub, the cursor and the portal host; the display the
    // game's options change. The engine's visual renderer as the one visual managers draw through.
    void RegisterServices();
    // The platform data with the window manager, asset manager and string table it hands out, and
    // its settings listener. A second start of the installation ends the process in here (code 0).
    TPlatformData& CreatePlatformData(void* instance, void* previousInstance, const char* commandLine,
                                      int showCommand, bool allowMultiple);
    // The platform object and the platform's start-up: the links the layers below call the program
    // through, the window script, folder roots, asset scan, string table, sound format, loader
    // thread and early-access handlers. The platform data's folders must be set up.
    TPlatform& CreatePlatform();
    // The renderer on the platform data.
    void CreateRenderer();
    void CreateSoundManager();
    // The game's visual objects: the classes of the description factory (base folder "xml/",
    // extensions stripped from texture names), the window type "GVLayer" and the control
    // functions of the window script.
    void RegisterVisuals();
    // Ties the framework (which makes the window and the device) to the platform data: its
    // callbacks with device acceptance, the cursor settings and, unless "nooshotkey", the shortcut
    // keys. Null attaches nothing. Answers the framework.
    TFramework* AttachFramework(std::unique_ptr<TFramework> framework);

    // --- Teardown ------------------------------------------------------------------------------------
    // The platform's teardown: windows and tasks, vector drawer, loader thread, renderer, sound
    // manager, platform object, string table, asset manager, platform data, settings and file table.
    // Then the framework and the services. Answers the framework's exit code (0 without one). Only
    // what was built is torn down; a second call does nothing.
    int Teardown();

    TPlatformData* GetPlatformData() const { return mData.get(); }
    TPlatform* GetPlatform() const { return mPlatform.get(); }
    TFramework* GetFramework() const { return mFramework.get(); }

private:
    void UnregisterServices();

    bool mServices = false;
    std::unique_ptr<TShellGameStateLink> mGameStateLink;
    std::unique_ptr<TShellCursorLink> mCursorLink;
    std::unique_ptr<TShellPortalHostLink> mPortalHostLink;
    std::unique_ptr<TShellDisplayLink> mDisplayLink;
    std::unique_ptr<TPlatformData> mData;
    std::unique_ptr<TWindowManager> mWindowManager;
    std::unique_ptr<TAssetManager> mAssetManager;
    std::unique_ptr<TStringTable> mStringTable;
    std::unique_ptr<TPlatform> mPlatform;
    std::unique_ptr<TShellWindowLink> mWindowLink;
    bool mRenderer = false;
    bool mVisuals = false;
    std::unique_ptr<TSoundManager> mSoundManager;
    std::unique_ptr<TFramework> mFramework;
};

} // namespace KV50
