#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace KV50
{

// Signature of the "qwCollate" export: negative, zero or positive as left sorts before, with or
// after right (both zero-terminated UTF-8).
using TCollateFunction = int (*)(const char* left, const char* right);

// An optional locale library ("qwlocale.so") that decides the order of every engine string.
// Only loaded by absolute path from the program's folder or its "assets/" subfolder.
class TDllCollateHandler
{
public:
    TDllCollateHandler();
    // Takes over the other's library and function; the other is left empty.
    TDllCollateHandler(TDllCollateHandler&& other) noexcept;
    TDllCollateHandler(const TDllCollateHandler&) = delete;
    TDllCollateHandler& operator=(const TDllCollateHandler&) = delete;
    virtual ~TDllCollateHandler();

    // Looks for the library beside the running program; null when there is none or it lacks the
    // export.
    static std::unique_ptr<TDllCollateHandler> Create();
    // Same search in a given folder (with or without a trailing "/"): folder first, then
    // folder + "assets/".
    static std::unique_ptr<TDllCollateHandler> CreateFromFolder(const std::string& folder);

    int Collate(const char* left, const char* right) const;

private:
    void* mModule = nullptr;
    TCollateFunction mCompare = nullptr;
};

// Installs a comparison in place of the library, in-process (tests, builds with a compiled-in
// order). Null removes it and the library's (or the built-in) order applies again. Changing it
// while ordered containers of strings exist leaves them misordered: install it before use.
void SetCollationFunction(TCollateFunction function);

// Asks the active collation, if any, for the order of two texts. False when none is present and
// the built-in comparison applies. The library lookup happens once, on the first call.
bool CollateTextsSlow(const char* left, const char* right, int* result);

namespace collation_detail
{
// Lets every string comparison skip the hook with two loads once it is known that no library is
// present (library state 1; 0 = not looked for yet, 2 = loaded).
inline std::atomic<TCollateFunction> g_registered{nullptr};
inline std::atomic<int> g_libraryState{0};
} // namespace collation_detail

inline bool CollateTexts(const char* left, const char* right, int* result)
{
    if (collation_detail::g_libraryState.load(std::memory_order_acquire) == 1 &&
        collation_detail::g_registered.load(std::memory_order_acquire) == nullptr)
        return false;
    return CollateTextsSlow(left, right, result);
}

} // namespace KV50
