#include "shell/composition_root.h"

#include "core/asset_manager.h"
#include "core/file.h"
#include "core/file_table.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/program_link.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/string_table.h"
#include "core/text_conversion.h"
#include "core/time_source.h"
#include "game/visual/control_functions.h"
#include "game/visual/embrix_particle_layer.h"
#include "game/visual/embrix_particle_manager.h"
#include "game/visual/interface_layer.h"
#include "game/visual/particle_layer.h"
#include "game/visual/qw_renderer.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "media/movie/ffmpeg/ffmpeg_movie_backend.h"
#include "media/services/dll_game_state.h"
#include "media/services/game_state.h"
#include "media/services/metrics_handler.h"
#include "media/services/portal_mode.h"
#include "media/sound/ogg_data_source.h"
#include "media/sound/sound_manager.h"
#include "model3d/container_file.h"
#include "model3d/schema/protobuf_runtime.h"
#include "render/animated_texture.h"
#include "render/dx_texture_data.h"
#include "render/renderer.h"
#include "render/surface_texture.h"
#include "render/text_layout_link.h"
#include "render/texture.h"
#include "render/texture_atlas.h"
#include "render/vector_draw.h"
#include "shell/device_acceptance.h"
#include "shell/framework.h"
#include "shell/platform.h"
#include "shell/platform_data.h"
#include "shell/service_links.h"
#include "shell/termination_signals.h"
#include "ui/text_layout.h"
#include "ui/window_manager.h"
#include "ui/window_script.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KV50
{

namespace
{

bool Has(const char* commandLine, const char* name)
{
    return std::strstr(commandLine, name) != nullptr;
}

// The log and the saved settings live in the user folder. A start without one that can be written
// says so once on standard error, where a player sees it, with the reason, and goes on without them.
void StartLog(const TPlatformData& data)
{
    str folder = data.GetUserDataFolder();
    char named[4096];
    // A folder that could not be made is named as it would have been.
    if (folder.IsEmpty() && GetDataFolder(false, GetSetting("gamename", data.GetGameName()).CStr(), named,
                                          int(sizeof(named)), false) == 0)
        folder = named;
    int error = 0;
    if (!folder.IsEmpty())
    {
        // Making its missing levels names the one that cannot be made, and why (a read-only home's
        // ~/.local is missing, not the reason).
        error = MakeFolders(folder.CStr());
        errno = 0;
        if (error == 0 && SetLogPath(folder.CStr())) return;
        if (error == 0) error = errno;
    }
    SetLogPath(nullptr);
    std::fprintf(
        stderr,
        "%s: the user folder %s cannot be written (%s): the game runs without a log and saves nothing\n",
        program_invocation_short_name, folder.IsEmpty() ? "(none found)" : folder.CStr(),
        error != 0 ? std::strerror(error) : "it cannot be made");
}

std::string CurrentFolderText()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : ".";
}

// Where the run began, so that a log read later tells what ran and where.
void LogStart(const TPlatformData& data, const char* commandLine)
{
    LogLine(str("Command line: ") + commandLine);
    const str root = GetAssetScanRoot();
    const std::string content = (root.IsEmpty() ? CurrentFolderText() : std::string(root.CStr())) + "/assets";
    LogLine(str::Format("Folders: program %s, content %s, user %s, common %s", data.GetProgramFolder().CStr(),
                        content.c_str(), data.GetUserDataFolder().CStr(), data.GetCommonDataFolder().CStr()));
}

// How the run ended: the frames it showed and why it stopped.
void LogEnd(uint64_t frames, bool started, int exitCode)
{
    str reason;
    if (int signal = GetTerminationSignal())
        reason = str::Format("signal %d (%s)", signal, strsignal(signal));
    else if (!started)
        reason = "the game did not start";
    else
        reason = "the game quit";
    LogLine(str::Format("Ended after %llu frames: %s, exit code %d", static_cast<unsigned long long>(frames),
                        reason.CStr(), exitCode));
}

} // namespace

// ---- The whole life -----------------------------------------------------------------------------------

