#pragma once

// Window messages: what windows tell scripts (a button was pressed, a modal closed) and what scripts
// post back. A script sees a message as a message object: a userdata that owns one TMessage and shows
// only its "type" and "name".

#include "core/str.h"
#include "ui/lua/lua_binding.h"
#include "ui/lua/lua_wrapper.h"

struct lua_State;

namespace KV50
{

class TWindow;

class TMessage
{
public:
    // Message types; scripts define their own from kUserMessageBase on.
    enum : int
    {
        kGeneric = 0,
        kCloseWindow = 1,
        kDefaultAction = 2,
        kButtonPress = 3,
        kPressAnyKey = 4,
        kQuitNow = 5,
        kModalClosed = 6,
        kTextEditChanged = 7,
        kCommandOnly = 8,
        kSliderValChanged = 9,
        kSliderMouseUp = 10,
        kSliderPageUp = 11,
        kSliderPageDown = 12,
        kLowMemoryWarning = 13,
        kUserMessageBase = 1000,
    };

    TMessage(int type, const str& name, TWindow* target);
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;

    // The class creator: an empty message (type 0, no name, no target). Its address is the class token.
    static TMessage* Create();
    static const void* ClassId();

    virtual const char* GetClassName() const;
    // True for this class's token or a base class's.
    virtual bool IsKindOf(const void* classToken) const;
    // The exact-class test; it answers for the TMessage token.
    virtual bool IsKindOfClass(const void* classToken) const;
    virtual ~TMessage();

    int GetType() const { return mType; }
    const str& GetName() const { return mName; }
    // The window the message is addressed to (not owned), or null.
    TWindow* GetTarget() const { return mTarget; }
    // A message whose target is destroyed before delivery goes out untargeted.
    void SetTarget(TWindow* target) { mTarget = target; }

protected:
    int mType;
    str mName;
    TWindow* mTarget;
};

// Holds a message object in the registry, so that it stays alive.
class TLuaMessage : public TLuaObjectWrapper
{
public:
    using TLuaObjectWrapper::TLuaObjectWrapper;
    ~TLuaMessage() override;
};

// A message built from a message object a script posted: a copy of its type, name and target, and a hold
// on the object, so that delivering it back gives the script the very object it posted.
class TLuaMessageWrapper : public TMessage
{
public:
    // Takes the value on top of the stack (popped).
    explicit TLuaMessageWrapper(lua_State* state);
    ~TLuaMessageWrapper() override;

    static const void* ClassId();
    const char* GetClassName() const override;
    bool IsKindOf(const void* classToken) const override;

    const TLuaMessage& GetLuaMessage() const { return mLuaMessage; }

private:
    TLuaMessage mLuaMessage;
};

// Makes the registry entry "qwMessageMetatable" (with "__gc" and "__index") when it is not there.
void InstallMessageMetatable(lua_State* state);
// Pushes a new message object that owns the message (nil for null).
void PushMessage(lua_State* state, TMessage* message);
// Hands a message to a script and takes ownership: a TLuaMessageWrapper gives back the object that was
// posted (the wrapper is deleted), any other message becomes a new object.
void PushMessageObject(lua_State* state, TMessage* message);
// The message held by the message object at the index (the object keeps it); null for anything else.
TMessage* ToMessage(lua_State* state, int index);

// A bound operation that creates a message hands it to Lua as a message object.
template <> struct TLuaResult<TMessage*>
{
    static int Push(lua_State* state, TMessage* message)
    {
        PushMessage(state, message);
        return 1;
    }
};

} // namespace KV50
