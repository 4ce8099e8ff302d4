// Parse time of the XML loader's worst shapes at and past its limits: bytes per second should stay
// the same as the texts grow (linear time), and texts past the limits are refused at measuring speed.
#include "core/xml_document.h"
#include "core/xml_shape.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace KV50;

namespace
{

// n empty elements under one root.
std::string Flat(size_t n)
{
    std::string text = "<r>";
    for (size_t i = 0; i < n; ++i)
        text += "<a/>";
    return text + "</r>";
}

// Elements of kXmlMaxAttributesPerElement attributes each, n attributes in all.
std::string Attributes(size_t n)
{
    std::string text = "<r>";
    for (size_t i = 0; i < n; i += kXmlMaxAttributesPerElement)
    {
        text += "<a";
        for (size_t j = 0; j < kXmlMaxAttributesPerElement; ++j)
            text += " n" + std::to_string(j) + "=''";
        text += "/>";
    }
    return text + "</r>";
}

// Chains nested kXmlMaxDepth - 1 deep under one root, n elements in all (30,000 stay within the
// limit on the depths added up).
std::string Nested(size_t n)
{
    std::string chain;
    for (size_t i = 1; i < kXmlMaxDepth; ++i)
        chain += "<a>";
    for (size_t i = 1; i < kXmlMaxDepth; ++i)
        chain += "</a>";
    std::string text = "<r>";
    for (size_t i = 0; i < n; i += kXmlMaxDepth - 1)
        text += chain;
    return text + "</r>";
}

template <std::string (*Make)(size_t)> void BM_XmlParse(benchmark::State& state)
{
    const std::string text = Make(size_t(state.range(0)));
    for (auto _ : state)
    {
        TiXmlDocument document;
        benchmark::DoNotOptimize(ParseXmlText(document, text, "bench"));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_TEMPLATE(BM_XmlParse, Flat)->Arg(10000)->Arg(100000)->Arg(900000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_XmlParse, Attributes)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(900000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_XmlParse, Nested)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);
// Past the node limit: measured and refused without building anything.
BENCHMARK_TEMPLATE(BM_XmlParse, Flat)->Arg(16000000)->Unit(benchmark::kMillisecond);

} // namespace
