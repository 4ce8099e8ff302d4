/*
 * Measures the cipher layer at three levels: the raw Blowfish block function over a buffer,
 * TCipher's padded encryption and decryption in binary and text form, and the cost of building a
 * TCipher from a key. The bytes reported are those of the plain input, so the rates of the runs
 * compare directly.
 */
#include "core/cipher.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace KV50;

namespace
{

std::vector<uint8_t> Input(size_t n)
{
    // Fills n bytes with a fixed pattern, so every run enciphers the same input; the value wraps
    // through uint8_t.
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = uint8_t(i * 131 + 7);
    return data;
}

// Raw block function: the throughput every other figure is bounded by.
void BM_BlowfishBlocks(benchmark::State& state)
{
    std::vector<uint8_t> data = Input(size_t(state.range(0)));
    const uint8_t key[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    TBlowfish bf;
    bf.SetKey(key, sizeof key);
    for (auto _ : state)
    {
        // Only whole 8-byte blocks are enciphered; both sizes used are multiples of 8. Each pass
        // enciphers the previous pass's output in place.
        for (size_t i = 0; i + 8 <= data.size(); i += 8)
            bf.EncryptBlock(data.data() + i);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BlowfishBlocks)->Arg(4096)->Arg(1 << 20);

// TCipher::Encrypt with padding, binary and text form, into a buffer of the right size.
void BM_CipherEncrypt(benchmark::State& state)
{
    bool text = state.range(1) != 0;
    std::vector<uint8_t> data = Input(size_t(state.range(0)));
    TCipher cipher(str("benchmarkkey"));
    // A first call with a null buffer and zero size gives the size needed with padding, so the
    // timed loop writes into a buffer of exactly that size.
    int needed = cipher.Encrypt(data.data(), int(data.size()), nullptr, 0, text);
    std::vector<uint8_t> out(static_cast<size_t>(needed));
    for (auto _ : state)
    {
        int result = cipher.Encrypt(data.data(), int(data.size()), out.data(), needed, text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CipherEncrypt)->Args({64, 0})->Args({65536, 0})->Args({65536, 1});

void BM_CipherDecrypt(benchmark::State& state)
{
    bool text = state.range(1) != 0;
    std::vector<uint8_t> data = Input(size_t(state.range(0)));
    TCipher cipher(str("benchmarkkey"));
    // The sealed input is made once, outside the loop, so only decryption is timed; out is sized
    // to the plain data.
    std::vector<uint8_t> sealed = cipher.EncryptBytes(data.data(), int(data.size()), text);
    std::vector<uint8_t> out(data.size());
    for (auto _ : state)
    {
        int result = cipher.Decrypt(sealed.data(), int(sealed.size()), out.data(), int(out.size()), text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CipherDecrypt)->Args({65536, 0})->Args({65536, 1});

// The key schedule (521 block encipherments) runs once per TCipher.
void BM_CipherConstruct(benchmark::State& state)
{
    for (auto _ : state)
    {
        TCipher cipher(str("benchmarkkey"));
        // Reading a result from the cipher keeps its construction from being optimised away.
        benchmark::DoNotOptimize(cipher.GetLastSize());
    }
}
BENCHMARK(BM_CipherConstruct);

} // namespace
