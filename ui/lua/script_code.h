#pragma once

#include "core/asset.h"
#include "core/str.h"

#include <memory>
#include <string>

struct lua_State;

namespace KV50
{

class TScriptCode;
using TScriptCodePtr = std::shared_ptr<TScriptCode>;

// One compiled Lua chunk, cached by the asset manager under its script's file name so that a file is
// compiled once per run. The bytes keep their line information, so errors name the line. Loaded from
// construction on; never queued.
class TScriptCode : public TAsset
{
public:
    explicit TScriptCode(std::string bytes);
    ~TScriptCode() override;

    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;
    bool IsKindOfClass(const void* classToken) const override;

    // The cached chunk of that name, or a new one compiled in a scratch state and cached. The name is
    // tried as it is, then through the package path (the default script path when empty). Null for an
    // empty name or when the file cannot be read or compiled; error (may be null) then receives the
    // loader's message and status the Lua status. Safe on the loader thread.
    static TScriptCodePtr Compile(const str& name, const str& path, str* error, int* status = nullptr);

    const char* GetCode() const { return mBytes.data(); }
    size_t GetSize() const { return mBytes.size(); }
    // Pushes the chunk as a function of the state under the chunk name ("@" + file); answers the Lua
    // status. The bytes are the engine's own compilation of a script's text, the one precompiled
    // form any state loads.
    int PushChunk(lua_State* state, const char* chunkName) const;

private:
    std::string mBytes;
};

} // namespace KV50
