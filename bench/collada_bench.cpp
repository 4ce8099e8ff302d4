// The Collada import of a 50,000-triangle document (a lit, textured grid of 125 x 200 quads with
// its own index per input, as exporters write it) against TinyXML parsing the same text alone.
// Goal: within 3x.

#include "core/log.h"
#include "core/xml_document.h"
#include "model3d/collada/dae_context.h"
#include "model3d/mesh.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace KV50
{
namespace
{

// 125 x 200 quads of two triangles each give 50,000 triangles over 126 x 201 = 25,326 vertices.
constexpr int kColumns = 125;
constexpr int kRows = 200;

const std::string& GridDocument()
{
    // Built once on first use and shared by both benchmarks, so generating it is outside every
    // timed loop and both sides parse the same bytes.
    static const std::string text = []
    {
        constexpr int kVertices = (kColumns + 1) * (kRows + 1);
        std::string positions, normals, uvs, indices;
        char number[64];
        for (int y = 0; y <= kRows; ++y)
        {
            for (int x = 0; x <= kColumns; ++x)
            {
                // Positions sit on a grid of 0.1 with a small height from (x*y)%7: x=3, y=4 gives
                // 12%7=5, so "0.3 0.4 0.05".
                std::snprintf(number, sizeof(number), "%g %g %g ", x * 0.1, y * 0.1, ((x * y) % 7) * 0.01);
                positions += number;
                // Every normal is the same unit vector, since 0.36 + 0.64 = 1.
                std::snprintf(number, sizeof(number), "%g %g %g ", 0.0, 0.6, 0.8);
                normals += number;
                // Texture coordinates span 0 to 1 across the grid: the last column, x=125, gives
                // u=1.
                std::snprintf(number, sizeof(number), "%g %g ", double(x) / kColumns, double(y) / kRows);
                uvs += number;
            }
        }
        for (int y = 0; y < kRows; ++y)
        {
            for (int x = 0; x < kColumns; ++x)
            {
                // a is the quad's first corner in row-major order, a+1 the next along the row,
                // a+kColumns+1 the one a row on and a+kColumns+2 the diagonal; x=0, y=1 gives
                // a=126 and corners 126, 127, 252, 252, 127, 253.
                const int a = y * (kColumns + 1) + x;
                for (int corner : {a, a + 1, a + kColumns + 1, a + kColumns + 1, a + 1, a + kColumns + 2})
                {
                    // The same index is written three times, once for each input offset (vertex,
                    // normal, texcoord), so the import has to resolve a separate index per input.
                    std::snprintf(number, sizeof(number), "%d %d %d ", corner, corner, corner);
                    indices += number;
                }
            }
        }
        const std::string n = std::to_string(kVertices);
        auto source = [&](const char* id, const std::string& values, int stride, const char* params)
        {
            // The float_array count is every value (vertices times stride), while the accessor
            // count is the vertices: positions hold 25,326 * 3 = 75,978 values.
            return std::string("<source id=\"") + id + "\"><float_array id=\"" + id + "-array\" count=\"" +
                   std::to_string(kVertices * stride) + "\">" + values +
                   "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" + n +
                   "\" stride=\"" + std::to_string(stride) + "\">" + params +
                   "</accessor></technique_common></source>\n";
        };
        const char* xyz =
            R"(<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>)";
        return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA version=\"1.4.1\">\n") +
               "<asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n" +
               "<library_geometries><geometry id=\"Grid\"><mesh>\n" + source("pos", positions, 3, xyz) +
               source("nrm", normals, 3, xyz) +
               source("uv", uvs, 2, R"(<param name="S" type="float"/><param name="T" type="float"/>)") +
               "<vertices id=\"verts\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices>\n" +
               "<triangles count=\"" + std::to_string(2 * kColumns * kRows) + "\" material=\"grid\">" +
               "<input semantic=\"VERTEX\" source=\"#verts\" offset=\"0\"/>" +
               "<input semantic=\"NORMAL\" source=\"#nrm\" offset=\"1\"/>" +
               "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"2\" set=\"0\"/>\n<p>" + indices +
               "</p></triangles>\n</mesh></geometry></library_geometries>\n</COLLADA>\n";
    }();
    return text;
}

void BM_ImportDae(benchmark::State& state)
{
    const std::string& text = GridDocument();
    for (auto _ : state)
    {
        TXmlDocument document;
        ParseXmlText(document, text, "grid.dae");
        // Parsing and import are timed together, which is the side of the ratio set against
        // TinyXML parsing alone.
        TDaeContext context("grid", document.RootElement(), str());
        // A wrong import fails the run rather than timing something else: it must give one mesh
        // with 3 indices per triangle, 150,000 in all.
        if (!context.Succeeded() || context.GetMeshes().Size() != 1 ||
            context.GetMeshes().Front()->GetIndexCount() != 3u * 2 * kColumns * kRows)
            state.SkipWithError("the import failed");
        benchmark::DoNotOptimize(context.GetMeshes().Front());
    }
    // Both benchmarks count the same document size, so their throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ImportDae)->Unit(benchmark::kMillisecond);

void BM_TinyXmlParse(benchmark::State& state)
{
    const std::string& text = GridDocument();
    for (auto _ : state)
    {
        TiXmlDocument document;
        // TinyXML parses the same text with no import, the other side of the ratio.
        document.Parse(text.c_str());
        benchmark::DoNotOptimize(document.RootElement());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TinyXmlParse)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace KV50

int main(int argc, char** argv)
{
    KV50::SetLogPath(nullptr);
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    // The ratio printed here uses median wall time; the processor-time ratio follows on its own
    // line, only when both benchmarks ran.
    KV50::bench::PrintRatios(
        reporter, "Median time against TinyXML alone (goal: under 3x):",
        {{"Collada import / TinyXML parse, 50,000 triangles", "BM_ImportDae", "BM_TinyXmlParse"}});
    const double ours = reporter.MedianCpu("BM_ImportDae"), theirs = reporter.MedianCpu("BM_TinyXmlParse");
    if (ours > 0 && theirs > 0) std::printf("  %-48s %8.3fx\n", "processor time", ours / theirs);
    return 0;
}
