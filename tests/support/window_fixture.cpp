/*
 * Test doubles for the window system and the fixture that wires them together. Probe windows
 * append each callback to a journal that the fixture owns and TakeJournal empties. The texture
 * shelf replaces the texture creators with map lookups for as long as it lives. TStyle runs Lua
 * text into a global table and wraps that table in a window style. The fixture builds its manager
 * first, registers it and the fake platform globally, and clears that state again only after the
 * manager is gone.
 */
#include "support/window_fixture.h"

#include "ui/lua/lua_wrapper.h"
#include "ui/lua/message.h"
#include "ui/lua/script.h"
#include "ui/lua/window_style.h"

namespace KV50::Test
{

namespace
{

std::string PointText(TPoint point)
{
    // The leading space lets callers append the result straight to the operation: point 3,4 gives
    // " 3,4", so OnMouseDown writes "down 3,4".
    return " " + std::to_string(point.x) + "," + std::to_string(point.y);
}

} // namespace

int TRecordingWindowScript::Resume(int)
{
    ++resumes;
    return 0;
}

void TRecordingWindowScript::DeliverMessage(TMessage* message, TLuaFunction* command)
{
    if (message) messages.push_back(std::to_string(message->GetType()) + " " + message->GetName().CStr());
    // Both pointers are deleted here, also when the message is null and nothing was recorded.
    delete message;
    delete command;
}

TProbeWindow::TProbeWindow(const std::string& name, std::vector<std::string>& journal, bool answer_)
    : answer(answer_), mJournal(journal)
{
    SetName(name.c_str());
}

TProbeWindow::~TProbeWindow()
{
    // Lets a test learn that the probe was destroyed without keeping a pointer to it.
    if (deleted) *deleted = true;
}

bool TProbeWindow::Note(const std::string& operation)
{
    mJournal.push_back(std::string(GetName().CStr()) + "." + operation);
    // The entry is written first either way, and the hook, when set, overrides answer: a probe
    // named "a" pressed at 5,6 journals "a.down 5,6" before the hook runs.
    return hook ? hook(*this, operation) : answer;
}

bool TProbeWindow::OnAttach()
{
    // Unlike the other callbacks, attaching writes nothing to the journal.
    return attaches;
}

bool TProbeWindow::OnMessage(TMessage* message)
{
    return Note("message " + std::to_string(message->GetType()) + " " + message->GetName().CStr());
}

bool TProbeWindow::OnTimer()
{
    return Note("timer");
}

bool TProbeWindow::OnMouseDown(TPoint point)
{
    return Note("down" + PointText(point));
}

bool TProbeWindow::OnMouseButton(TPoint point, int code)
{
    return Note("button " + std::to_string(code) + PointText(point));
}

bool TProbeWindow::OnMouseUp(TPoint point)
{
    return Note("up" + PointText(point));
}

bool TProbeWindow::OnMouseMove(TPoint point)
{
    return Note("move" + PointText(point));
}

bool TProbeWindow::OnMouseLeave()
{
    return Note("leave");
}

bool TProbeWindow::OnChar(const str& character)
{
    return Note(std::string("char ") + character.CStr());
}

bool TProbeWindow::OnKeyDown(int8_t key, int modifiers)
{
    return Note("key " + std::to_string(key) + " " + std::to_string(modifiers));
}

bool TProbeWindow::OnKeyUp(int8_t key)
{
    return Note("keyup " + std::to_string(key));
}

bool TProbeWindow::OnMouseHover(TPoint point)
{
    return Note("hover" + PointText(point));
}

void TProbeWindow::OnSetFocus(TWindow*)
{
    // The void callbacks journal too; the hook still runs, but its answer is dropped.
    Note("focus");
}

void TProbeWindow::OnModalPopped()
{
    Note("popped");
}

void TProbeWindow::Draw()
{
    Note("draw");
}

TTextureShelf::TTextureShelf() : mSaved(GetTextureCreators())
{
    auto find = [this](const std::string& key) -> TTexturePtr
    {
        // Load options after '?' are dropped before the lookup, so "wall?hi" finds the entry
        // "wall"; a key without '?' is used whole.
        auto it = textures.find(key.substr(0, key.find('?')));
        return it == textures.end() ? nullptr : it->second;
    };
    TTextureCreators creators;
    creators.loadByName = [this, find](const str& name, bool)
    {
        requested.push_back(name.CStr());
        return find(name.CStr());
    };
    creators.loadMasked = [this, find](const str& name, const str& mask, bool)
    {
        // The requested entry keeps the options, while the lookup drops them and adds the mask:
        // name "door?a" with mask "m" records "door?a+m" and looks up "door.m".
        requested.push_back(std::string(name.CStr()) + "+" + mask.CStr());
        const std::string base = name.CStr();
        return find(base.substr(0, base.find('?')) + "." + mask.CStr());
    };
    // mSaved already holds the previous creators, taken in the initializer before this
    // replacement.
    SetTextureCreators(creators);
}

TTextureShelf::~TTextureShelf()
{
    SetTextureCreators(mSaved);
}

TStyle::TStyle(TScript& script, const std::string& fields)
{
    // Every style reuses the global gTestStyle, so a later TStyle overwrites what Lua holds under
    // that name; mTable owns the table object read back here.
    script.DoLuaString(str(("gTestStyle = { " + fields + " }").c_str()));
    mTable.reset(script.GetTable("gTestStyle"));
    // mStyle is declared after mTable, so it is destroyed before the table it was made from.
    mStyle = std::make_unique<TWindowStyle>(mTable.get());
}

TStyle::~TStyle() = default;

// owned is declared before manager, so the reference binds to a manager that already exists.
TWindowFixture::TWindowFixture() : owned(std::make_unique<TWindowManager>()), manager(*owned)
{
    TWindowManager::SetInstance(&manager);
    SetWindowPlatformLink(&platform);
    script = new TRecordingWindowScript();
    manager.SetWindowScript(script);
    screen = new TScreen();
    manager.SetScreen(screen);
    screen->SetSize(800, 600);
    TakeJournal();
}

TWindowFixture::~TWindowFixture()
{
    // The manager goes first, while it is still the registered instance and the platform link is
    // still set; the hot key flag is global and is reset for the next test.
    owned.reset();
    TWindowManager::SetInstance(nullptr);
    SetWindowPlatformLink(nullptr);
    TWindow::SetHotKeyFlag(false);
}

TProbeWindow* TWindowFixture::Probe(const std::string& name, TRect rect, TWindow* parent, bool answer)
{
    auto* probe = new TProbeWindow(name, journal, answer);
    probe->SetPosition(rect.left, rect.top);
    // The rectangle becomes a position and a size: left 10, top 20, right 110 and bottom 70 give
    // position 10,20 and size 100 x 50.
    probe->SetSize(rect.right - rect.left, rect.bottom - rect.top);
    (parent ? parent : manager.GetTopModal())->AddChild(probe, true);
    return probe;
}

TModalWindow* TWindowFixture::PushDialog(const std::string& name)
{
    auto* dialog = new TModalWindow();
    dialog->SetName(name.c_str());
    manager.PushModal(dialog);
    return dialog;
}

bool TWindowFixture::Send(int type, int x, int y, int code, int modifiers)
{
    // TEvent takes the code before the coordinates, unlike Send.
    return manager.HandleEvent(TEvent(type, code, x, y, modifiers));
}

std::vector<std::string> TWindowFixture::TakeJournal()
{
    std::vector<std::string> taken;
    // Swapping hands over the entries and leaves the journal empty for the next step.
    taken.swap(journal);
    return taken;
}

} // namespace KV50::Test
