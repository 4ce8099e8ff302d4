/*
 * Implements a Mersenne Twister generator with real and range helpers, GUID creation from system
 * randomness, and a machine identifier built from network or machine-id data. TRandom keeps 624
 * state words and an index into them. Seeding fills the state and sets the index to the end, so
 * the first Next regenerates the whole block before tempering one word. ComputeComputerId takes
 * its 8 bytes from a mutex-guarded override, else an interface address, else the machine-id file,
 * else a fresh GUID.
 */
#include "core/random.h"

#include "core/log.h"
#include "core/str_format.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/random.h>
#include <vector>

namespace KV50
{

namespace
{

constexpr int kN = TRandom::kStateSize;
// Each twist mixes in the word kM places ahead; the regeneration loops split where k + kM passes
// the end and must wrap.
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7fffffffu;

const uint32_t kDefaultSeed[4] = {0xd4c4cf4bu, 0x3e2019a7u, 0xe6489797u, 0x5746fcb5u};

// A function-local static is built on first use; it guards gHasOverride and gOverride together.
std::mutex& OverrideMutex()
{
    static std::mutex m;
    return m;
}

bool gHasOverride = false;
uint8_t gOverride[8];

// Returns true once the file opens, even when it is empty and line is left empty; an empty line
// fails ParseHardwareAddress because no byte is read.
bool ReadFirstLine(const std::string& path, std::string& line)
{
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, line);
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "aa:bb:cc:dd:ee:ff" into at most 8 bytes; false for text that is not an address.
bool ParseHardwareAddress(const std::string& text, uint8_t bytes[8])
{
    // Zeroed first, so a 6-byte address leaves bytes 6 and 7 at 0.
    std::memset(bytes, 0, 8);
    int count = 0;
    size_t i = 0;
    // Each step needs exactly two digits, then a colon unless the text ends: "aa:bb" gives two
    // bytes, while "a:bb" or "aa-bb" fail. Groups past the eighth are still checked but not
    // stored.
    while (i < text.size())
    {
        int hi = HexDigit(text[i]);
        int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) return false;
        if (count < 8) bytes[count] = uint8_t(hi << 4 | lo);
        ++count;
        i += 2;
        if (i < text.size())
        {
            if (text[i] != ':') return false;
            ++i;
        }
    }
    return count > 0;
}

bool IsLoopback(const std::string& folder, const std::string& name)
{
    // Any one test is enough: the name, bit 0x8 of flags (base 0, so a "0x" prefix parses), or
    // type 772; a missing flags file falls through to the type check.
    if (name == "lo") return true;
    std::string flags;
    if (ReadFirstLine(folder + "/" + name + "/flags", flags))
    {
        // IFF_LOOPBACK
        if (std::strtoul(flags.c_str(), nullptr, 0) & 0x8) return true;
    }
    std::string type;
    // ARPHRD_LOOPBACK
    return ReadFirstLine(folder + "/" + name + "/type", type) &&
           std::strtoul(type.c_str(), nullptr, 10) == 772;
}

// getrandom may return fewer bytes than asked, so it loops, and it retries on EINTR; any other
// error or a zero result stops it and the fallback fills the rest.
void FillRandom(uint8_t* out, size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        ssize_t got = getrandom(out + done, n - done, 0);
        if (got > 0)
        {
            done += size_t(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    if (done == n) return;
    // No kernel source: still different on every call, though not of the same quality.
    static std::mutex fallbackMutex;
    // The fallback engine is shared by every thread, so its state is advanced only under the lock;
    // it is seeded once, on the first fallback, from random_device mixed with the steady clock.
    std::lock_guard<std::mutex> lock(fallbackMutex);
    static std::mt19937_64 fallback(std::random_device{}() ^
                                    uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (; done < n; ++done)
        out[done] = uint8_t(fallback() >> 24);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TRandom
// ---------------------------------------------------------------------------------------------

TRandom::TRandom()
{
    SeedArray(kDefaultSeed, 4);
}

void TRandom::Seed(uint32_t seed)
{
    mState[0] = seed;
    // Linear recurrence modulo 2^32, so each word depends on the one before it and its index.
    for (int i = 1; i < kN; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + uint32_t(i);
    // Forces the next Next call to regenerate before reading.
    mIndex = kN;
}

void TRandom::SeedArray(const uint32_t* words, int count)
{
    static const uint32_t kZero = 0;
    // A null key or a non-positive count becomes one zero word, so the mixing loop below always
    // has a word to index.
    if (words == nullptr || count <= 0)
    {
        LogLine(
            str::Format("TRandom::SeedArray given no words (count %d); seeding with one zero word", count));
        words = &kZero;
        count = 1;
    }
    Seed(19650218u);
    int i = 1;
    int j = 0;
    // Runs max(624, count) steps, so every key word and every state word is used at least once;
    // with 4 words each word is used 156 times. j cycles through the key, and i wraps from 623 to
    // 1 after copying the last word into slot 0.
    for (int k = std::max(kN, count); k > 0; --k)
    {
        mState[i] =
            (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1664525u)) + words[j] + uint32_t(j);
        ++i;
        ++j;
        if (i >= kN)
        {
            mState[0] = mState[kN - 1];
            i = 1;
        }
        if (j >= count) j = 0;
    }
    // A second pass of 623 steps without key words continues from where i stopped.
    for (int k = kN - 1; k > 0; --k)
    {
        mState[i] = (mState[i] ^ ((mState[i - 1] ^ (mState[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
        ++i;
        if (i >= kN)
        {
            mState[0] = mState[kN - 1];
            i = 1;
        }
    }
    // The top bit of slot 0 is set, so the state is never all zero, whatever the key.
    mState[0] = 0x80000000u;
    mIndex = kN;
}

void TRandom::Regenerate()
{
    // Joins the top bit of one word with the low 31 bits of the next, shifts right by one, XORs
    // kMatrixA when the dropped bit was 1, then XORs the far word.
    auto twist = [](uint32_t upper, uint32_t lower, uint32_t far)
    {
        uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
        return far ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    };
    int k = 0;
    // For k below 227 the far word is k + 397. From 227 to 622 it wraps to k - 227, which is
    // already regenerated. The last word pairs with the new word 0.
    for (; k < kN - kM; ++k)
        mState[k] = twist(mState[k], mState[k + 1], mState[k + kM]);
    for (; k < kN - 1; ++k)
        mState[k] = twist(mState[k], mState[k + 1], mState[k + kM - kN]);
    mState[kN - 1] = twist(mState[kN - 1], mState[0], mState[kM - 1]);
    mIndex = 0;
}

uint32_t TRandom::Next()
{
    // A negative index also regenerates, so any out-of-range index is recovered here.
    if (mIndex >= kN || mIndex < 0) Regenerate();
    uint32_t y = mState[mIndex++];
    // Tempering is a fixed invertible transform, so distinct state words give distinct outputs.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

double MTRandomReal53(TRandom& random)
{
    // Keeping 27 and 26 bits gives an integer of at most 2^53 - 1, which a double holds exactly,
    // so the result never rounds up to 1; each call uses two outputs, a first.
    uint32_t a = random.Next() >> 5;
    uint32_t b = random.Next() >> 6;
    return (double(a) * 67108864.0 + double(b)) * (1.0 / 9007199254740992.0);
}

float RandomFloat(TRandom& random)
{
    return static_cast<float>(double(random.Next()) * 2.3283063671497593e-10);
}

int32_t RandomRange(TRandom& random, int32_t low, int32_t high)
{
    // The span is computed in double, so high - low + 1 cannot overflow. Example: low 1, high 6
    // gives span 6. A real of 0.999 gives trunc(5.994) = 5 and the result 6, and a real of 0 gives
    // 1.
    const double span = double(high) - double(low) + 1.0;
    return static_cast<int32_t>(double(low) + std::trunc(MTRandomReal53(random) * span));
}

// ---------------------------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------------------------

void NewGuidBytes(uint8_t bytes[16])
{
    FillRandom(bytes, 16);
    // Laid out like a system GUID in memory: version 4 in the high nibble of the third field,
    // variant bits 10 at the top of the fourth.
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
}

void NewGuid(uint32_t words[4])
{
    uint8_t bytes[16];
    NewGuidBytes(bytes);
    // Each word takes four consecutive bytes, least significant first, whatever the host byte
    // order.
    for (int w = 0; w < 4; ++w)
    {
        const uint8_t* p = bytes + 4 * w;
        words[w] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

str NewGuidString()
{
    uint32_t words[4];
    NewGuid(words);
    str text;
    // words[0] comes first, so the first eight digits show bytes 3, 2, 1 and 0 in that order.
    AssignFormatString4(text, "%08x%08x%08x%08x", int(words[0]), int(words[1]), int(words[2]), int(words[3]));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Computer id
// ---------------------------------------------------------------------------------------------

str ComputerIdFromBytes(const uint8_t bytes[8])
{
    uint8_t b[8];
    std::memcpy(b, bytes, 8);
    // After this only bytes 0 to 5 affect the result; the caller's array is not changed.
    b[6] = b[3];
    b[7] = b[4];
    char text[17];
    for (int i = 0; i < 8; ++i)
    {
        // Each byte is XORed with the next, and byte 7 with byte 0. Example: x = 0xA3 at i = 0
        // gives 0x40 + 3 = 'C' and 0x42 + 5 = 'G'.
        uint8_t x = b[(i + 1) % 8] ^ b[i];
        text[2 * i] = char(0x40 + (x & 0x1F));
        text[2 * i + 1] = char(0x42 + i + (x >> 5));
    }
    text[16] = '\0';
    return str(text);
}

bool ReadMachineAddress(const std::string& netFolder, const std::string& machineIdFile, uint8_t bytes[8])
{
    std::vector<std::string> names;
    // A missing folder leaves names empty, and the machine-id file is tried next.
    if (DIR* dir = opendir(netFolder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    // Sorting makes the choice independent of the directory's listing order: eth0 is tried before
    // wlan0.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        if (IsLoopback(netFolder, name)) continue;
        std::string text;
        uint8_t address[8];
        if (!ReadFirstLine(netFolder + "/" + name + "/address", text) || !ParseHardwareAddress(text, address))
            continue;
        if (std::all_of(address, address + 8, [](uint8_t v) { return v == 0; })) continue;
        std::memcpy(bytes, address, 8);
        return true;
    }

    std::string id;
    // Only the first 16 characters are decoded, two hex digits per byte; one bad digit rejects the
    // file.
    if (ReadFirstLine(machineIdFile, id) && id.size() >= 16)
    {
        uint8_t decoded[8];
        bool ok = true;
        for (int i = 0; i < 8 && ok; ++i)
        {
            int hi = HexDigit(id[2 * i]);
            int lo = HexDigit(id[2 * i + 1]);
            ok = hi >= 0 && lo >= 0;
            decoded[i] = uint8_t((hi << 4) | (lo & 0xF));
        }
        if (ok)
        {
            std::memcpy(bytes, decoded, 8);
            return true;
        }
    }
    return false;
}

void SetComputerIdOverride(const uint8_t bytes[8])
{
    // The bytes and the flag change under one lock, so a reader never sees the flag set with
    // half-copied bytes.
    std::lock_guard<std::mutex> lock(OverrideMutex());
    std::memcpy(gOverride, bytes, 8);
    gHasOverride = true;
}

void ClearComputerIdOverride()
{
    std::lock_guard<std::mutex> lock(OverrideMutex());
    // The stored bytes stay in place; only the flag decides whether they are used.
    gHasOverride = false;
}

str ComputeComputerId()
{
    uint8_t bytes[8] = {};
    bool found = false;
    {
        // The bytes are copied out under the lock, so the file reads below run without holding it.
        std::lock_guard<std::mutex> lock(OverrideMutex());
        if (gHasOverride)
        {
            std::memcpy(bytes, gOverride, 8);
            found = true;
        }
    }
    if (!found) found = ReadMachineAddress("/sys/class/net", "/etc/machine-id", bytes);
    if (!found)
    {
        // The first 8 of 16 fresh random bytes, so the id differs on each call that gets here.
        uint8_t guid[16];
        NewGuidBytes(guid);
        std::memcpy(bytes, guid, 8);
    }
    return ComputerIdFromBytes(bytes);
}

} // namespace KV50