int RunEngine(const TEngineArguments& arguments)
{
    InstallTerminationHandlers();
    // The message classes of model files and effect descriptions must suit the linked runtime.
    StartProtobufRuntime();
    TCompositionRoot root;
    root.RegisterServices();

    const char* commandLine = arguments.commandLine ? arguments.commandLine : "";
    void* harness = RunHarnessHook(&commandLine);
    if (!commandLine) commandLine = "";
    bool allowMultiple = arguments.allowMultiple;
    if (Has(commandLine, "-wnd=") || Has(commandLine, "--multiple")) allowMultiple = true;
    std::srand(unsigned((uint32_t(TTimeSource::Current().Now()) * 8627u) % 104729u));

    TPlatformData& data = root.CreatePlatformData(arguments.instance, arguments.previousInstance, commandLine,
                                                  arguments.showCommand, allowMultiple);
    data.SetCallbacks(arguments.event ? TPlatformData::TEventCallback(arguments.event) : nullptr,
                      arguments.render ? TPlatformData::TRenderCallback(arguments.render) : nullptr,
                      arguments.update ? TPlatformData::TUpdateCallback(arguments.update) : nullptr,
                      arguments.shutdown ? TPlatformData::TShutdownCallback(arguments.shutdown) : nullptr);
    uintptr_t hostHandle = 0;
    if (ReadHostWindowSwitch(commandLine, hostHandle))
    {
        data.SetHosted(true);
        data.SetHostWindow(hostHandle);
        SetSetting("activex", "1");
        if (hostHandle == 0 || !GetHostLink().IsWindow(hostHandle)) std::exit(-1);
    }
    if (Has(commandLine, "-msn")) StartMsnPortalMode();
    if (Has(commandLine, "-zylom")) StartZylomPortalMode();
    if (Has(commandLine, "-aol")) StartAolPortalMode();
    const bool axTest = Has(commandLine, "--axtest");
    if (axTest)
    {
        data.SetActiveXTest(true);
        data.SetHosted(true);
    }
    data.SetupFolders(GetSetting("gamename", data.GetGameName()));
    if (!data.IsHostModeWithoutPq()) StartLog(data);

    root.CreatePlatform();
    LogStart(data, commandLine);
    if (axTest)
    {
        // The game's own window is the host; it does not exist yet.
        data.SetHostWindow(0);
        SetSetting("activex", "1");
    }
    root.CreateRenderer();
    root.CreateSoundManager();
    root.RegisterVisuals();

    // There are no short path forms here: the folders are used as they are.
    SetSetting("installkey", data.GetProgramFolder());
    SetSetting("startupdir", data.GetStartupFolder());
    str cheatCode;
    if (ReadCheatSwitch(commandLine, cheatCode)) SetSetting("cheatcode", cheatCode);
    ApplyOptionsSwitch(commandLine);
    if (Has(commandLine, "-pq=")) StartMsnPortalMode();
    LoadGameStateHandlers();
    if (TGameState* hub = TGameState::GetInstance())
    {
        hub->SetState("cmdline", commandLine);
        hub->SetState("commondatadir", data.GetCommonDataFolder());
        hub->SetState("userdatadir", data.GetUserDataFolder());
    }
    TFramework* framework = root.AttachFramework(MakeFramework());

    const bool started = arguments.init && arguments.init(commandLine);
    if (started)
    {
        TRenderer* renderer = TRenderer::Instance();
        renderer->PushViewport(renderer->GetViewport());
        if (!RunMessageLoopRunner() && framework) framework->MainLoop();
    }
    else
        LogLine("qwInit returned FALSE: going to immediate shutdown.");

    const uint64_t frames = framework ? framework->GetFrameCount() : 0;
    ReportShutdownStep(TShutdownStep::kShutdownCallback);
    if (arguments.shutdown) arguments.shutdown();
    // The particle library goes before the windows whose layers hold its sets.
    GEmbrixParticleManager::Instance().Disable();
    GEmbrixParticleManager::DestroyInstance();
    if (TWindowManager* manager = data.GetWindowManager())
    {
        ReportShutdownStep(TShutdownStep::kDestroyAllWindows);
        manager->DestroyAllWindows();
    }
    ReportShutdownStep(TShutdownStep::kDestroyGameState);
    TGameState::DestroyInstance();
    ReportShutdownStep(TShutdownStep::kDestroyPlatform);
    const int exitCode = root.Teardown();
    if (harness) dlclose(harness);
    ReportShutdownStep(TShutdownStep::kShutdownProtobuf);
    ShutdownProtobufRuntime();
    const int result = TerminationRequested() ? 0 : exitCode;
    LogEnd(frames, started, result);
    ReportShutdownStep(TShutdownStep::kReturn);
    return result;
}

// ---- Start-up -----------------------------------------------------------------------------------------

TCompositionRoot::TCompositionRoot() = default;

