#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace KV50
{

// ---------------------------------------------------------------------------------------------
// UTF-8 helpers shared by the string and by everything that walks text by code points.
// ---------------------------------------------------------------------------------------------

// Bytes a sequence announces by its lead byte: below 0xC0 one, below 0xE0 two, below 0xF0 three,
// otherwise four (0xF8..0xFF count as four-byte leads too).
inline int Utf8SequenceLength(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Bytes Utf8Encode writes for a code point (1 up to 0x7F, 2 up to 0x7FF, 3 up to 0xFFFF, 4 above).
int Utf8EncodedLength(uint32_t codePoint);

// Writes the encoding of a code point to out (room for 4 bytes, no terminator) and answers the
// number of bytes written. U+FEFF, U+FFFE, U+FFFF and values above 0x10FFFF are refused: 0 bytes.
int Utf8Encode(uint32_t codePoint, char* out);

// Decodes the sequence at text. A malformed sequence (a stray continuation byte, or a follower
// without its top bit) decodes to 0, as does an empty text.
uint32_t Utf8DecodeChar(const char* text);

// Number of code points in a zero-terminated text, by lead bytes only; stops at the zero byte even
// inside a sequence. A null text has 0.
int Utf8CountChars(const char* text);

// ---------------------------------------------------------------------------------------------
// Search options. A type of its own so that an index can never be passed where flags belong.
// ---------------------------------------------------------------------------------------------

class TStringFindFlags
{
public:
    constexpr TStringFindFlags() = default;
    constexpr explicit TStringFindFlags(uint32_t bits) : bits_(bits) {}

    constexpr uint32_t Bits() const { return bits_; }
    constexpr bool Has(TStringFindFlags f) const { return (bits_ & f.bits_) == f.bits_ && f.bits_ != 0; }

    constexpr TStringFindFlags operator|(TStringFindFlags o) const
    {
        return TStringFindFlags(bits_ | o.bits_);
    }
    constexpr TStringFindFlags operator&(TStringFindFlags o) const
    {
        return TStringFindFlags(bits_ & o.bits_);
    }
    constexpr TStringFindFlags operator~() const { return TStringFindFlags(~bits_); }
    TStringFindFlags& operator|=(TStringFindFlags o)
    {
        bits_ |= o.bits_;
        return *this;
    }
    constexpr bool operator==(const TStringFindFlags&) const = default;

private:
    uint32_t bits_ = 0;
};

inline constexpr TStringFindFlags kFindDefault{0u};
// Characters below 128 compare lower-cased (A..Z only); all others exactly.
inline constexpr TStringFindFlags kFindNoCase{1u};
// Replace: every occurrence, not just the first.
inline constexpr TStringFindFlags kFindReplaceAll{2u};
inline constexpr TStringFindFlags kFindBackward{4u};
// The answer is the index after the match.
inline constexpr TStringFindFlags kFindAfterMatch{8u};
// Only the start position is tested.
inline constexpr TStringFindFlags kFindAnchored{16u};

// Start position meaning "from the natural end": index 0 forwards, the last character backwards.
inline constexpr int kDefaultStart = -100000000;

// ---------------------------------------------------------------------------------------------
// Shared representation. Copies of a str share one of these until one of them changes.
// ---------------------------------------------------------------------------------------------

struct StrRep
{
    char* text;                      // UTF-8 bytes plus a zero byte; lives right after this header
    std::atomic<int32_t> references; // str objects sharing this representation
    std::atomic<int32_t> charCount;  // code points, or -1 while still to be counted
    std::atomic<int32_t> byteLength; // bytes before the zero byte, or -1 while still to be measured
    int32_t capacity;                // buffer size in bytes
    std::atomic<uint64_t> cache;     // known (character index << 32 | byte offset) pair
    int32_t owner;                   // thread tag of the creating thread
    std::atomic<int8_t> walkable;    // text is clean UTF-8 (1), not (0), unknown (-1)
};

// ---------------------------------------------------------------------------------------------
// The engine string: reference-counted, copy-on-write UTF-8. Indexes and counts are in code
// points; a negative index counts from the end unless an operation says otherwise.
// ---------------------------------------------------------------------------------------------

class str
{
public:
    static constexpr int kDefaultStart = KV50::kDefaultStart;

    str() = default;
    str(const char* text);
    str(const str& other) : rep_(other.rep_)
    {
        if (rep_) rep_->references.fetch_add(1, std::memory_order_relaxed);
    }
    str(str&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
    ~str()
    {
        // A sole holder needs no atomic decrement: nobody else can copy from it meanwhile.
        if (rep_ && (rep_->references.load(std::memory_order_acquire) == 1 ||
                     rep_->references.fetch_sub(1, std::memory_order_acq_rel) == 1))
            FreeRep(rep_);
    }

    str& operator=(const str& other);
    str& operator=(str&& other) noexcept;

    static str FromCodePoint(uint32_t codePoint);
    static str FromChars(const char* bytes, int byteCount);

    void AssignChars(const char* text);
    void AssignBytes(const char* bytes, int byteCount);

    // printf-style formatting with the C formatter.
    static str Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
    static str FormatV(const char* pattern, va_list args);

    const char* CStr() const;
    int Length() const;
    int ByteLength() const;
    bool IsEmpty() const { return ByteLength() == 0; }
    bool IsAscii() const;

    // Concatenation and appending.
    friend str operator+(const str& a, const str& b);
    str& operator+=(const str& other);
    void AppendChars(const char* bytes, int byteCount);
    void AppendChar(uint32_t codePoint);
    str PlusChar(uint32_t codePoint) const;

    // Access and editing by character index.
    uint32_t CharAt(int index) const;
    void SetCharAt(int index, uint32_t codePoint);
    void Erase(int index, int count);
    void Insert(int index, const str& text);
    str Mid(int index, int count = -1) const;
    void ToLower();

    // Searching: a character index or -1.
    int FindChar(uint32_t codePoint, TStringFindFlags flags = kFindDefault, int start = kDefaultStart) const;
    int Find(const str& text, TStringFindFlags flags = kFindDefault, int start = kDefaultStart) const;
    int FindOneOf(const str& set, int start = kDefaultStart) const;
    void Replace(const str& from, const str& to, TStringFindFlags flags = kFindDefault,
                 int start = kDefaultStart);

    int ResolveStart(int start, TStringFindFlags flags) const;
    int NormalizeIndex(int index) const;

    // Three-way comparison, reduced to -1, 0 or 1.
    int8_t Compare(const str& other, bool caseInsensitive = false) const;
    // Flag 1 (kFindNoCase) compares case-insensitively; other flags are ignored.
    int8_t Compare(const str& other, TStringFindFlags flags) const;

    friend bool operator==(const str& a, const str& b);
    friend bool operator<(const str& a, const str& b) { return a.Compare(b) < 0; }
    friend bool operator>(const str& a, const str& b) { return a.Compare(b) > 0; }
    friend bool operator<=(const str& a, const str& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const str& a, const str& b) { return a.Compare(b) >= 0; }

    // Numbers read from the given character on (C atoi / strtoul / atof rules); 0 when out of range.
    int ToInt(int index = 0) const;
    uint32_t ToUInt(int index = 0, int base = 10) const;
    float ToFloat(int index = 0) const;

    // Replaces the representation by one of exactly the given capacity (at least 16 bytes).
    void Reserve(int capacity);
    // Byte offset of a character index, through the position cache.
    int ByteOffset(int index) const;

private:
    static str Adopt(StrRep* rep)
    {
        str s;
        s.rep_ = rep;
        return s;
    }

    static void FreeRep(StrRep* rep);
    void MakePrivate();
    bool IsWalkable() const;

    // Const members never change which representation a string holds, so any number of threads may
    // read one string at once. They write only the lazily filled fields and, where the owner rule
    // lets them, the position cache: each an atomic that only ever names the same text.
    StrRep* rep_ = nullptr;
};

// Three-way comparison of two texts: the collation hook when present, else the C library's
// case-insensitive compare or an unsigned byte compare; always -1, 0 or 1.
int8_t CompareText(const char* a, const char* b, bool caseInsensitive);

inline bool StrDiffers(const str& a, const str& b)
{
    return a.Compare(b) != 0;
}

} // namespace KV50
