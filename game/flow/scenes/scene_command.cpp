/*
 * Gives each scene command a serial, reports its finish or failure to the issuing scene, and
 * replays it: TryReplay records the command, fetches the matching saved element and lets
 * RestoreState decide whether the action is skipped. The object and screen lookups end the command
 * on a miss, and GSceneCommandNotify finds its command again by scene ID and serial.
 */
#include "game/flow/scenes/scene_command.h"

#include "core/log.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/scenes/scene.h"
#include "game/flow/scenes/scene_manager.h"
#include "game/world/save_attributes.h"

#include <tinyxml.h>

using namespace KV50;

namespace
{

// Pre-incremented from 0, so the first command gets serial 1.
uint64_t NextSerial()
{
    static uint64_t serial = 0;
    return ++serial;
}

} // namespace

GBaseCommand::GBaseCommand(GICommandListener* scene) : mScene(scene), mSerial(NextSerial()) {}

void GBaseCommand::Finish()
{
    // Set before the scene is told, so the listener already sees IsDone as true.
    mDone = true;
    if (mScene) mScene->OnCommandDone(this);
}

void GBaseCommand::FinishWithError(int32_t code, const str& text)
{
    mDone = true;
    if (mScene) mScene->OnCommandError(code, text);
}

bool GBaseCommand::TryReplay()
{
    if (!mScene) return false;
    // The history entry comes first, so a command enters the history whether or not a saved
    // element matches it.
    mScene->AddToHistory(this);
    const TiXmlElement* element = mScene->NextHistoryNode(GetClassName());
    if (!element) return false;
    const bool skip = RestoreState(element);
    // Finish tells the scene as a completed action would; on false the caller runs the action
    // itself.
    if (skip) Finish();
    return skip;
}

void GBaseCommand::SaveState(TiXmlElement* history, bool waitedOn) const
{
    if (!history) return;
    TiXmlElement element(GetClassName());
    SaveAttributes(element, waitedOn);
    history->InsertEndChild(element);
}

void GBaseCommand::MarkWaitedOn(TiXmlElement& element, bool waitedOn)
{
    // Nothing is written when false, so a missing attribute reads as not waited on.
    if (waitedOn) element.SetAttribute("waiting", 1);
}

bool GBaseCommand::WasWaitedOn(const TiXmlElement* element)
{
    if (!element || !element->Attribute("waiting")) return false;
    // Starts true, so a present attribute counts as waited on unless it reads as false.
    bool waiting = true;
    ReadSavedFlag(element, "waiting", waiting);
    return waiting;
}

GLevel* GBaseCommand::CurrentLevel()
{
    GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny();
    return mediator ? dynamic_cast<GLevel*>(mediator->GetWorldLevel()) : nullptr;
}

GGameObject* GBaseCommand::FindCommandObject(const str& name)
{
    GLevel* level = CurrentLevel();
    GGameObject* object = level ? level->FindObject(GNameIdRegistry::Instance().GetId(name)) : nullptr;
    if (!object)
    {
        LogMissing("object", name);
        // Code 1 is above 0, so the issuing scene ends.
        FinishWithError(1, "object not found!");
    }
    return object;
}

GGameScreen* GBaseCommand::FindCommandScreen(const str& name)
{
    GLevel* level = CurrentLevel();
    GGameScreen* screen = level ? level->FindScreen(GNameIdRegistry::Instance().GetId(name)) : nullptr;
    if (!screen)
    {
        LogMissing("screen", name);
        FinishWithError(1, "screen not found!");
    }
    return screen;
}

void GBaseCommand::LogMissing(const char* kind, const str& name) const
{
    LogLine(str::Format("Scene %d: %s names no %s \"%s\"", mScene ? mScene->GetSceneId() : 0, GetClassName(),
                        kind, name.CStr()));
}

GSceneCommandNotify::GSceneCommandNotify(GNameId object, GBaseCommand* command)
    : mObject(object), mSceneId(command->GetScene() ? command->GetScene()->GetSceneId() : 0),
      mScript(command->GetScene() ? command->GetScene()->GetScriptEntry() : GSceneScriptId()),
      mCommand(command->GetSerial())
{
}

bool GSceneCommandNotify::Execute()
{
    GScene* scene = GSceneManager::Instance().FindScene(mSceneId);
    GBaseCommand* last = scene ? scene->LastCommand() : nullptr;
    // Delivered only while that command is still the scene's last; otherwise the notification is
    // dropped.
    if (last && last->GetSerial() == mCommand) last->OnObjectNotify(0);
    return false;
}
