#pragma once

#include "core/str.h"

#include <cstdint>
#include <vector>

namespace KV50
{

// Key text used when the caller's key is not plain ASCII, and the three characters that end every
// effective key in the normal mode. Stored databases and cheat codes depend on both, so they never
// change; the settings "encryptionplaceholder" and "encryptionfiller" may replace them.
inline constexpr const char* kCipherPlaceholderKey = "KELVANEQUILL";
inline constexpr const char* kCipherFiller = "Qw7";

// Standard base64 (A-Z, a-z, 0-9, "+", "/", "=" padding, no line breaks).
// Encoding: 4 characters per started group of 3 bytes, no terminator.
int Base64EncodedLength(int byteCount);
str Base64Encode(const void* bytes, int byteCount);
// Writes Base64EncodedLength(byteCount) characters to out; nothing more.
void Base64EncodeTo(const void* bytes, int byteCount, char* out);

// Decoding: an input whose length is not a multiple of 4 is padded with "="; every group of four
// yields 3 bytes, 2 when it ends in one "=", 1 when it ends in two or more. Characters outside the
// alphabet (and "=") stand for zero bits; a zero byte ends the input.
std::vector<uint8_t> Base64Decode(const char* text, int length);
std::vector<uint8_t> Base64Decode(const str& text);
// Three bytes for every started group of four characters: the room the key schedule takes.
int Base64GroupCapacity(int length);

// The Blowfish block cipher: 16 rounds, halves read most significant byte first.
class TBlowfish
{
public:
    TBlowfish();

    // Standard key schedule from the initial pi tables. Any key length is accepted; bytes past
    // the 72nd have no effect, and an empty key leaves the pi tables unkeyed apart from the chain.
    void SetKey(const uint8_t* key, int length);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;
    // In place on 8 bytes.
    void EncryptBlock(uint8_t* block) const;
    void DecryptBlock(uint8_t* block) const;

private:
    uint32_t Round(uint32_t x) const;

    uint32_t mP[18];
    uint32_t mS[4][256];
};

// Enciphers and deciphers byte buffers with a key given as base64 text. Blocks are independent
// (ECB) and padded with 1 to 8 bytes of the pad count. One thread at a time per object.
class TCipher
{
public:
    // Builds the tables from the key text. Unless the setting "encryption" is "morethan12", the key
    // is first brought to 12 ASCII characters ending in the filler.
    explicit TCipher(const str& key);
    ~TCipher();

    TCipher(const TCipher&) = delete;
    TCipher& operator=(const TCipher&) = delete;

    // Size protocol of both: 0 on success (the output written, GetLastSize tells how much);
    // otherwise the capacity needed, also when destination is null. A negative length, or a null
    // source with a positive length, is logged and treated as empty input; -1 means the output
    // would not fit in an int.
    // Encrypt: text false gives the padded ciphertext; text true its base64 text plus a zero byte.
    int Encrypt(const void* source, int length, void* destination, int capacity, bool text);
    // Decrypt: text true first decodes base64. The pad count is the last byte read as signed; a
    // count below 0 or above the length leaves nothing.
    int Decrypt(const void* source, int length, void* destination, int capacity, bool text);

    int GetLastSize() const { return mLastSize; }

    // Exactly the bytes Encrypt/Decrypt would write (the text form of Encrypt ends in its zero byte).
    std::vector<uint8_t> EncryptBytes(const void* source, int length, bool text);
    std::vector<uint8_t> DecryptBytes(const void* source, int length, bool text);

    // Text form of the ciphertext of the text and its terminating zero; empty on failure.
    str EncryptString(const str& text);
    // Inverse of EncryptString: the deciphered bytes up to the first zero byte (all when none).
    str DecryptString(const str& text);

    // The key text that was given to base64 decoding (for tests and the settings check).
    const str& GetEffectiveKey() const { return mEffectiveKey; }

    // The key text the normal mode makes of a caller's key.
    static str MakeEffectiveKey(const str& key);

private:
    TBlowfish mBlowfish;
    str mEffectiveKey;
    int mLastSize = 0;
};

} // namespace KV50
