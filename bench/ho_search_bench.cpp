// Two costs of the hidden-object search window. One click's hit test (GHOSearchWindow::FindObjectAt:
// the menu button, the closers, then the deepest visible candidate, as every press and move asks it)
// over a location of 150 hidden objects at ten depths, against a bare loop over the same rectangles
// and depths in the window's candidate order with the same rule (the deepest wins, ties keep the
// earlier). Goal: at most 2x. The script's call-out that follows a hit is not part of it. And one save
// of the progress (the stream built and stored with the started mark in one preferences commit)
// against a bare SQLite write and commit of a blob of the same length. Goal: at most 1.3x.

#include "core/file_table.h"
#include "core/settings.h"
#include "game/flow/game_classes.h"
#include "game/flow/game_options.h"
#include "game/visual/qw_visual_factory.h"
#include "game/visual/visual_object.h"
#include "game/world/hidden_object/ho_location_table.h"
#include "game/world/hidden_object/ho_progress.h"
#include "game/world/hidden_object/ho_search_window.h"
#include "ui/lua/lua_wrapper.h"
#include "ui/lua/script.h"
#include "ui/lua/window_style.h"

#include "bare_hit_test.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace KV50;
using KV50::bench::TRect4;

namespace
{

// The location holds this many hidden objects; the constructor exits if the search window ends up
// with any other number of candidates, so both hit-test sides always cover the same set.
constexpr int kObjects = 150;
constexpr int kClicks = 1000;

// The bare side of the save comparison is one SQLite file with a users table keyed by (ord, key),
// and a single prepared INSERT OR REPLACE that is reused on every write.
class TBareTable
{
public:
    explicit TBareTable(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr);
        sqlite3_exec(
            mDb, "CREATE TABLE IF NOT EXISTS users(ord INTEGER, key TEXT, value BLOB, PRIMARY KEY(ord, key))",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(mDb, "INSERT OR REPLACE INTO users(ord, key, value) VALUES(0, ?1, ?2)", -1,
                           &mInsert, nullptr);
    }
    ~TBareTable()
    {
        sqlite3_finalize(mInsert);
        sqlite3_close(mDb);
    }
    void Write(const std::vector<uint8_t>& value)
    {
        // Each write is its own immediate transaction. The statement is reset before binding so it
        // can run again after the previous step.
        sqlite3_exec(mDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_reset(mInsert);
        // The key is fixed, so every write replaces the same row and the table never grows beyond
        // one row. SQLITE_STATIC is enough because the bound data outlives the step inside this
        // call.
        sqlite3_bind_text(mInsert, 1, "ho_mainlocation_save", -1, SQLITE_STATIC);
        sqlite3_bind_blob(mInsert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_step(mInsert);
        sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mInsert = nullptr;
};

// The location written once, its window built from a style as the window manager builds it.
struct TLocation
{
    // The generator is seeded with 17, so every run gets the same layout. Object i is named "h<i>"
    // and gets a rectangle 20 to 99 px on a side at x below 960 and y below 700, with a depth of 0
    // to 9. It is written in matching form to the scene XML, the Lua list and rects[i].
    TLocation()
    {
        std::mt19937 random(17);
        std::string children;
        std::string groups;
        for (int i = 0; i < kObjects; ++i)
        {
            const std::string name = "h" + std::to_string(i);
            const int x = int(random() % 960);
            const int y = int(random() % 700);
            const int w = 20 + int(random() % 80);
            const int h = 20 + int(random() % 80);
            const int z = int(random() % 10);
            children += "<obj name=\"" + name + "\" delta_x=\"" + std::to_string(x) + "\" delta_y=\"" +
                        std::to_string(y) + "\" delta_z=\"" + std::to_string(z) +
                        "\"><hit_test class=\"GHTRect\" dx1=\"0\" dy1=\"0\" dx2=\"" + std::to_string(w) +
                        "\" dy2=\"" + std::to_string(h) +
                        "\"/><states><state name=\"normal\"/><state name=\"can_not_search\"/>"
                        "<state name=\"can_search\"/></states></obj>";
            // The object_ keys count from 1, and each lists one object name.
            groups += "object_" + std::to_string(i + 1) + " = { \"" + name + "\" },\n";
            rects.push_back(TRect4{float(x), float(y), float(x + w), float(y + h), float(z)});
        }
        std::string slots;
        // Twelve text slots, matching count_need_hidden = 12 in the style below.
        for (int slot = 0; slot < 12; ++slot)
            slots += "<obj name=\"ho_text" + std::to_string(slot) + "\"/>";
        assets.Write("xml/bench/scene.xml", "<obj name=\"scene\"><childs>" + children + "</childs></obj>");
        // The menu button covers 950..1010 by 700..730, inside the click area, so some clicks can
        // land on it before any candidate is checked.
        assets.Write("xml/bench/panel.xml",
                     "<obj name=\"panel\"><childs>" + slots +
                         "<obj name=\"menu_btn\" delta_x=\"950\" delta_y=\"700\"><hit_test "
                         "class=\"GHTRect\" dx2=\"60\" dy2=\"30\"/></obj></childs></obj>");
        assets.Write("scripts/bench_location.lua",
                     "ho_list1 = {\n" + groups +
                         "}\nfunction OnInit() end function OnMouseDown() return true end");
        assets.Mount();
        // The user folder must exist before it is set as the file folder and before GGameOptions
        // creates the user there.
        std::filesystem::create_directories(user.Path("user"));
        SetFileFolders(user.Path("user").c_str(), "", "");
        SetSetting("nojit", "1");
        SetSetting("encryptionkey", "BenchKey1234");
        RegisterGameClasses();
        GQWVFactory::Instance().SetBasePath("xml/");
        GGameOptions::Create(&styles).CreateNewUser("bench");
        GHOLocationTable::Reset();
        // The source given to SetHoRand returns 0, 1, 2, ... in turn, so the draws made with it
        // repeat identically from run to run.
        SetHoRand([n = 0]() mutable { return n++; });
        styles.DoLuaString("style = { xml = 'bench/scene.xml', xml_panel = 'bench/panel.xml', "
                           "logic_script = 'scripts/bench_location.lua', count_need_hidden = 12 }");
        std::unique_ptr<TLuaTable> table(styles.GetTable("style"));
        TWindowStyle style(table.get());
        window = std::make_unique<GHOSearchWindow>();
        window->PostChildrenInit(style);
        if (window->GetCandidates().size() != size_t(kObjects))
        {
            std::fprintf(stderr, "ho_search_bench: the location did not load\n");
            std::exit(1);
        }
        for (GVObject* candidate : window->GetCandidates())
            ordered.push_back(rects[size_t(std::stoi(candidate->GetName().CStr() + 1))]);
        // The clicks come from the same generator after the layout and span the full 1024 x 768
        // screen, wider than the area where objects are placed, so some clicks miss everything.
        for (int i = 0; i < kClicks; ++i)
            clicks.push_back(TPoint{int(random() % 1024), int(random() % 768)});
    }

    bench::TScratchAssets assets;
    KV50::Test::TTempFolder user;
    TScript styles;
    std::vector<TRect4> rects;
    std::unique_ptr<GHOSearchWindow> window;
    std::vector<TRect4> ordered;
    std::vector<TPoint> clicks;
};

TLocation& Location()
{
    // Built once, on the first benchmark that asks for it, and shared by all four benchmarks,
    // including its window, files and user folder.
    static TLocation location;
    return location;
}

void BM_SearchWindowHitTest(benchmark::State& state)
{
    TLocation& location = Location();
    int64_t hits = 0;
    for (auto _ : state)
        for (const TPoint& click : location.clicks)
            hits += location.window->FindObjectAt(click) != nullptr;
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_SearchWindowHitTest)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_BareHitTest(benchmark::State& state)
{
    TLocation& location = Location();
    int64_t hits = 0;
    for (auto _ : state)
        hits += bench::BareHits(location.ordered, location.clicks);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_BareHitTest)->Repetitions(9)->ReportAggregatesOnly(false);

void BM_ProgressSave(benchmark::State& state)
{
    TLocation& location = Location();
    // Every save rewrites the same stored progress, so the iterations stay alike.
    for (auto _ : state)
        location.window->SaveProgress();
}
BENCHMARK(BM_ProgressSave)->Repetitions(9)->ReportAggregatesOnly(false)->Unit(benchmark::kMicrosecond);

void BM_BareBlobSave(benchmark::State& state)
{
    TLocation& location = Location();
    // Kept in its own database file under the same temporary user folder and opened only once, so
    // the open is not timed.
    static TBareTable bare(location.user.Path("user/bare.db"));
    // The blob is the window's own progress stream, made once outside the timed loop. Its length
    // therefore matches what SaveProgress stores, and only the write and commit are timed.
    const std::vector<uint8_t> blob = location.window->CollectProgress().Write();
    for (auto _ : state)
        bare.Write(blob);
}
BENCHMARK(BM_BareBlobSave)->Repetitions(9)->ReportAggregatesOnly(false)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::TMedianReporter reporter;
    // A failed run ends with 1. Otherwise each goal compares the median of the first benchmark
    // against the second with the given limit.
    if (!bench::RunInterleavedBenchmarks(argc, argv, reporter)) return 1;
    bench::PrintGoal(reporter, "Click over 150 candidates, search window / bare loop",
                     "BM_SearchWindowHitTest", "BM_BareHitTest", 2.0);
    bench::PrintGoal(reporter, "Progress save, stream and preferences commit / bare SQLite blob write",
                     "BM_ProgressSave", "BM_BareBlobSave", 1.3);
    return 0;
}
