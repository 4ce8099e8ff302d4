// Prints a visual description the way the game builds it, for content makers:
//   vo_dump [--base=<folder/>] [--state=<name>] [--strip] <program folder> <description>
// The description is found below the base path ("xml/" unless given) in the program folder's
// assets (packages included). One line per object, parents first: name, class, where an instance
// comes from, world position, depth and visibility, the world box of its current frame (frame 0
// when no state picked one) and its states, the current one marked "*". With --state the whole
// tree is set to that state first. Broken elements are reported on stderr as "file:line: message";
// the exit code is 1 when nothing could be built.

#include "core/command_syntax.h"
#include "core/file_table.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_classes.h"
#include "game/visual/visual_object.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

void Print(GVObject& object, int depth)
{
    if (object.GetCurrentFrame() == nullptr && object.GetFrames().Count() > 0)
    {
        object.GetFrames().SelectFrame(0);
    }
    const GObjVData& world = object.GetWorld();
    std::printf("%*s%s  %s", depth * 2, "",
                object.GetName().IsEmpty() ? "(unnamed)" : object.GetName().CStr(), object.GetClassName());
    if (object.IsInstance())
    {
        std::printf("  instance of %s", object.GetDescriptionPath().CStr());
    }
    std::printf("  at (%g, %g) z %g%s", world.delta_x, world.delta_y, world.delta_z,
                world.visible ? "" : " hidden");
    if (const GVFrame* frame = object.GetCurrentFrame())
    {
        const GVBoundingBox& box = object.GetBoundingBox();
        std::printf("  box (%g, %g, %g, %g) frame %d", box.left, box.top, box.right, box.bottom,
                    object.GetFrames().GetCurrentIndex());
        if (!frame->name.IsEmpty())
        {
            std::printf(" \"%s\"", frame->name.CStr());
        }
    }
    const GVStates& states = object.GetStates();
    if (states.GetStateCount() > 0)
    {
        std::printf("  states:");
        for (int i = 0; i < states.GetStateCount(); ++i)
        {
            const GVStateData* state = states.GetStateAt(i);
            std::printf(" %s%s", state->GetName().CStr(), state == states.GetCurrentState() ? "*" : "");
        }
    }
    std::printf("\n");
    for (int i = 0; i < object.GetChildCount(); ++i)
    {
        Print(*GVObject::GetChild(&object, i), depth + 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TCommandSyntax syntax;
    syntax.program = "vo_dump";
    syntax.forms = {"<program folder> <description>"};
    syntax.description =
        "Prints the tree of visual objects a description builds, as the game builds it: names, classes,\n"
        "instances, world positions and boxes, states (the current one marked \"*\"); broken elements\n"
        "are reported on standard error as \"file:line: message\".";
    syntax.options = {
        {"--base", TOptionValue::kSeparate, "FOLDER/",
         "where descriptions are found below assets/ (xml/ unless given)"},
        {"--state", TOptionValue::kSeparate, "NAME", "set the whole tree to this state first"},
        {"--strip", TOptionValue::kNone, "",
         "strip the extension (\".ext\") of picture names, as the game does"},
    };
    syntax.minArguments = 2;
    syntax.maxArguments = 2;
    const TCommandArguments line = ReadCommandLine(argc, argv, syntax);
    const std::string base = line.Value("--base", "xml/");
    const std::string state = line.Value("--state");
    const bool strip = line.Has("--strip");
    const std::vector<std::string>& plain = line.arguments;

    SetAssetScanRoot(plain[0].c_str());
    SetFileFolders("", "", "");
    MountAssetRoots();

    GQWVFactory factory;
    RegisterVisualClasses(factory);
    factory.SetBasePath(base.c_str());
    factory.SetStripExtensions(strip);
    factory.SetErrorSink(
        [](const GVFactoryError& error)
        { std::fprintf(stderr, "%s:%d: %s\n", error.file.CStr(), error.line, error.message.CStr()); });
    std::unique_ptr<GVObject> tree = factory.Load(plain[1].c_str(), false);
    if (!tree)
    {
        std::fprintf(stderr, "vo_dump: nothing built from %s%s\n", base.c_str(), plain[1].c_str());
        return 1;
    }
    if (!state.empty() && !GVObject::SetState(tree.get(), state.c_str(), -1))
    {
        std::fprintf(stderr, "vo_dump: no object has the state %s\n", state.c_str());
    }
    Print(*tree, 0);
    return 0;
}