void TCompositionRoot::RegisterServices()
{
    RegisterTextureCreators();
    RegisterAnimatedTextureCreators();
    RegisterTextureAtlasCreator();
    RegisterContainerFileCreators();
    // The video windows play their movies on FFmpeg.
    TFfmpegMovieBackend::Install();

    TPlatform::THooks platformHooks;
    platformHooks.getTexture = [](const str& name) { return TTexture::Get(name); };
    platformHooks.ensureVectorDrawer = [] { TQwMiniVecDraw::Instance(); };
    TPlatform::SetHooks(std::move(platformHooks));

    // Device acceptance keeps its default probe: it runs before any device exists, and both of our
    // devices offer the texture formats.
    TPlatformData::TDeviceHooks deviceHooks;
    deviceHooks.probeFormats = [](TDevice& device)
    { TDxTextureData::ProbeFormats(device, 0, DEVTYPE_HAL, FMT_X8R8G8B8); };
    deviceHooks.calibrateText = []
    {
        if (TQwMiniVecDraw* drawer = TQwMiniVecDraw::InstanceIfAny()) drawer->CalibrateText();
    };
    TPlatformData::SetDeviceHooks(std::move(deviceHooks));
    // The renderer's statistics overlay writes with the window layer's rich text.
    SetTextLayoutFactory(&MakeOverlayTextLayout);

    // Before the portal switches: the hub they register with must wait for the platform.
    mGameStateLink = std::make_unique<TShellGameStateLink>();
    SetGameStateLink(mGameStateLink.get());
    mCursorLink = std::make_unique<TShellCursorLink>();
    SetCursorLink(mCursorLink.get());
    mPortalHostLink = std::make_unique<TShellPortalHostLink>();
    SetPortalHostLink(mPortalHostLink.get());
    mDisplayLink = std::make_unique<TShellDisplayLink>();
    SetDisplayLink(mDisplayLink.get());
    SetDefaultVisualRenderer(&GQWRenderer::Default());
    mServices = true;
}

TPlatformData& TCompositionRoot::CreatePlatformData(void* instance, void* previousInstance,
                                                    const char* commandLine, int showCommand,
                                                    bool allowMultiple)
{
    mData =
        std::make_unique<TPlatformData>(instance, previousInstance, commandLine, showCommand, allowMultiple);
    mWindowManager = std::make_unique<TWindowManager>();
    mData->SetWindowManager(mWindowManager.get());
    mAssetManager = std::make_unique<TAssetManager>();
    mData->SetAssetManager(mAssetManager.get());
    mStringTable = std::make_unique<TStringTable>();
    mData->SetStringTable(mStringTable.get());
    // The listener acts once the platform object exists; SetSetting calls it outside its lock.
    SetSettingsListener(
        [data = mData.get()](const str& key, const str& value)
        {
            if (TPlatform::Get()) data->OnSettingChanged(key, value);
        });
    return *mData;
}

TPlatform& TCompositionRoot::CreatePlatform()
{
    // The object itself: cheat mode, the singleton, the memory settings, "-url=", "--stringtest" and
    // the random seed.
    mPlatform = std::make_unique<TPlatform>(mData.get());
    // From here on the layers below see the program.
    SetProgramLink(mPlatform.get());
    mWindowLink = std::make_unique<TShellWindowLink>(*mPlatform);
    SetWindowPlatformLink(mWindowLink.get());
    TWindowManager::SetInstance(mWindowManager.get());
    SetEnginePausedTimeFunction(&GetPortalPausedTime);

    // The script joins the main task list, so its dialog coroutine runs every frame. A hub made
    // before it (by a portal switch) gets its Lua globals now; a later one through the hub link.
    mWindowManager->SetWindowScript(new TWindowScript(0));
    if (TGameState* hub = TGameState::InstanceIfAny()) hub->RegisterLua(mWindowManager->GetWindowScript());
    SetSetting("computerid", ComputeComputerId());
    SetFileFolders(mData->GetUserDataFolder(), mData->GetCommonDataFolder(), mData->GetDesktopFolder());
    if (IsEnabled("glimmerly"))
    {
        SetEarlyAccess(true);
        RegisterGameStateHandler(new TGlimmerlyHandler());
    }
    SetAssetScanHook(&RegisterSystemCursor);
    MountAssetRoots();
    if (mStringTable->LoadAll()) mWindowManager->SetScriptQuiet(true);

    SetSetting("buildtag", mData->GetInternalName());
    LogLine(str::Format("%s, version %s.", mData->GetGameName().CStr(), mData->GetVersion().CStr()));
    SetSetting("gamename", mData->GetGameName());
    SetSetting("version", mData->GetVersion());

    RegisterOggSoundFormat();
    mAssetManager->PumpLoader();
    if (FileExists("glimmerly.qwmod")) RegisterGameStateHandler(new TGlimmerlyHandler());
    if (IsEnabled("noflipcenter")) TTexture::SetNoFlipCenter(true);
    return *mPlatform;
}

void TCompositionRoot::CreateRenderer()
{
    TRenderer::SetPlatformLink(mData.get());
    TRenderer::Instance();
    mRenderer = true;
}

