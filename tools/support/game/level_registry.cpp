/*
 * A level registry that owns its objects, screens, goals and find-items sets through unique_ptr.
 * Load runs the script and fills them from its tables. The Add methods skip a null pointer and a
 * name id that is already present. DeleteObject unhooks an object from its screen, the item panel
 * and the subclass hook before it destroys the object. The destructor tears down in a fixed order
 * and unregisters from the mediator only if this is still its world level.
 */
#include "tools/support/game/level_registry.h"

#include "game/flow/game_class_factory.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/lua_calls.h"
#include "game/world/hud/item_panel.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"

#include <algorithm>

namespace KV50
{

namespace
{

template <class Owned> Owned* FindByName(const std::vector<std::unique_ptr<Owned>>& list, GNameId id)
{
    // A null id matches nothing, even an item whose id is null; otherwise the first match in the
    // list wins.
    if (id.IsNull()) return nullptr;
    for (const auto& item : list)
        if (item->GetNameId() == id) return item.get();
    return nullptr;
}

} // namespace

TLevelRegistry::TLevelRegistry() : script(std::make_unique<TScript>()) {}

TLevelRegistry::~TLevelRegistry()
{
    // Every object gets PreDestroy before any of them is freed.
    for (auto& object : objects)
        object->PreDestroy();
    // `dragged` points into `objects`, so it is cleared before they go.
    dragged = nullptr;
    objects.clear();
    for (auto& screen : screens)
        screen->ClearLists();
    screens.clear();
    for (auto& goal : goals)
        goal->ClearTargetMarks();
    goals.clear();
    findItemsSets.clear();
    itemSets.clear();
    // InstanceIfAny creates no mediator during teardown, and another level that was registered
    // later stays in place.
    if (GLogicalMediator* mediator = GLogicalMediator::InstanceIfAny())
        if (mediator->GetWorldLevel() == this) mediator->SetWorldLevel(nullptr);
}

void TLevelRegistry::Load(int levelNumber, const str& scriptPath)
{
    state = kLoading;
    number = levelNumber;
    // Registered before the script runs, so the building below already sees this level as the
    // world level.
    GLogicalMediator::Instance().SetWorldLevel(this);
    RunScriptFile(script.get(), scriptPath);
    GGameClassFactory& factory = GGameClassFactory::Instance();
    if (std::unique_ptr<TLuaTable> sets{script->GetTable("find_items")})
        for (auto& [key, table] : sets->GetTableEntries())
        {
            auto set = std::make_unique<GFindItemsSet>();
            set->Load(table.get(), key);
            // A later set with the same name id replaces the earlier one, which is destroyed.
            findItemsSets[set->GetNameId()] = std::move(set);
        }
    if (std::unique_ptr<TLuaTable> list{script->GetTable("screens")})
        for (auto& [key, table] : list->GetTableEntries())
        {
            std::unique_ptr<GGameScreen> screen = factory.CreateScreen(table.get(), key, true);
            // A screen whose name is taken is not released and dies with its unique_ptr.
            if (screen && !FindScreen(screen->GetNameId())) AddScreen(screen.release());
        }
    if (std::unique_ptr<TLuaTable> list{script->GetTable("goals")})
        for (auto& [key, table] : list->GetTableEntries())
        {
            auto goal = std::make_unique<GGameGoal>();
            // A goal whose Load fails is dropped.
            if (goal->Load(table.get(), nullptr, GGameGoal::kOrdinary)) goals.push_back(std::move(goal));
        }
    state = kLoaded;
}

void TLevelRegistry::AddObject(GGameObject* object)
{
    // A null object, or one whose name id is present, is not stored.
    if (object && !FindObject(object->GetNameId())) objects.emplace_back(object);
}

void TLevelRegistry::AddScreen(GGameScreen* screen)
{
    if (screen && !FindScreen(screen->GetNameId())) screens.emplace_back(screen);
}

GGameObject* TLevelRegistry::FindObject(GNameId id) const
{
    return FindByName(objects, id);
}

GGameScreen* TLevelRegistry::FindScreen(GNameId id) const
{
    return FindByName(screens, id);
}

GGameObject* TLevelRegistry::Object(const std::string& name) const
{
    return FindObject(GNameIdRegistry::Instance().FindId(name.c_str()));
}

GGameScreen* TLevelRegistry::Screen(const std::string& name) const
{
    return FindScreen(GNameIdRegistry::Instance().FindId(name.c_str()));
}

bool TLevelRegistry::DeleteObject(GGameObject* object)
{
    if (!object) return false;
    // Cleared even when the object turns out not to be in the list.
    if (object == dragged) dragged = nullptr;
    auto found =
        std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == object; });
    if (found == objects.end()) return false;
    if (GGameScreen* screen = object->GetOwnerScreen()) screen->RemoveObject(object);
    // Objects removed while the level is still loading are not recorded.
    if (state != kLoading) deletedObjects.push_back(object->GetNameId());
    if (GItemPanel* items = GLogicalMediator::Instance().GetItemPanel()) items->OnObjectDeleted(object);
    OnObjectDeleted(object);
    // Moved out first, so the object is destroyed only on return, after it has been erased from
    // the list.
    std::unique_ptr<GGameObject> owned = std::move(*found);
    objects.erase(found);
    return true;
}

GFindItemsSet* TLevelRegistry::FindFindItemsSet(GNameId setId) const
{
    auto found = findItemsSets.find(setId);
    return found != findItemsSets.end() ? found->second.get() : nullptr;
}

void TLevelRegistry::RegisterFindItemsSet(GNameId itemId, GFindItemsSet* set)
{
    // emplace keeps an existing entry, so an item stays with the first set registered for it.
    itemSets.emplace(itemId, set);
}

} // namespace KV50
