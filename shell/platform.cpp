/*
 * Implements the platform object over the platform data. An atomic pointer makes the object
 * reachable through Get, and most methods forward to the data, the framework or the renderer,
 * answering null, zero, false or true when there is no data. URL opening and the clipboard go
 * through replaceable interfaces held in atomic pointers; a null pointer falls back to the
 * SDL-based default. OpenUrl first filters the address, then either starts a host program named on
 * the command line or hands the address to the desktop. Display-mode calls build the root screen
 * on first use, apply the mode through the data and tell the renderer the new size.
 */
#include "shell/platform.h"

#include "core/file_table.h"
#include "core/loader.h"
#include "core/log.h"
#include "core/memory_file.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/time_source.h"
#include "render/renderer.h"
#include "render/renderer_impl.h"
#include "shell/framework.h"
#include "shell/platform_data.h"
#include "ui/modal_window.h"
#include "ui/window_manager.h"

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

extern char** environ;

namespace KV50
{

namespace
{

// The constructor sets it and the destructor clears it with release stores; Get reads it with
// acquire.
std::atomic<TPlatform*> gPlatform{nullptr};

// A function-local static, so the hooks exist on first use whatever order other globals are built
// in; SetHooks replaces all of them at once.
TPlatform::THooks& Hooks()
{
    static TPlatform::THooks hooks;
    return hooks;
}

// The built-in arrow: 32 x 32, two-bit palette (transparent, black, white).
const uint8_t kSystemCursorPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x02, 0x03, 0x00, 0x00, 0x00, 0x0e, 0x14, 0x92, 0x67, 0x00,
    0x00, 0x00, 0x09, 0x50, 0x4c, 0x54, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0x83,
    0xdd, 0xcf, 0xd2, 0x00, 0x00, 0x00, 0x01, 0x74, 0x52, 0x4e, 0x53, 0x00, 0x40, 0xe6, 0xd8, 0x66, 0x00,
    0x00, 0x00, 0x4f, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60, 0x80, 0x01, 0x01, 0x18, 0x43, 0x04,
    0xc6, 0x90, 0x84, 0x31, 0xa4, 0x1c, 0x60, 0x8c, 0x09, 0x30, 0xc6, 0x12, 0x18, 0x63, 0x25, 0x8c, 0xb1,
    0xca, 0x01, 0xc6, 0x98, 0x00, 0x63, 0x2c, 0x81, 0x31, 0x56, 0xc2, 0x18, 0x50, 0x45, 0x52, 0xab, 0x42,
    0x03, 0x20, 0x8c, 0x59, 0x30, 0x5d, 0x51, 0x50, 0x86, 0x24, 0x1b, 0x54, 0xbb, 0x08, 0x8c, 0x21, 0xc0,
    0x08, 0xb3, 0x0c, 0xce, 0x60, 0xc8, 0xc4, 0x60, 0xc0, 0x5d, 0x4d, 0x5d, 0x00, 0x00, 0x62, 0x19, 0x10,
    0x48, 0xb8, 0x03, 0x9d, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// ---- URL opening ------------------------------------------------------------------------------------

// Finds a program the way a shell would, before any fork, so the child only has to exec.
std::string FindProgram(const std::string& name)
{
    // A name with a slash is returned as it is, without checking that it can be run; for example,
    // "./tool" comes back unchanged.
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // Uses <= so that a trailing colon gives one more, empty, entry: with "/bin:" the second pass
    // has start equal to the size and tries "./name".
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry means the current folder.
        const std::string candidate =
            (end > start ? folders.substr(start, end - start) : std::string(1, '.')) + "/" + name;
        // Entries are tried in PATH order and the first executable match wins; the result is empty
        // when none matches.
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::string();
}

class TDefaultUrlOpener final : public TUrlOpener
{
public:
    // SDL_OpenURL answers 0 on success.
    bool OpenWithDesktop(const str& url) override { return SDL_OpenURL(url.CStr()) == 0; }

