// Reads arbitrary bytes as a visual description (plain or in the "ZXML" container). The same bytes
// also stand for every file a description may name: the exported description "a.xml", the atlas
// "atlas.xml" and the mask "a.msk". Whatever loads is stepped through all its states, cloned,
// hit-tested, drawn into a manager, saved and loaded again from its saved text.

#include "core/file_table.h"
#include "core/memory_file.h"
#include "game/visual/description_file.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_manager.h"
#include "game/visual/visual_object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using namespace KV50;

namespace
{

const char* const kNames[] = {"xml/fuzz.xml", "xml/a.xml", "xml/atlas.xml", "atlas.xml", "a.msk"};

void ForEachObject(GVObject* object, const std::function<void(GVObject*)>& visit)
{
    visit(object);
    for (int i = 0; i < object->GetChildCount(); ++i)
    {
        ForEachObject(GVObject::GetChild(object, i), visit);
    }
}

void Exercise(GQWVFactory& factory, GVObject* tree)
{
    GVManager manager;
    GVObject::AttachToManager(tree, &manager);
    std::vector<str> states;
    ForEachObject(tree,
                  [&](GVObject* object)
                  {
                      for (int i = 0; i < object->GetStates().GetStateCount(); ++i)
                      {
                          states.push_back(object->GetStates().GetStateAt(i)->GetName());
                      }
                      object->GetFrames().SelectFrame(0);
                  });
    for (const str& state : states)
    {
        GVObject::SetState(tree, state, -1);
        manager.Update(16);
    }
    manager.Draw(nullptr);
    std::unique_ptr<GVObject> clone(tree->CloneTree(nullptr));
    clone->HitTest(TVec2(0, 0));
    GVObject::LoadTexturesManual(clone.get(), true);
    GVObject::SetDepth(clone.get(), 3);

    GQWXMLFileDocument document;
    std::unique_ptr<GIFileNode> root = document.CreateRoot("obj");
    tree->Save(root.get(), TVec2());
    const str saved = document.SaveToString();
    RegisterMemoryFile("xml/saved.xml", saved.CStr(), saved.ByteLength());
    std::unique_ptr<GVObject> again = factory.Load("saved.xml", false);
    RegisterMemoryFile("xml/saved.xml", nullptr, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    ClearFileTable();
    for (const char* name : kNames)
    {
        RegisterMemoryFile(name, data, static_cast<int>(size));
    }
    {
        GQWVFactory factory;
        RegisterVisualClasses(factory);
        factory.SetBasePath("xml/");
        factory.SetStripExtensions(true);
        factory.SetErrorSink([](const GVFactoryError& error) { (void)error.message.ByteLength(); });
        if (std::unique_ptr<GVObject> tree = factory.Load("fuzz.xml", false))
        {
            Exercise(factory, tree.get());
        }
        if (factory.Preload("fuzz.xml"))
        {
            std::unique_ptr<GVObject> copy = factory.Load("fuzz.xml", true);
            factory.UnloadAll();
        }
    }
    for (const char* name : kNames)
    {
        RegisterMemoryFile(name, nullptr, 0);
    }
    ClearFileTable();
    return 0;
}
