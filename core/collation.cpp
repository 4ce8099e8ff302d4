/*
 * Finds an optional locale library beside the running executable and sends string comparisons to
 * it, unless a function installed with SetCollationFunction takes precedence. The folder comes
 * from /proc/self/exe. CreateFromFolder tries that folder, then its "assets/" subfolder, and keeps
 * the library only when it exports "qwCollate". LibraryHandler builds the handler once per run and
 * records the outcome in g_libraryState (1 none, 2 loaded), which lets the inline CollateTexts
 * skip this path.
 */
#include "core/collation.h"

#include <atomic>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace KV50
{

namespace
{

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the returned length n sizes the string; a failure (-1)
    // or 0 gives an empty folder, which Create treats as no library.
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return std::string();
    std::string text(path, static_cast<size_t>(n));
    size_t slash = text.rfind('/');
    // The trailing slash is kept: "/opt/game/kv" gives "/opt/game/".
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

void* OpenByAbsolutePath(const std::string& path)
{
    // A bare or relative name would let the loader search other folders.
    if (path.empty() || path[0] != '/') return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

const TDllCollateHandler* LibraryHandler()
{
    // Looked up once for the whole run; a missing library is not looked for again.
    static const std::unique_ptr<TDllCollateHandler> handler = []
    {
        auto found = TDllCollateHandler::Create();
        // A function-local static is initialised once even with several threads; this release
        // store pairs with the acquire load in CollateTexts.
        collation_detail::g_libraryState.store(found ? 2 : 1, std::memory_order_release);
        return found;
    }();
    return handler.get();
}

} // namespace

TDllCollateHandler::TDllCollateHandler() = default;

TDllCollateHandler::TDllCollateHandler(TDllCollateHandler&& other) noexcept
    : mModule(other.mModule), mCompare(other.mCompare)
{
    other.mModule = nullptr;
    other.mCompare = nullptr;
}

TDllCollateHandler::~TDllCollateHandler()
{
    // A moved-from or default-built handler has a null module, so only a loaded library is closed.
    if (mModule) dlclose(mModule);
}

std::unique_ptr<TDllCollateHandler> TDllCollateHandler::Create()
{
    std::string folder = ProgramFolder();
    if (folder.empty()) return nullptr;
    return CreateFromFolder(folder);
}

std::unique_ptr<TDllCollateHandler> TDllCollateHandler::CreateFromFolder(const std::string& folder)
{
    std::string base = folder;
    // "/x" and "/x/" both search "/x/qwlocale.so".
    if (!base.empty() && base.back() != '/') base += '/';
    void* module = OpenByAbsolutePath(base + "qwlocale.so");
    if (!module) module = OpenByAbsolutePath(base + "assets/qwlocale.so");
    if (!module) return nullptr;
    auto function = reinterpret_cast<TCollateFunction>(dlsym(module, "qwCollate"));
    if (!function)
    {
        dlclose(module);
        return nullptr;
    }
    auto handler = std::make_unique<TDllCollateHandler>();
    handler->mModule = module;
    handler->mCompare = function;
    return handler;
}

int TDllCollateHandler::Collate(const char* left, const char* right) const
{
    // An empty handler ranks every pair as equal.
    return mCompare ? mCompare(left, right) : 0;
}

void SetCollationFunction(TCollateFunction function)
{
    collation_detail::g_registered.store(function, std::memory_order_release);
}

bool CollateTextsSlow(const char* left, const char* right, int* result)
{
    // Testing the installed function first means the library lookup never runs while one is
    // installed.
    if (TCollateFunction function = collation_detail::g_registered.load(std::memory_order_acquire))
    {
        *result = function(left, right);
        return true;
    }
    if (const TDllCollateHandler* handler = LibraryHandler())
    {
        *result = handler->Collate(left, right);
        return true;
    }
    return false;
}

} // namespace KV50