void TCompositionRoot::RegisterVisuals()
{
    GQWVFactory& factory = GQWVFactory::Instance();
    RegisterVisualClasses(factory);
    factory.SetBasePath("xml/");
    factory.SetStripExtensions(true);
    mWindowManager->RegisterWindowType("GVLayer", &GQWVInterfaceLayer::Create);
    mWindowManager->RegisterWindowType("GVParticleLayer", &GQWParticleLayer::Create);
    mWindowManager->RegisterWindowType("GEmbrixParticleLayer", &GEmbrixParticleLayer::Create);
    GLuaControlFunctions::Instance();
    mVisuals = true;
}

void TCompositionRoot::CreateSoundManager()
{
    mSoundManager = std::make_unique<TSoundManager>();
}

TFramework* TCompositionRoot::AttachFramework(std::unique_ptr<TFramework> framework)
{
    mFramework = std::move(framework);
    if (!mFramework) return nullptr;
    mData->SetFramework(mFramework.get());
    TFrameworkCallbacks callbacks = mData->MakeFrameworkCallbacks();
    callbacks.isDeviceAcceptable =
        [](const TDevCaps& caps, TDevFormat adapterFormat, TDevFormat backBufferFormat, bool windowed)
    { return IsDeviceAcceptable(caps, adapterFormat, backBufferFormat, windowed); };
    mFramework->SetCallbacks(std::move(callbacks));
    mFramework->SetCursorSettings(true, true);
    if (!IsEnabled("nooshotkey")) mFramework->SetShortcutKeys(true, true);
    return mFramework.get();
}

// ---- Teardown -----------------------------------------------------------------------------------------

TCompositionRoot::~TCompositionRoot()
{
    Teardown();
}

int TCompositionRoot::Teardown()
{
    // The platform's teardown keeps its fixed order rather than the strict reverse of the start-up.
    if (mData)
    {
        // Windows, tasks and the vector drawer hold textures and sounds: they go first.
        TWindowManager::SetInstance(nullptr);
        mData->SetWindowManager(nullptr);
        mWindowManager.reset();
        mData->GetTaskList().Clear();
        // The visual descriptions and their textures, while the device is still there.
        if (mVisuals) GQWVFactory::DestroyInstance();
        mVisuals = false;
        TQwMiniVecDraw::DestroyInstance();
        ReleaseFonts();
        // The loader stops before the renderer, whose device layer would resume it; the framework
        // shuts down inside the renderer.
        if (TLoader* loader = mAssetManager->GetLoader())
        {
            loader->Stop();
            loader->Pump();
        }
        TRenderer::DestroyInstance();
        mSoundManager.reset();
        // The platform object, what it handed out, its data, then the settings and files it read.
        SetProgramLink(nullptr);
        SetWindowPlatformLink(nullptr);
        mWindowLink.reset();
        const bool platform = mPlatform != nullptr;
        mPlatform.reset();
        mData->SetStringTable(nullptr);
        mStringTable.reset();
        mData->SetAssetManager(nullptr);
        mAssetManager.reset();
        SetSettingsListener(TSettingsListener());
        mData.reset();
        if (mRenderer) TRenderer::SetPlatformLink(nullptr);
        mRenderer = false;
        if (platform)
        {
            ClearSettings();
            ClearFileTable();
            SetAssetScanHook(nullptr);
            SetEnginePausedTimeFunction(nullptr);
            SetEngineTimerStart(0);
        }
    }
    int exitCode = 0;
    if (mFramework)
    {
        // The callbacks pointed into the platform data, which is gone.
        mFramework->SetCallbacks(TFrameworkCallbacks());
        mFramework->Shutdown();
        exitCode = mFramework->GetExitCode();
        mFramework.reset();
    }
    if (mServices) UnregisterServices();
    return exitCode;
}

void TCompositionRoot::UnregisterServices()
{
    SetMovieBackendFactory(nullptr);
    SetDefaultVisualRenderer(nullptr);
    SetDisplayLink(nullptr);
    mDisplayLink.reset();
    SetPortalHostLink(nullptr);
    mPortalHostLink.reset();
    SetCursorLink(nullptr);
    mCursorLink.reset();
    SetGameStateLink(nullptr);
    mGameStateLink.reset();
    SetTextLayoutFactory(nullptr);
    TPlatformData::SetDeviceHooks(TPlatformData::TDeviceHooks());
    TPlatform::SetHooks(TPlatform::THooks());
    UnregisterTextureAtlasCreator();
    UnregisterAnimatedTextureCreators();
    UnregisterTextureCreators();
    mServices = false;
}

} // namespace KV50
