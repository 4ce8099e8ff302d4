// The level's two costs that the player waits for. Loading: a level of 10 screens with 30 objects each
// (300 objects with their actions, a goal per screen, a find-items set) built by GLevel::Load from its
// script and descriptions (the visual descriptions uncached before each load, so they are parsed as on
// the first visit), against running the same script in a Lua state and parsing the same description
// files with the XML loader alone. Goal: at most 2x. Saving: the level's saved game (the document of
// its elements printed and written atomically to "user:save.xml"), against TinyXML alone building a
// document of the same elements and writing it to a file. Goal: at most 1.5x. Two more lines show
// where the time goes: the save against TinyXML writing atomically as the save does (temporary file,
// flushed to the disk, renamed), and the level's document printed against TinyXML's copy printed. The
// sides alternate.

#include "core/file.h"
#include "core/file_table.h"
#include "core/settings.h"
#include "core/xml_document.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_session.h"
#include "game/flow/level.h"
#include "game/flow/logical_mediator.h"
#include "game/flow/save_slot.h"
#include "game/visual/qw_visual_factory.h"
#include "ui/lua/script.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace KV50;

namespace
{

constexpr int kScreens = 10;
constexpr int kObjectsPerScreen = 30;
constexpr const char* kScript = "scripts/levels/level_1.lua";

struct TLevelFiles
{
    TLevelFiles()
    {
        std::mt19937 random(5);
        std::string screens;
        std::string goals;
        for (int s = 0; s < kScreens; ++s)
        {
            const std::string screen = "screen" + std::to_string(s) + "_scr";
            std::string children;
            std::string items;
            for (int o = 0; o < kObjectsPerScreen; ++o)
            {
                const std::string name = "s" + std::to_string(s) + "_o" + std::to_string(o);
                children += "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(random() % 960) +
                            "\" delta_y=\"" + std::to_string(random() % 700) + "\" delta_z=\"" +
                            std::to_string(random() % 10) +
                            "\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"40\" dy2=\"40\"/>"
                            "<states><state name=\"normal\"/><state name=\"hover\"/></states></obj>";
                items += "    " + name +
                         " = { action_type = 1, mouse_enter_state = 'hover', accept_drag = 's" +
                         std::to_string(s) + "_o0', action = function() Log('" + name + "') end },\n";
            }
            const std::string path = "xml/level_1/" + screen + ".xml";
            files.push_back(path);
            assets.Write(path, "<obj name=\"" + screen +
                                   "\"><states><state name=\"normal\"/></states><childs>" + children +
                                   "</childs></obj>");
            screens += "  " + screen + " = { items = {\n" + items + "  } },\n";
            goals += "  { targets = { s" + std::to_string(s) +
                     "_o1 = { action_type = 1, action = function() Log('goal') end } } },\n";
        }
        assets.Write(kScript, "log = ''\nfunction Log(t) log = log .. t end\n"
                              "function OnStartGame() end\nfunction GetSoundScheme() return '' end\n"
                              "level_data = { visits = 3, name = 'bench' }\n"
                              "find_items = { gems = { 's0_o2', 's1_o2', 's2_o2' } }\n"
                              "screens = {\n" +
                                  screens + "}\ngoals = {\n" + goals + "}\n");
        SetAssetScanRoot(folder.Path().c_str());
        user = folder.Path("user");
        std::filesystem::create_directories(user);
        SetFileFolders(user.c_str(), user.c_str(), user.c_str());
        MountAssetRoots();
        SetSetting("nojit", "1");
        RegisterGameClasses();
        GQWVFactory::Instance().SetBasePath("xml/");
    }

    // The assets folder of the scratch tree, filled through the same writer.
    struct TWriter
    {
        explicit TWriter(KV50::Test::TTempFolder& folder_) : folder(folder_) {}
        void Write(const std::string& relative, const std::string& bytes)
        {
            const std::filesystem::path path = folder.Path("assets/" + relative);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
        KV50::Test::TTempFolder& folder;
    };

