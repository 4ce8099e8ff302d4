// The engine string against std::string on the same work. Strings are passed by value all
// through the engine, so a copy must be one reference-count step (faster than std::string's
// allocation and byte copy for long texts), and walking a text by character index must cost one
// character step per index, not a walk from the start.

#include "core/str.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

using namespace KV50;

namespace
{

// 1 KiB of mostly ASCII text with some two- and three-byte characters, as names and labels are.
std::string MakeText(size_t bytes)
{
    static const char* const pieces[] = {"textures/ui/", "caf\xC3\xA9", " 100 \xE2\x82\xAC ",
                                         "button_ok",    "_hover.png;", "na\xC3\xAFve "};
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i)
        text += pieces[i % 6];
    text.resize(bytes);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    while (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
        text.pop_back();
    return text;
}

const std::string& Text1K()
{
    static const std::string text = MakeText(1024);
    return text;
}

// 10,000 characters: every fourth one outside ASCII.
const std::string& Text10KChars()
{
    static const std::string text = []
    {
        std::string t;
        for (int i = 0; i < 10000; ++i)
            t += (i % 4 == 3) ? (i % 8 == 3 ? "\xC3\xA9" : "\xE2\x82\xAC")
                              : std::string(1, char('a' + i % 26));
        return t;
    }();
    return text;
}

// ---- copy ----------------------------------------------------------------------------------

void BM_StrCopy(benchmark::State& state)
{
    const str source(MakeText(static_cast<size_t>(state.range(0))).c_str());
    for (auto _ : state)
    {
        str copy(source);
        benchmark::DoNotOptimize(copy.CStr());
    }
}
BENCHMARK(BM_StrCopy)->Arg(1024)->Arg(16384);

void BM_StdStringCopy(benchmark::State& state)
{
    const std::string source = MakeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringCopy)->Arg(1024)->Arg(16384);

// ---- compare (two separate texts equal up to the last byte) ---------------------------------

void BM_StrCompare1K(benchmark::State& state)
{
    std::string other = Text1K();
    other.back() = '~';
    const str a(Text1K().c_str());
    const str b(other.c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Compare(b));
}
BENCHMARK(BM_StrCompare1K);

void BM_StdStringCompare1K(benchmark::State& state)
{
    const std::string a = Text1K();
    std::string b = Text1K();
    b.back() = '~';
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compare(b));
}
BENCHMARK(BM_StdStringCompare1K);

// ---- find (the sought text sits at the end) -------------------------------------------------

void BM_StrFind1K(benchmark::State& state)
{
    const std::string text = Text1K() + "needle";
    const str haystack(text.c_str());
    const str needle("needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.Find(needle));
}
BENCHMARK(BM_StrFind1K);

void BM_StdStringFind1K(benchmark::State& state)
{
    const std::string haystack = Text1K() + "needle";
    const std::string needle = "needle";
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.find(needle));
}
BENCHMARK(BM_StdStringFind1K);

// ---- sequential character indexing over 10,000 characters ----------------------------------

void BM_StrCharAtSequential10K(benchmark::State& state)
{
    const str text(Text10KChars().c_str());
    const int length = text.Length();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum += text.CharAt(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_StrCharAtSequential10K);

void BM_StrCharAtBackward10K(benchmark::State& state)
{
    const str text(Text10KChars().c_str());
    const int length = text.Length();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = length - 1; i >= 0; --i)
            sum += text.CharAt(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_StrCharAtBackward10K);

// The lower bound: one pass decoding std::string bytes with an iterator, no indexes at all.
void BM_StdStringDecodeWalk10K(benchmark::State& state)
{
    const std::string& text = Text10KChars();
    int length = 0;
    for (auto _ : state)
    {
        uint32_t sum = 0;
        length = 0;
        for (const char* p = text.c_str(); *p; ++length)
        {
            sum += Utf8DecodeChar(p);
            p += Utf8SequenceLength(static_cast<unsigned char>(*p));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_StdStringDecodeWalk10K);

// Indexing std::string by character without a position cache: each index walks from the start.
void BM_StdStringIndexFromStart10K(benchmark::State& state)
{
    const std::string& text = Text10KChars();
    const int length = Utf8CountChars(text.c_str());
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (int i = 0; i < length; ++i)
        {
            const char* p = text.c_str();
            for (int k = 0; k < i; ++k)
                p += Utf8SequenceLength(static_cast<unsigned char>(*p));
            sum += Utf8DecodeChar(p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_StdStringIndexFromStart10K);

} // namespace

int main(int argc, char** argv)
{
    KV50::bench::TMedianReporter reporter;
    if (!KV50::bench::RunBenchmarks(&argc, argv, reporter)) return 1;
    KV50::bench::PrintRatios(reporter, "str time / std::string time (below 1 = str faster):",
                             {
                                 {"copy 1 KiB", "BM_StrCopy/1024", "BM_StdStringCopy/1024"},
                                 {"copy 16 KiB", "BM_StrCopy/16384", "BM_StdStringCopy/16384"},
                                 {"compare 1 KiB", "BM_StrCompare1K", "BM_StdStringCompare1K"},
                                 {"find in 1 KiB", "BM_StrFind1K", "BM_StdStringFind1K"},
                                 {"CharAt forward 10k chars vs decoding walk", "BM_StrCharAtSequential10K",
                                  "BM_StdStringDecodeWalk10K"},
                                 {"CharAt backward 10k chars vs decoding walk", "BM_StrCharAtBackward10K",
                                  "BM_StdStringDecodeWalk10K"},
                                 {"CharAt forward 10k chars vs uncached indexing",
                                  "BM_StrCharAtSequential10K", "BM_StdStringIndexFromStart10K"},
                             });
    return 0;
}