    bool StartProgram(const std::vector<str>& arguments) override
    {
        // Without arguments, or with a program not found on the search path, it answers false and
        // no process is forked.
        if (arguments.empty()) return false;
        const std::string program = FindProgram(arguments[0].CStr());
        if (program.empty()) return false;
        // The argument strings are built before the fork and stay alive until the exec; the vector
        // ends with the null pointer that execve needs.
        std::vector<std::string> texts;
        for (const str& argument : arguments)
            texts.emplace_back(argument.CStr());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        // Two forks, so the program is never left a zombie of ours; the children only exec and exit.
        pid_t child = fork();
        // fork failed, so there is no child to wait for.
        if (child < 0) return false;
        if (child == 0)
        {
            pid_t grandchild = fork();
            if (grandchild == 0)
            {
                // The exec uses the resolved path and this process's environment; the exit code
                // 127 goes only to whoever reaps the grandchild.
                execve(program.c_str(), argv.data(), environ);
                _exit(127);
            }
            // The middle child exits at once: 0 when the grandchild was forked, 1 when that fork
            // failed.
            _exit(grandchild < 0 ? 1 : 0);
        }
        int status = 0;
        // Waits again when a signal interrupts the wait.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        // True only means the grandchild was forked; whether its exec worked is not seen here.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TDefaultUrlOpener gDefaultOpener;
std::atomic<TUrlOpener*> gOpener{nullptr};

TUrlOpener& Opener()
{
    // The acquire load pairs with the exchange in SetUrlOpener.
    TUrlOpener* opener = gOpener.load(std::memory_order_acquire);
    return opener ? *opener : gDefaultOpener;
}

// ---- Clipboard --------------------------------------------------------------------------------------

class TSdlClipboard final : public TClipboard
{
public:
    bool SetText(const str& text) override
    {
        // When SDL's video subsystem is not initialised, SDL is not called and the answer is
        // false.
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        return SDL_SetClipboardText(text.CStr()) == 0;
    }

    bool GetText(str& text) override
    {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        // SDL hands back an allocated copy; it is copied into the string before SDL_free releases
        // it.
        char* copy = SDL_GetClipboardText();
        if (!copy) return false;
        text = str(copy);
        SDL_free(copy);
        return true;
    }
};

TSdlClipboard gSdlClipboard;
std::atomic<TClipboard*> gClipboard{nullptr};

TClipboard& Clipboard()
{
    // Same fallback as Opener: a null pointer means the SDL clipboard.
    TClipboard* clipboard = gClipboard.load(std::memory_order_acquire);
    return clipboard ? *clipboard : gSdlClipboard;
}

// The text after a switch up to the next blank; false when the switch is absent.
bool SwitchWord(const char* commandLine, const char* name, size_t limit, str& word)
{
    if (!commandLine) return false;
    // strstr takes the first occurrence anywhere, even inside another word.
    const char* found = std::strstr(commandLine, name);
    if (!found) return false;
    const char* start = found + std::strlen(name);
    const char* end = start;
    // The word stops at a blank, at the end of the text, or after limit characters. For example,
    // "-host=/opt/app -x" with "-host=" gives "/opt/app"; a switch with nothing after it gives an
    // empty word but still true.
    while (*end && *end != ' ' && size_t(end - start) < limit)
        ++end;
    word = str::FromChars(start, int(end - start));
    return true;
}

TDevice* PlatformDevice(TPlatformData* data)
{
    return data ? data->GetDevice() : nullptr;
}

} // namespace

// ---- Life ----------------------------------------------------------------------------------------------

TPlatform::TPlatform(TPlatformData* data)
{
    // The refresh list exists (member). Cheat mode first: the code is normally not set yet.
    UpdateCheatMode();
    // The JPEG-2000 formats are a fixed table of the image codec: nothing to initialise.
    gPlatform.store(this, std::memory_order_release);
    // With data, the engine timer's origin becomes the data's start time.
    mData = data;
    if (mData) SetEngineTimerStart(mData->GetStartTime());
    SetSetting("memorymax", str::Format("%d", 0x20000000));
    SetSetting("virtualvram", str::Format("%d", 0x3400000));

    // Without data the command line is empty, so neither switch is found.
    const char* commandLine = mData ? mData->GetCommandLine().CStr() : "";
    str downloadUrl;
    // size_t(-1) as the limit takes the address up to the next blank, whatever its length.
    if (SwitchWord(commandLine, "-url=", size_t(-1), downloadUrl)) SetSetting("downloadurl", downloadUrl);
    if (std::strstr(commandLine, "--stringtest")) SetSetting("stringtest", "1");
    if (!mData) return;

    // Twelve words from three fresh GUIDs.
    uint32_t words[12];
    // Each NewGuid call fills four words, so three calls fill all twelve.
    for (int i = 0; i < 3; ++i)
        NewGuid(words + 4 * i);
    mData->GetRandom().SeedArray(words, 12);
}

TPlatform::~TPlatform()
{
    // The singleton is cleared before the refresh list is emptied, so Get already answers null
    // during that step.
    gPlatform.store(nullptr, std::memory_order_release);
    mRefreshTasks.Clear();
}

TPlatform* TPlatform::Get()
{
    return gPlatform.load(std::memory_order_acquire);
}

void TPlatform::SetHooks(THooks hooks)
{
    Hooks() = std::move(hooks);
}

// ---- Managers and tasks ------------------------------------------------------------------------------

TWindowManager* TPlatform::GetWindowManager() const
{
    return mData ? mData->GetWindowManager() : nullptr;
}

TAssetManager* TPlatform::GetAssetManager() const
{
    return mData ? mData->GetAssetManager() : nullptr;
}

TStringTable* TPlatform::GetStringTable() const
{
    return mData ? mData->GetStringTable() : nullptr;
}

TTaskList& TPlatform::GetTaskList()
{
    // Without platform data the refresh list stands in, so callers always get a list.
    return mData ? mData->GetTaskList() : mRefreshTasks;
}

void TPlatform::AddTask(TTask* task)
{
    // Goes to whichever list GetTaskList picks, so without data the task lands in the refresh
    // list.
    GetTaskList().Add(task);
}

bool TPlatform::RemoveTask(TTask* task)
{
    return GetTaskList().Remove(task);
}

void TPlatform::AddRefreshTask(TTask* task)
{
    // Resets are rare: without this the list would keep a task for every object that ever asked.
    mRefreshTasks.DropDetached();
    mRefreshTasks.Add(task);
}

uint32_t TPlatform::GetTimer()
{
    return GetEngineTimer();
}

void TPlatform::Sleep(uint32_t milliseconds)
{
    EngineSleep(milliseconds);
}

void TPlatform::PostQuitMessage(int exitCode)
{
    // Without data or a framework, the request is dropped.
    if (TFramework* framework = mData ? mData->GetFramework() : nullptr) framework->PostQuitMessage(exitCode);
}

// ---- URLs and clipboard --------------------------------------------------------------------------------

bool IsOpenableUrl(const str& url)
{
    const char* text = url.CStr();
    // Any byte below 0x20, or DEL, refuses the address; for example, an embedded newline.
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) return false;
    // The scheme is everything before the first colon; without a colon nothing is openable.
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    const std::string scheme(text, colon);
    auto is = [&scheme](const char* name)
    { return scheme.size() == std::strlen(name) && strncasecmp(scheme.c_str(), name, scheme.size()) == 0; };
    // mailto needs at least one character after the colon.
    if (is("mailto")) return colon[1] != 0;
    // A web address needs its "//" and a host.
    return (is("http") || is("https")) && colon[1] == '/' && colon[2] == '/' && colon[3] != 0;
}

TUrlOpener* SetUrlOpener(TUrlOpener* opener)
{
    // Answers the previous opener, which is null when the default was in use.
    return gOpener.exchange(opener, std::memory_order_acq_rel);
}

bool TPlatform::OpenUrl(const str& url)
{
    if (!IsOpenableUrl(url))
    {
        LogLine(str("OpenUrl refused (only http:, https: and mailto: are opened): ") + url);
        return false;
    }
    str host;
    // The host program is used only in hosted mode with a non-empty "-host=" word of at most 259
    // characters; it gets the address as its one argument.
    if (mData && mData->IsHostedFlag() && SwitchWord(mData->GetCommandLine().CStr(), "-host=", 259, host) &&
        !host.IsEmpty())
        return Opener().StartProgram({host, url});
    return Opener().OpenWithDesktop(url);
}

TClipboard* SetClipboard(TClipboard* clipboard)
{
    return gClipboard.exchange(clipboard, std::memory_order_acq_rel);
}

bool TPlatform::StringToClipboard(const str& text)
{
    return Clipboard().SetText(text);
}

str TPlatform::GetClipboardText()
{
    str text;
    // A failed read gives an empty string, never a partial one.
    if (!Clipboard().GetText(text)) return str();
    return text;
}

// ---- Cursor --------------------------------------------------------------------------------------------

void TPlatform::ShowCursor(bool shown)
{
    // Without data, or when the value does not change, the device is not called.
    if (!mData || mData->IsCursorShown() == shown) return;
    mData->SetCursorShown(shown);
    if (TDevice* device = PlatformDevice(mData)) device->ShowCursor(shown);
}

bool TPlatform::IsCursorShown() const
{
    return mData ? mData->IsCursorShown() : true;
}

void TPlatform::SetCursorImage(const TTexturePtr& texture, int hotX, int hotY)
{
    if (!mData) return;
    TTexturePtr image = texture;
    if (!image)
    {
        // The built-in arrow is fetched through the hook only once and then kept in the data;
        // without the hook the image may stay empty.
        if (!mData->GetSystemCursor() && Hooks().getTexture)
            mData->SetSystemCursor(Hooks().getTexture("__systemcursor__.png?alpha"));
        image = mData->GetSystemCursor();
        // An empty texture always gets the hot spot (1, 1), whatever the arguments were.
        hotX = 1;
        hotY = 1;
    }
    mData->SetCursorTexture(image, hotX, hotY);
    if (TRendererImpl* device = TRendererImpl::Instance()) device->SetCursorTexture(image, hotX, hotY);
    // Applies the stored shown flag again, so the new image appears or stays hidden as before.
    if (TDevice* device = PlatformDevice(mData)) device->ShowCursor(mData->IsCursorShown());
}

TTexturePtr TPlatform::GetCursorImage(int* hotX, int* hotY) const
{
    int32_t x = 0, y = 0;
    // Without data the texture is null and the hot spot is (0, 0).
    TTexturePtr texture = mData ? mData->GetCursorTexture(&x, &y) : nullptr;
    if (hotX) *hotX = x;
    if (hotY) *hotY = y;
    return texture;
}

bool TPlatform::IsDeviceUsable() const
{
    TRendererImpl* device = TRendererImpl::Instance();
    return device && device->IsDeviceUsable();
}

void RegisterSystemCursor()
{
    const str name = "__systemcursor__.png";
    const str target = FileTableLookup(name);
    // A real file of that name wins; an earlier registration of ours is simply renewed.
    if (!target.IsEmpty() && target.CStr()[0] != '&') return;
    // Registered under the name without "?alpha"; the size is the whole byte table.
    RegisterMemoryFile(name, kSystemCursorPng, int(sizeof(kSystemCursorPng)));
}

// ---- Display mode -------------------------------------------------------------------------------------

void TPlatform::SetDisplayMode(int width, int height, bool fullScreen, bool stretch, int antialiasing)
{
    // The loader is interrupted even when there is no data.
    if (TLoader* loader = TLoader::Get()) loader->Interrupt();
    if (!mData) return;
    // The root screen is made only when the manager has none, and it gets the mode's size.
    if (TWindowManager* manager = mData->GetWindowManager(); manager && !manager->GetRoot())
    {
        TScreen* screen = new TScreen();
        manager->SetRoot(screen);
        screen->SetSize(width, height);
    }
    mData->ApplyMode(width, height, fullScreen, stretch, antialiasing);
    if (TRenderer* renderer = TRenderer::InstanceIfAny())
    {
        // The renderer learns the new size as setting text; the clip rectangle is then replaced by
        // one covering the whole mode.
        renderer->OnSettingChanged("initcache", "1");
        renderer->OnSettingChanged("width", str::Format("%u", unsigned(width)));
        renderer->OnSettingChanged("height", str::Format("%u", unsigned(height)));
        renderer->PopClipRect();
        renderer->PushClipRect(TRect(0, 0, width, height));
    }
    if (Hooks().ensureVectorDrawer) Hooks().ensureVectorDrawer();
}

bool TPlatform::ApplyDisplayMode(bool fullScreen)
{
    if (!mData) return false;
    int width = 0, height = 0;
    bool stretch = false;
    // Takes the requested size and stretch; the mode is then applied with antialiasing 0, so
    // switching drops any sample request.
    GetDisplayMode(&width, &height, nullptr, &stretch, nullptr);
    if (!fullScreen)
    {
        // Windowed is refused when the window does not fit; otherwise the requested and effective
        // sizes both become the current requested size.
        if (!mData->WindowFits()) return false;
        mData->SetRequestedSize(width, height);
        mData->SetEffectiveSize(width, height);
    }
    SetDisplayMode(width, height, fullScreen, stretch, 0);
    return true;
}

bool TPlatform::SetStretchMode(bool stretch)
{
    // Without data nothing is stored, but the answer is still true.
    if (!mData) return true;
    mData->SetStretch(stretch);
    TFramework* framework = mData->GetFramework();
    // The mode is applied again only for an existing full-screen device; in a window the flag is
    // only stored.
    if (framework && framework->HasGraphicsSystem() && !framework->IsWindowed())
        SetDisplayMode(mData->GetRequestedWidth(), mData->GetRequestedHeight(), true, stretch, 0);
    return true;
}

bool TPlatform::GetStretchMode() const
{
    return mData && mData->GetStretch();
}

void TPlatform::GetDisplayMode(int* width, int* height, bool* fullScreen, bool* stretch,
                               int* antialiasing) const
{
    if (width) *width = mData ? mData->GetRequestedWidth() : 0;
    if (height) *height = mData ? mData->GetRequestedHeight() : 0;
    if (fullScreen) *fullScreen = IsFullScreen();
    if (stretch) *stretch = GetStretchMode();
    if (antialiasing)
    {
        int level = mData ? mData->GetAntialiasing() : 0;
        *antialiasing = (level == 2 || level == 4 || level == 6) ? level : 0;
    }
}

bool TPlatform::IsFullScreen() const
{
    // The "-pq=" switch forces false whatever the device's mode.
    if (!mData || mData->HasPqSwitch()) return false;
    TFramework* framework = mData->GetFramework();
    return framework && !framework->IsWindowed();
}

void TPlatform::SetDialogBoxMode(bool on)
{
    if (!mData) return;
    // The request is recorded even when there is no device yet.
    mData->SetDialogBoxModeRequested(on);
    TDevice* device = PlatformDevice(mData);
    if (!device) return;
    TDevResult result = device->SetDialogBoxMode(on);
    if (DevSucceeded(result)) return;
    LogLine(str::Format("pd3dDevice->SetDialogBoxMode(%d) failed", on ? 1 : 0));
    TRenderer* renderer = TRenderer::InstanceIfAny();
    // When the failure happened during drawing, the call is tried once more outside the draw, and
    // drawing is restarted afterwards.
    if (renderer && renderer->IsDrawing())
    {
        LogLine("Trying again while not IN DRAW");
        renderer->EndDraw();
        result = device->SetDialogBoxMode(on);
        renderer->BeginDraw();
        if (DevSucceeded(result)) return;
        LogLine(str::Format("pd3dDevice->SetDialogBoxMode(%d) still failed", on ? 1 : 0));
    }
    // Reached when the call failed outside drawing, or failed again on the retry.
    TRendererImpl::ReportDxError(result, "platformdata", 3006);
}

// ---- Free functions --------------------------------------------------------------------------------------

bool HasPqSwitch()
{
    TPlatform* platform = TPlatform::Get();
    TPlatformData* data = platform ? platform->GetPlatformData() : nullptr;
    return data && data->HasPqSwitch();
}

void CreateGuid(uint8_t guid[16])
{
    NewGuidBytes(guid);
}

} // namespace KV50