    KV50::Test::TTempFolder folder;
    TWriter assets{folder};
    std::string user;
    std::vector<std::string> files;
};

TLevelFiles& Files()
{
    static TLevelFiles files;
    return files;
}

void BM_LevelLoad(benchmark::State& state)
{
    TLevelFiles& files = Files();
    for (auto _ : state)
    {
        state.PauseTiming();
        GQWVFactory::Instance().UncacheAll();
        state.ResumeTiming();
        auto level = std::make_unique<GLevel>();
        level->Load(1, kScript);
        benchmark::DoNotOptimize(level->GetObjects().size());
        level.reset();
    }
    (void)files;
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond)->Repetitions(8)->ReportAggregatesOnly(false);

void BM_BareLuaAndXmlLoad(benchmark::State& state)
{
    TLevelFiles& files = Files();
    for (auto _ : state)
    {
        auto script = std::make_unique<TScript>();
        script->RunScript(kScript);
        for (const std::string& path : files.files)
        {
            TXmlDocument document;
            document.LoadFile(str(path.c_str()));
            benchmark::DoNotOptimize(document.RootElement());
        }
        script.reset();
    }
}
BENCHMARK(BM_BareLuaAndXmlLoad)->Unit(benchmark::kMillisecond)->Repetitions(8)->ReportAggregatesOnly(false);

// A loaded level played to its first tick, and the text of its save.
struct TSaveWorld
{
    TSaveWorld()
    {
        Files();
        level.Load(1, kScript);
        level.OnTimer();
        level.OnTimer();
        text = level.SaveToText().CStr();
        reference.Parse(text.c_str());
        target = Files().user + "/tinyxml_save.xml";
    }
    GGameSession session;
    GLevel level;
    std::string text;
    TiXmlDocument reference;
    std::string target;
};

TSaveWorld& SaveWorld()
{
    static TSaveWorld world;
    return world;
}

// TinyXML's side of a save: the elements built anew (a deep copy of the reference) and printed.
void PrintCopy(const TiXmlDocument& reference, TiXmlPrinter& printer)
{
    TiXmlDocument document;
    document.InsertEndChild(*reference.RootElement());
    document.Accept(&printer);
}

void BM_LevelSave(benchmark::State& state)
{
    TSaveWorld& world = SaveWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.level.Save(world.session.GetSaveSlot(), world.session));
    state.SetBytesProcessed(state.iterations() * int64_t(world.text.size()));
}
BENCHMARK(BM_LevelSave)->Unit(benchmark::kMicrosecond)->Repetitions(8)->ReportAggregatesOnly(false);

void BM_TinyXmlWrite(benchmark::State& state)
{
    TSaveWorld& world = SaveWorld();
    for (auto _ : state)
    {
        // The same elements built anew (a deep copy), printed and written.
        TiXmlPrinter printer;
        PrintCopy(world.reference, printer);
        std::FILE* file = std::fopen(world.target.c_str(), "wb");
        if (file)
        {
            std::fwrite(printer.CStr(), 1, printer.Size(), file);
            std::fclose(file);
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(world.text.size()));
}
BENCHMARK(BM_TinyXmlWrite)->Unit(benchmark::kMicrosecond)->Repetitions(8)->ReportAggregatesOnly(false);

// The same written as the game writes its save: to a temporary file, flushed to the disk and renamed.
void BM_TinyXmlWriteDurable(benchmark::State& state)
{
    TSaveWorld& world = SaveWorld();
    const std::string temporary = world.target + ".tmp";
    for (auto _ : state)
    {
        TiXmlPrinter printer;
        PrintCopy(world.reference, printer);
        if (std::FILE* file = std::fopen(temporary.c_str(), "wb"))
        {
            std::fwrite(printer.CStr(), 1, printer.Size(), file);
            std::fflush(file);
            fsync(fileno(file));
            std::fclose(file);
            std::rename(temporary.c_str(), world.target.c_str());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(world.text.size()));
}
BENCHMARK(BM_TinyXmlWriteDurable)->Unit(benchmark::kMicrosecond)->Repetitions(8)->ReportAggregatesOnly(false);

// The document alone: the level's elements printed to text, against TinyXML copying and printing them.
void BM_LevelSaveText(benchmark::State& state)
{
    TSaveWorld& world = SaveWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(world.level.SaveToText());
}
BENCHMARK(BM_LevelSaveText)->Unit(benchmark::kMicrosecond)->Repetitions(8)->ReportAggregatesOnly(false);

void BM_TinyXmlPrint(benchmark::State& state)
{
    TSaveWorld& world = SaveWorld();
    for (auto _ : state)
    {
        TiXmlPrinter printer;
        PrintCopy(world.reference, printer);
        benchmark::DoNotOptimize(printer.Size());
    }
}
BENCHMARK(BM_TinyXmlPrint)->Unit(benchmark::kMicrosecond)->Repetitions(8)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Level of 10 screens and 300 objects, GLevel::Load / Lua and XML loaders",
                     "BM_LevelLoad", "BM_BareLuaAndXmlLoad", 2.0);
    bench::PrintGoal(reporter, "Saved game, GLevel::Save / TinyXML document written", "BM_LevelSave",
                     "BM_TinyXmlWrite", 1.5);
    bench::PrintRatios(
        reporter, "Where the save's time goes",
        {{"GLevel::Save / TinyXML written atomically", "BM_LevelSave", "BM_TinyXmlWriteDurable"},
         {"the level's document printed / TinyXML's", "BM_LevelSaveText", "BM_TinyXmlPrint"}});
    return 0;
}
