#pragma once

#include "core/str.h"

#include <cstdint>
#include <string>

namespace KV50
{

// The Mersenne Twister MT19937 with the reference single-value and array seeding. No lock: each
// generator belongs to one thread.
class TRandom
{
public:
    static constexpr int kStateSize = 624;

    // Array seeding with the engine's fixed default key, so default-built generators agree.
    TRandom();

    void Seed(uint32_t seed);
    void SeedArray(const uint32_t* words, int count);
    uint32_t Next();

private:
    void Regenerate();

    uint32_t mState[kStateSize];
    int32_t mIndex = kStateSize + 1;
};

// A real in [0, 1) with 53 random bits from two outputs: ((a >> 5) * 2^26 + (b >> 6)) / 2^53.
double MTRandomReal53(TRandom& random);
// The next output times 2.3283063671497593e-10 (1 / (2^32 + 128)), rounded to a float: in [0, 1), since
// even the largest output rounds below 1.
float RandomFloat(TRandom& random);
// low + MTRandomReal53 x (high - low + 1), truncated toward zero: both bounds can occur.
int32_t RandomRange(TRandom& random, int32_t low, int32_t high);

// A new GUID: 16 random bytes from the system (version 4 and variant bits set), returned as four
// little-endian 32-bit words.
void NewGuid(uint32_t words[4]);
void NewGuidBytes(uint8_t bytes[16]);

// A new GUID as 32 lower-case hexadecimal digits ("%08x%08x%08x%08x" of its four words).
str NewGuidString();

// The 16-character machine identifier ("computerid"): pairs of a character from "@" to "_" and a
// letter from "B" to "P", made from 8 address bytes. The bytes are the override when one is set;
// else the hardware address of the first non-loopback network interface (by name) with a non-zero
// address; else the first 8 bytes of the machine id; else a new GUID (changes every run).
str ComputeComputerId();

// Fixes the 8 bytes ComputeComputerId uses (tests, and machines that only have loopback).
void SetComputerIdOverride(const uint8_t bytes[8]);
void ClearComputerIdOverride();

// The identifier made from 8 address bytes (bytes 6 and 7 are replaced by bytes 3 and 4 first).
str ComputerIdFromBytes(const uint8_t bytes[8]);

// Reads the 8 address bytes from a network-interface folder laid out like /sys/class/net and a
// machine-id file; false when neither gives any. Split out so tests can use fixture trees.
bool ReadMachineAddress(const std::string& netFolder, const std::string& machineIdFile, uint8_t bytes[8]);

} // namespace KV50
