#pragma once

// The interface through which handlers observe and answer the game-state hub. Handler modules are built
// against this header with the same compiler: their handler object is a class derived from it, so its
// operation table is this class's. Every operation is defined here, so a module needs nothing else of
// the engine. Names and values are NUL-terminated UTF-8.

namespace KV50
{

class TGameStateHandler
{
public:
    TGameStateHandler() = default;
    virtual ~TGameStateHandler() = default;
    TGameStateHandler(const TGameStateHandler&) = delete;
    TGameStateHandler& operator=(const TGameStateHandler&) = delete;

    // A value was set. True when the handler consumed the message: no later handler and no built-in
    // step sees it (the value is stored all the same).
    virtual bool HandleMessage(const char* name, const char* value) = 0;
    // The value of a name as this handler reports it; the text stays valid until the next call on the
    // handler.
    virtual const char* GetValue(const char* /*name*/, const char* current) { return current; }
    virtual bool QueryRestartMode() { return false; }
    virtual bool QueryJumpToMenu() { return false; }
    virtual bool QueryMuteGame() { return false; }
    // Nothing in the engine asks it.
    virtual bool QueryHostPause() { return false; }
    // Called once before the handler is deleted.
    virtual void Shutdown() { mShutDown = true; }

    bool IsShutDown() const { return mShutDown; }

protected:
    bool mShutDown = false;
};

// The two exports of a handler module.
using TCreateHandlerFunction = TGameStateHandler* (*)();
using TDestroyHandlerFunction = void (*)(TGameStateHandler*);

} // namespace KV50
