#pragma once

// The game-state hub: named text values that the engine and the game set, handed to every registered
// handler (metrics, portal hosts, handler libraries).

#include "core/str.h"

#include <map>
#include <memory>
#include <vector>

namespace KV50
{

class TGameStateHandler
{
public:
    virtual ~TGameStateHandler() = default;
    // A value was set on the hub.
    virtual void OnStateChanged(const str& name, const str& value) = 0;
};

class TGameState
{
public:
    // The hub, created on first use once the platform exists; null without a platform.
    static TGameState* GetInstance();
    // The hub if it exists; never creates one.
    static TGameState* InstanceIfAny();
    // Deletes the hub and its handlers.
    static void DestroyInstance();

    ~TGameState();
    TGameState(const TGameState&) = delete;
    TGameState& operator=(const TGameState&) = delete;

    // Stores the value and hands the pair to every handler, in registration order.
    void SetState(const str& name, const str& value);
    void SetStateInt(const str& name, int value);
    // The stored value, or the default.
    str GetState(const str& name, const str& defaultValue = str()) const;

    // Appends a handler (owned from now on).
    void AddHandler(TGameStateHandler* handler);
    size_t GetHandlerCount() const { return mHandlers.size(); }
    TGameStateHandler* GetHandler(size_t index) const;

private:
    TGameState() = default;

    std::map<str, str> mValues;
    std::vector<std::unique_ptr<TGameStateHandler>> mHandlers;
};

// Appends the handler to the hub's list, which owns it from then on; without a hub it is deleted.
void RegisterGameStateHandler(TGameStateHandler* handler);

// --- Handler libraries ---------------------------------------------------------------------------------
// A library exports "CreateHandler" (answers the handler object) and "DestroyHandler" (takes it back).
using TCreateHandlerFunction = TGameStateHandler* (*)();
using TDestroyHandlerFunction = void (*)(TGameStateHandler*);

// In-process stand-ins for handler libraries, keyed by file name (the last path component, lower
// case): Load uses them in place of opening a library file. Empty functions remove the entry.
void RegisterHandlerLibrary(const str& fileName, TCreateHandlerFunction create,
                            TDestroyHandlerFunction destroy);
void ClearHandlerLibraries();

// A handler backed by a shared library: values go on to the library's handler object.
class TDllGameState : public TGameStateHandler
{
public:
    TDllGameState() = default;
    ~TDllGameState() override;

    // Resolves the name through the file table, loads the library from that absolute path, takes
    // its two exports and keeps the object "CreateHandler" answers. True when all of that worked.
    bool Load(const str& name);
    void OnStateChanged(const str& name, const str& value) override;

    TGameStateHandler* GetHandler() const { return mHandler; }
    const str& GetPath() const { return mPath; }

private:
    void* mLibrary = nullptr;
    TGameStateHandler* mHandler = nullptr;
    TDestroyHandlerFunction mDestroy = nullptr;
    str mPath;
};

// The early-access play-event metrics handler: it keeps the events it was given.
class TGlimmerlyHandler : public TGameStateHandler
{
public:
    void OnStateChanged(const str& name, const str& value) override;
    size_t GetEventCount() const { return mEvents.size(); }

private:
    std::vector<std::pair<str, str>> mEvents;
};

} // namespace KV50
