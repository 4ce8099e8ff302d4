/*
 * Implements str, a reference-counted UTF-8 text kept in one malloc block: a StrRep header
 * followed by the bytes and a terminator. Character count, byte length and well-formedness
 * ("walkable") are filled in lazily, with -1 meaning unknown, and a packed (character index, byte
 * offset) pair lets TWalk turn character indexes into byte offsets without always walking from the
 * start. Every editing method first calls MakePrivate or Reserve so that a shared representation
 * is copied before any write. It then updates the cached fields or resets them to -1, and calls
 * ForgetCacheAfter. Searches compare raw bytes when ScanWalkable has shown the text well-formed,
 * and otherwise decode one character at a time.
 */
#include "core/str.h"

#include "core/collation.h"
#include "core/thread_tag.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace KV50
{

namespace
{

// Floor for most allocations: the null constructor, FromChars, FromCodePoint, Mid, concatenation
// and Reserve all ask for at least this many bytes. str(const char*) does not, and takes exactly
// the text plus terminator.
constexpr int32_t kMinCapacity = 16;
// Keeps every size and offset inside the signed 32-bit fields of the representation.
constexpr int64_t kMaxCapacity = INT32_MAX - 64;

// Each lazily filled field holds either -1 or a value derived from the same bytes, so these loads
// and stores need no ordering among themselves.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Index in the high 32 bits, offset in the low 32: PackCache(3, 7) is 0x0000000300000007. Casting
// through uint32_t keeps a negative offset from sign-extending into the index half.
uint64_t PackCache(int32_t index, int32_t offset)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(index)) << 32) | static_cast<uint32_t>(offset);
}

int32_t CacheIndex(uint64_t packed)
{
    return static_cast<int32_t>(packed >> 32);
}

int32_t CacheOffset(uint64_t packed)
{
    return static_cast<int32_t>(packed & 0xFFFFFFFFu);
}

// Header and text share one block, and text points just past the header. Capacity must lie in
// 1..kMaxCapacity, otherwise bad_alloc is thrown. The new representation starts with one
// reference, unknown counts and walkability, the pair (0, 0) and the calling thread as owner.
// Because it is placement-constructed in malloc memory, it must be destroyed and freed by hand,
// never deleted.
StrRep* AllocRep(int64_t capacity)
{
    if (capacity > kMaxCapacity || capacity < 1) throw std::bad_alloc();
    void* memory = std::malloc(sizeof(StrRep) + static_cast<size_t>(capacity));
    if (!memory) throw std::bad_alloc();
    StrRep* rep = new (memory) StrRep();
    rep->text = reinterpret_cast<char*>(rep + 1);
    rep->text[0] = 0;
    rep->references.store(1, kRelaxed);
    rep->charCount.store(-1, kRelaxed);
    rep->byteLength.store(-1, kRelaxed);
    rep->capacity = static_cast<int32_t>(capacity);
    rep->cache.store(PackCache(0, 0), kRelaxed);
    rep->owner = CurrentThreadTag();
    rep->walkable.store(-1, kRelaxed);
    return rep;
}

// fetch_sub answers the previous count, so only the holder that takes it from 1 to 0 frees the
// block. acq_rel makes writes by earlier holders visible before destruction. A null
// representation, as left behind by a move, is ignored.
void ReleaseRep(StrRep* rep)
{
    if (rep && rep->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        rep->~StrRep();
        std::free(rep);
    }
}

bool IsShared(const StrRep* rep)
{
    return rep->references.load(std::memory_order_acquire) > 1;
}

// Bytes of the character at s as a forward walk takes them: the lead byte's length, cut short
// by the zero byte; 0 at the zero byte.
int StepBytes(const char* s)
{
    if (s[0] == 0) return 0;
    int n = Utf8SequenceLength(static_cast<unsigned char>(s[0]));
    int k = 1;
    // A sequence cut off by the terminator counts only the bytes present: "\xE2\x82" followed by
    // the zero byte steps 2 bytes, not 3.
    while (k < n && s[k] != 0)
        ++k;
    return k;
}

// Walks forward over up to `chars` characters; answers the offset reached and how many steps
// were taken (fewer when the zero byte came first).
int WalkForward(const char* text, int offset, int chars, int* taken)
{
    int steps = 0;
    // Stopping at the zero byte caps the result at the byte length: walking 5 characters over "ab"
    // answers offset 2 with 2 steps taken.
    while (steps < chars && text[offset] != 0)
    {
        offset += StepBytes(text + offset);
        ++steps;
    }
    if (taken) *taken = steps;
    return offset;
}

// True when every lead byte is followed by exactly the continuation bytes it announces, no
// continuation byte stands alone and no sequence is overlong (so none decodes to 0). Then walking
// backwards meets the same boundaries as walking forwards, every lead or ASCII byte starts a
// character, no character ends a search early and a code point has only one byte form, which
// lets searches work on bytes.
bool ScanWalkable(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p)
    {
        unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        // A byte in 0x80..0xBF here has no lead byte before it.
        if (c < 0xC0) return false;
        int n = Utf8SequenceLength(c);
        for (int k = 1; k < n; ++k)
        {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        // Smallest code point each sequence length may carry. For example, C0 80 decodes to 0,
        // which is below 0x80, so it is rejected as overlong.
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (Utf8DecodeChar(reinterpret_cast<const char*>(p)) < kSmallest[n]) return false;
        p += n;
    }
    return true;
}

// A null representation (the empty text) counts as walkable. Otherwise the scan runs once and its
// answer is stored in walkable, which const_cast allows on a const representation.
bool IsWalkableRep(const StrRep* rep)
{
    if (!rep) return true;
    int8_t state = rep->walkable.load(kRelaxed);
    if (state < 0)
    {
        state = ScanWalkable(rep->text) ? 1 : 0;
        const_cast<StrRep*>(rep)->walkable.store(state, kRelaxed);
    }
    return state == 1;
}

// The position cache belongs to the thread that made the representation; any thread may use it
// while only one string holds the representation. Elsewhere a reader walks from a position of its
// own and leaves the shared representation as it is.
bool MayUseCache(const StrRep* rep)
{
    return rep->owner == CurrentThreadTag() || !IsShared(rep);
}

// Character index to byte offset for one operation: starts from the cached pair where the owner
// rule allows and then keeps it up to date, else from (0, 0) on a pair of its own.
class TWalk
{
public:
    // mPair is initialised from mUsesCache, so this relies on mUsesCache being declared before
    // mPair. The pair is read once here, and later steps update the local copy.
    explicit TWalk(const StrRep* rep)
        : mRep(const_cast<StrRep*>(rep)), mUsesCache(MayUseCache(rep)),
          mPair(mUsesCache ? rep->cache.load(kRelaxed) : PackCache(0, 0))
    {
    }

    int Offset(int index)
    {
        if (index <= 0) return 0;
        const char* text = mRep->text;
        const int32_t knownIndex = CacheIndex(mPair);
        const int32_t knownOffset = CacheOffset(mPair);
        int offset;
        int reached;
        // Three routes. Walk forward from the known pair; walk backward when the target is past
        // half its index and the text is clean; otherwise walk forward from (0, 0). With the pair
        // at (10, 14), index 7 steps back three characters from offset 14, while index 4 walks
        // forward from 0.
        if (index >= knownIndex)
        {
            int taken = 0;
            offset = WalkForward(text, knownOffset, index - knownIndex, &taken);
            reached = knownIndex + taken;
        }
        else if (index > knownIndex / 2 && IsWalkableRep(mRep))
        {
            // Backward steps meet the forward boundaries only in well-formed text.
            offset = knownOffset;
            for (int i = knownIndex; i > index; --i)
            {
                --offset;
                // Each backward step skips continuation bytes until it reaches a lead or ASCII
                // byte; offset 0 always ends it.
                while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
                    --offset;
            }
            reached = index;
        }
        else
        {
            int taken = 0;
            offset = WalkForward(text, 0, index, &taken);
            reached = taken;
        }
        // The pair records where the walk actually got to, so when the text ended before the
        // wanted index it still names a real boundary.
        Keep(reached, offset);
        return offset;
    }

    // A pair found some other way (a search hit).
    void Keep(int index, int offset)
    {
        mPair = PackCache(index, offset);
        // A shared representation's cache is written only when MayUseCache allowed it at
        // construction.
        if (mUsesCache) mRep->cache.store(mPair, kRelaxed);
    }

private:
    StrRep* mRep;
    bool mUsesCache;
    uint64_t mPair;
};

// An edit at a byte offset moves or rewrites the bytes from there on: a cached pair beyond it no
// longer names a character boundary.
void ForgetCacheAfter(StrRep* rep, int offset)
{
    // Bytes before the edit are unchanged, so a pair at or before the offset stays valid.
    // Otherwise it falls back to (0, 0), which always is valid.
    if (CacheOffset(rep->cache.load(kRelaxed)) > offset) rep->cache.store(PackCache(0, 0), kRelaxed);
}

// Characters in [from, to) of clean text: every byte that is not a continuation byte starts one.
int CountCharsBetween(const char* text, int from, int to)
{
    int continuations = 0;
    int i = from;
    // Eight bytes at a time: a continuation byte has its top bit set and the next bit clear.
    for (; i + 8 <= to; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof(word));
        // Shifting left by one moves each byte's bit 6 under its bit 7, so the mask keeps bit 7
        // only in bytes of the form 10xxxxxx; shifting right by 7 leaves a 1 in the low bit of
        // each such byte. The memcpy avoids an unaligned read, and the count does not depend on
        // byte order.
        uint64_t flags = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
        // Multiplying by 0x0101010101010101 adds all eight per-byte flags into the top byte. The
        // sum is at most 8, so it never carries.
        continuations += static_cast<int>((flags * 0x0101010101010101ull) >> 56);
    }
    for (; i < to; ++i)
        continuations += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    return (to - from) - continuations;
}

// First occurrence of a byte pattern: memchr for the first byte, then a comparison.
const char* FindBytes(const char* text, size_t textBytes, const char* pattern, size_t patternBytes)
{
    // An empty pattern matches at the first position.
    if (patternBytes == 0) return text;
    const char* end = text + textBytes;
    const char first = pattern[0];
    while (static_cast<size_t>(end - text) >= patternBytes)
    {
        // memchr searches only positions where the whole pattern still fits, so memcmp never reads
        // past the end. With a 10-byte text and a 3-byte pattern, the first call covers 8
        // positions.
        const void* hit = std::memchr(text, first, static_cast<size_t>(end - text) - patternBytes + 1);
        if (!hit) return nullptr;
        text = static_cast<const char*>(hit);
        if (std::memcmp(text + 1, pattern + 1, patternBytes - 1) == 0) return text;
        ++text;
    }
    return nullptr;
}

uint32_t LowerAscii(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Folds any comparison result to -1, 0 or 1.
int8_t Sign(int value)
{
    return static_cast<int8_t>((value > 0) - (value < 0));
}

// Representation holding a copy of the given bytes, for a str that must stop sharing.
StrRep* CopyRep(const StrRep* source, int32_t bytes, int64_t capacity)
{
    // Capacity is raised to at least bytes + 1 for the terminator. The count and walkability carry
    // over because the bytes are the same. The position cache and owner start fresh, as AllocRep
    // sets them.
    StrRep* rep = AllocRep(std::max<int64_t>(capacity, bytes + 1));
    std::memcpy(rep->text, source->text, static_cast<size_t>(bytes));
    rep->text[bytes] = 0;
    rep->byteLength.store(bytes, kRelaxed);
    rep->charCount.store(source->charCount.load(kRelaxed), kRelaxed);
    rep->walkable.store(source->walkable.load(kRelaxed), kRelaxed);
    return rep;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------------

int Utf8EncodedLength(uint32_t codePoint)
{
    if (codePoint <= 0x7F) return 1;
    if (codePoint <= 0x7FF) return 2;
    if (codePoint <= 0xFFFF) return 3;
    return 4;
}

// Answers the number of bytes written, or 0 when the code point is refused or above 0x10FFFF.
// Callers treat 0 as nothing to add. For example, U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is
// C3 A9.
int Utf8Encode(uint32_t codePoint, char* out)
{
    auto put = [out](int i, uint32_t v) { out[i] = static_cast<char>(static_cast<unsigned char>(v)); };
    if (codePoint <= 0x7F)
    {
        put(0, codePoint);
        return 1;
    }
    if (codePoint <= 0x7FF)
    {
        put(0, 0xC0 | (codePoint >> 6));
        put(1, 0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint <= 0xFFFF)
    {
        // The byte-order mark and the two non-characters never enter engine text.
        if (codePoint == 0xFEFF || codePoint >= 0xFFFE) return 0;
        put(0, 0xE0 | (codePoint >> 12));
        put(1, 0x80 | ((codePoint >> 6) & 0x3F));
        put(2, 0x80 | (codePoint & 0x3F));
        return 3;
    }
    if (codePoint <= 0x10FFFF)
    {
        put(0, 0xF0 | (codePoint >> 18));
        put(1, 0x80 | ((codePoint >> 12) & 0x3F));
        put(2, 0x80 | ((codePoint >> 6) & 0x3F));
        put(3, 0x80 | (codePoint & 0x3F));
        return 4;
    }
    return 0;
}

uint32_t Utf8DecodeChar(const char* text)
{
    // Each step multiplies by 64 and adds the next byte whole, so the lead byte's marker bits and
    // each continuation's 0x80 remain in the sum, and kOffsets subtracts them. For C3 A9: 0xC3 *
    // 64 + 0xA9 = 0x3169, and 0x3169 - 0x3080 = 0xE9.
    static constexpr uint32_t kOffsets[5] = {0, 0, 0x3080, 0xE2080, 0x3C82080};
    if (!text || text[0] == 0) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int n = Utf8SequenceLength(p[0]);
    // A lone byte of 0x80 or above decodes to 0, as does a sequence broken by a byte without its
    // top bit. In malformed text, the character-by-character search loops therefore stop at such a
    // character as if it were the end.
    if (n == 1) return p[0] >= 0x80 ? 0 : p[0];
    uint32_t value = p[0];
    for (int k = 1; k < n; ++k)
    {
        if ((p[k] & 0x80) == 0) return 0;
        value = value * 64 + p[k];
    }
    return value - kOffsets[n];
}

int Utf8CountChars(const char* text)
{
    if (!text) return 0;
    int count = 0;
    while (*text)
    {
        // A sequence cut short by the terminator still counts as one character.
        text += StepBytes(text);
        ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Construction and lifetime
// ---------------------------------------------------------------------------------------------

str::str(const char* text)
{
    // A null pointer gives an empty text of minimum capacity whose counts are already known.
    if (!text)
    {
        rep_ = AllocRep(kMinCapacity);
        rep_->charCount.store(0, kRelaxed);
        rep_->byteLength.store(0, kRelaxed);
        rep_->walkable.store(1, kRelaxed);
        return;
    }
    size_t length = std::strlen(text);
    rep_ = AllocRep(static_cast<int64_t>(length) + 1);
    std::memcpy(rep_->text, text, length + 1);
    int32_t bytes = static_cast<int32_t>(length);
    rep_->byteLength.store(bytes, kRelaxed);
    // Longer texts leave the character count and walkability unknown until first asked. A single
    // non-zero byte is always one step, so its count is known even when the byte is not ASCII.
    if (bytes == 0)
    {
        rep_->charCount.store(0, kRelaxed);
        rep_->walkable.store(1, kRelaxed);
    }
    else if (bytes == 1)
    {
        rep_->charCount.store(1, kRelaxed);
    }
}

// Mirrors the destruction in ReleaseRep: placement-constructed, malloc-allocated.
void str::FreeRep(StrRep* rep)
{
    rep->~StrRep();
    std::free(rep);
}

str& str::operator=(const str& other)
{
    // Sharing the same representation already makes the assignment a no-op. The new reference is
    // added before the old one is dropped; relaxed order suffices because other already holds a
    // reference.
    if (this == &other || rep_ == other.rep_) return *this;
    StrRep* old = rep_;
    rep_ = other.rep_;
    if (rep_) rep_->references.fetch_add(1, kRelaxed);
    ReleaseRep(old);
    return *this;
}

str& str::operator=(str&& other) noexcept
{
    // The moved-from string is left with a null representation, which every method treats as the
    // empty text.
    if (this != &other)
    {
        ReleaseRep(rep_);
        rep_ = other.rep_;
        other.rep_ = nullptr;
    }
    return *this;
}

str str::FromCodePoint(uint32_t codePoint)
{
    char bytes[4];
    // Zero, and code points Utf8Encode refuses, give the empty text.
    int n = codePoint == 0 ? 0 : Utf8Encode(codePoint, bytes);
    if (n == 0) return str();
    StrRep* rep = AllocRep(kMinCapacity);
    std::memcpy(rep->text, bytes, static_cast<size_t>(n));
    rep->text[n] = 0;
    rep->charCount.store(1, kRelaxed);
    rep->byteLength.store(n, kRelaxed);
    rep->walkable.store(1, kRelaxed);
    return Adopt(rep);
}

// Byte length, count and walkability stay unknown, because the bytes may be malformed or contain a
// zero. In that case ByteLength later measures only up to the first zero byte.
str str::FromChars(const char* bytes, int byteCount)
{
    if (!bytes || byteCount < 0) byteCount = 0;
    StrRep* rep = AllocRep(std::max<int64_t>(kMinCapacity, static_cast<int64_t>(byteCount) + 1));
    if (byteCount > 0) std::memcpy(rep->text, bytes, static_cast<size_t>(byteCount));
    rep->text[byteCount] = 0;
    return Adopt(rep);
}

void str::AssignChars(const char* text)
{
    *this = str(text);
}

void str::AssignBytes(const char* bytes, int byteCount)
{
    *this = FromChars(bytes, byteCount);
}

const char* str::CStr() const
{
    // A null representation reads as a static empty literal.
    return rep_ ? rep_->text : "";
}

int str::Length() const
{
    if (!rep_) return 0;
    int32_t count = rep_->charCount.load(kRelaxed);
    if (count < 0)
    {
        count = Utf8CountChars(rep_->text);
        rep_->charCount.store(count, kRelaxed);
    }
    return count;
}

int str::ByteLength() const
{
    if (!rep_) return 0;
    int32_t bytes = rep_->byteLength.load(kRelaxed);
    if (bytes < 0)
    {
        bytes = static_cast<int32_t>(std::strlen(rep_->text));
        rep_->byteLength.store(bytes, kRelaxed);
    }
    return bytes;
}

bool str::IsAscii() const
{
    // Scans on each call; the answer is not cached.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(CStr()); *p; ++p)
    {
        if (*p >= 0x80) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sharing, growth and the position cache
// ---------------------------------------------------------------------------------------------

void str::MakePrivate()
{
    // The copy has room for exactly the current bytes and terminator, so an edit that grows the
    // text still needs Reserve afterwards.
    if (rep_ && IsShared(rep_))
    {
        int32_t bytes = ByteLength();
        StrRep* own = CopyRep(rep_, bytes, bytes + 1);
        ReleaseRep(rep_);
        rep_ = own;
    }
}

void str::Reserve(int capacity)
{
    // Always copies into a new representation, even when unshared, and this resets the position
    // cache. The capacity is floored at 16, and CopyRep raises it to bytes + 1, so a small request
    // shrinks the block to fit rather than failing. A null representation gets a fresh block whose
    // counts stay unknown.
    int64_t wanted = std::max<int64_t>(capacity, kMinCapacity);
    if (!rep_)
    {
        rep_ = AllocRep(wanted);
        return;
    }
    StrRep* grown = CopyRep(rep_, ByteLength(), wanted);
    ReleaseRep(rep_);
    rep_ = grown;
}

bool str::IsWalkable() const
{
    return IsWalkableRep(rep_);
}

int str::ByteOffset(int index) const
{
    if (!rep_ || index <= 0) return 0;
    // A new TWalk per call, so the owner rule is checked each time.
    return TWalk(rep_).Offset(index);
}

int str::NormalizeIndex(int index) const
{
    // Negative indexes count from the end: -1 on "abc" gives 2, and anything below -3 clamps to 0.
    if (index >= 0) return index;
    return std::max(0, index + Length());
}

int str::ResolveStart(int start, TStringFindFlags flags) const
{
    // kDefaultStart means the whole text in the search direction: the last character when
    // searching backward, the first otherwise. Other starts are clamped to Length.
    if (start == kDefaultStart) return flags.Has(kFindBackward) ? Length() - 1 : 0;
    return std::min(NormalizeIndex(start), Length());
}

// ---------------------------------------------------------------------------------------------
// Concatenation and appending
// ---------------------------------------------------------------------------------------------

str operator+(const str& a, const str& b)
{
    int32_t aBytes = a.ByteLength();
    int32_t bBytes = b.ByteLength();
    // One allocation sized for both texts. The second memcpy also copies b's terminator.
    StrRep* rep = AllocRep(std::max<int64_t>(kMinCapacity, static_cast<int64_t>(aBytes) + bBytes + 1));
    std::memcpy(rep->text, a.CStr(), static_cast<size_t>(aBytes));
    std::memcpy(rep->text + aBytes, b.CStr(), static_cast<size_t>(bBytes) + 1);
    rep->byteLength.store(aBytes + bBytes, kRelaxed);
    // A null side contributes 0 characters, and its walkability check answers true.
    int32_t aCount = a.rep_ ? a.rep_->charCount.load(kRelaxed) : 0;
    int32_t bCount = b.rep_ ? b.rep_->charCount.load(kRelaxed) : 0;
    // A sum is exact only when the left text ends on a whole character.
    if (aCount >= 0 && bCount >= 0 && a.IsWalkable() && b.IsWalkable())
    {
        rep->charCount.store(aCount + bCount, kRelaxed);
        rep->walkable.store(1, kRelaxed);
    }
    return str::Adopt(rep);
}

str& str::operator+=(const str& other)
{
    if (!other.rep_) return *this;
    // keep holds its own reference, so when other is this string its bytes survive Reserve
    // releasing rep_.
    str keep(other); // other may be this very string
    int32_t otherBytes = keep.ByteLength();
    if (otherBytes == 0) return *this;
    if (!rep_)
    {
        *this = keep;
        return *this;
    }
    int32_t bytes = ByteLength();
    int64_t needed = static_cast<int64_t>(bytes) + otherBytes + 1;
    int32_t count = rep_->charCount.load(kRelaxed);
    int32_t otherCount = keep.rep_->charCount.load(kRelaxed);
    bool walkable = IsWalkable();
    bool exact = count >= 0 && otherCount >= 0 && walkable && keep.IsWalkable();
    if (IsShared(rep_) || rep_->capacity < needed)
        Reserve(static_cast<int>(std::min<int64_t>(needed, kMaxCapacity + 1)));
    std::memcpy(rep_->text + bytes, keep.rep_->text, static_cast<size_t>(otherBytes) + 1);
    // A sequence cut short by the old end may take in the new bytes and move the end boundary.
    if (!walkable) ForgetCacheAfter(rep_, bytes - 1);
    rep_->byteLength.store(bytes + otherBytes, kRelaxed);
    // count and otherCount were read before the copy, so the stored sum reflects the two texts as
    // they were.
    rep_->charCount.store(exact ? count + otherCount : -1, kRelaxed);
    rep_->walkable.store(exact ? 1 : -1, kRelaxed);
    return *this;
}

void str::AppendChars(const char* bytes, int byteCount)
{
    *this += FromChars(bytes, byteCount);
}

void str::AppendChar(uint32_t codePoint)
{
    char encoded[4];
    int n = codePoint == 0 ? 0 : Utf8Encode(codePoint, encoded);
    if (n == 0) return;
    if (!rep_)
    {
        // Reserve's floor of 16 applies; the counts of the fresh empty block are set by hand
        // because AllocRep leaves them unknown.
        Reserve(5);
        rep_->charCount.store(0, kRelaxed);
        rep_->byteLength.store(0, kRelaxed);
        rep_->walkable.store(1, kRelaxed);
    }
    int32_t bytes = ByteLength();
    if (IsShared(rep_) || rep_->capacity < static_cast<int64_t>(bytes) + n + 1)
        Reserve(std::max(bytes + 5, rep_->capacity));
    int32_t count = rep_->charCount.load(kRelaxed);
    bool walkable = IsWalkable();
    std::memcpy(rep_->text + bytes, encoded, static_cast<size_t>(n));
    rep_->text[bytes + n] = 0;
    rep_->byteLength.store(bytes + n, kRelaxed);
    // A well-formed text stays well-formed; a broken tail may swallow the new bytes.
    rep_->charCount.store(count >= 0 && walkable ? count + 1 : -1, kRelaxed);
    if (!walkable) ForgetCacheAfter(rep_, bytes - 1);
}

str str::PlusChar(uint32_t codePoint) const
{
    str result(*this);
    result.AppendChar(codePoint);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Access and editing by character index
// ---------------------------------------------------------------------------------------------

uint32_t str::CharAt(int index) const
{
    if (!rep_) return 0;
    index = NormalizeIndex(index);
    if (index >= Length()) return 0;
    return Utf8DecodeChar(rep_->text + ByteOffset(index));
}

void str::SetCharAt(int index, uint32_t codePoint)
{
    index = NormalizeIndex(index);
    int length = Length();
    // Setting code point 0 truncates the text at that character, and the known count becomes
    // index.
    if (codePoint == 0)
    {
        if (index >= length) return;
        MakePrivate();
        int offset = ByteOffset(index);
        rep_->text[offset] = 0;
        ForgetCacheAfter(rep_, offset);
        rep_->byteLength.store(offset, kRelaxed);
        rep_->charCount.store(index, kRelaxed);
        if (rep_->walkable.load(kRelaxed) != 1) rep_->walkable.store(-1, kRelaxed);
        return;
    }
    char encoded[4];
    int newBytes = Utf8Encode(codePoint, encoded);
    // Unencodable code points and indexes past the end are ignored; an index equal to the length
    // appends.
    if (newBytes == 0 || index > length) return;
    if (index == length)
    {
        AppendChar(codePoint);
        return;
    }
    MakePrivate();
    int offset = ByteOffset(index);
    int oldBytes = StepBytes(rep_->text + offset);
    if (newBytes != oldBytes)
    {
        int32_t bytes = ByteLength();
        int64_t needed = static_cast<int64_t>(bytes) - oldBytes + newBytes + 1;
        // MakePrivate gave only bytes + 1 of room, so a wider character needs Reserve. Replacing
        // 'a' with 'é' at index 0 of "abc" needs 5 bytes and moves "bc" and the terminator from
        // offset 1 to 2.
        if (rep_->capacity < needed) Reserve(static_cast<int>(needed));
        char* text = rep_->text;
        std::memmove(text + offset + newBytes, text + offset + oldBytes,
                     static_cast<size_t>(bytes - offset - oldBytes) + 1);
        rep_->byteLength.store(bytes - oldBytes + newBytes, kRelaxed);
        ForgetCacheAfter(rep_, offset);
    }
    std::memcpy(rep_->text + offset, encoded, static_cast<size_t>(newBytes));
    // Whole characters were swapped, so the count stays exact; a broken text may have been mended.
    if (rep_->walkable.load(kRelaxed) != 1) rep_->walkable.store(-1, kRelaxed);
}

void str::Erase(int index, int count)
{
    // A negative count erases through the end; a negative index counts from the end once, and if
    // it is still negative nothing happens.
    if (!rep_ || ByteLength() == 0 || count == 0) return;
    int length = Length();
    if (index < 0)
    {
        index += length;
        if (index < 0) return;
    }
    if (index >= length) return;
    MakePrivate();
    int offset = ByteOffset(index);
    int32_t bytes = ByteLength();
    // Cleared before either branch because both rewrite everything from offset on.
    ForgetCacheAfter(rep_, offset);
    if (count < 0 || static_cast<int64_t>(index) + count >= length)
    {
        rep_->text[offset] = 0;
        rep_->byteLength.store(offset, kRelaxed);
        rep_->charCount.store(index, kRelaxed);
    }
    else
    {
        // The end is walked from the start offset, not from the string's start, so it costs only
        // count steps.
        int end = WalkForward(rep_->text, offset, count, nullptr);
        std::memmove(rep_->text + offset, rep_->text + end, static_cast<size_t>(bytes - end) + 1);
        rep_->byteLength.store(bytes - (end - offset), kRelaxed);
        rep_->charCount.store(length - count, kRelaxed);
    }
    if (rep_->walkable.load(kRelaxed) != 1) rep_->walkable.store(-1, kRelaxed);
}

void str::Insert(int index, const str& text)
{
    // keep holds its own reference, so inserting a string into itself survives the copy made by
    // Reserve.
    str keep(text); // text may be this very string
    int32_t insertBytes = keep.ByteLength();
    if (insertBytes == 0) return;
    if (!rep_)
    {
        *this += keep;
        return;
    }
    index = NormalizeIndex(index);
    int length = Length();
    // Index 0 and indexes at or past the end go through concatenation and +=, which keep the
    // counts themselves.
    if (index == 0)
    {
        *this = keep + *this;
        return;
    }
    if (index >= length)
    {
        *this += keep;
        return;
    }
    int32_t bytes = ByteLength();
    int64_t needed = static_cast<int64_t>(bytes) + insertBytes + 1;
    bool insertWalkable = keep.IsWalkable();
    // Only an already proven clean text stays marked clean; an unknown state is not scanned here.
    bool walkable = rep_->walkable.load(kRelaxed) == 1 && insertWalkable;
    if (IsShared(rep_) || rep_->capacity < needed)
        Reserve(static_cast<int>(std::min<int64_t>(needed, kMaxCapacity + 1)));
    // Computed after Reserve, because Reserve replaces the representation and its position cache.
    int offset = ByteOffset(index);
    char* t = rep_->text;
    std::memmove(t + offset + insertBytes, t + offset, static_cast<size_t>(bytes - offset) + 1);
    std::memcpy(t + offset, keep.rep_->text, static_cast<size_t>(insertBytes));
    ForgetCacheAfter(rep_, offset);
    rep_->byteLength.store(bytes + insertBytes, kRelaxed);
    // Inserted at a character boundary: exact unless the inserted text ends inside a sequence.
    rep_->charCount.store(insertWalkable ? length + keep.Length() : -1, kRelaxed);
    rep_->walkable.store(walkable ? 1 : -1, kRelaxed);
}

str str::Mid(int index, int count) const
{
    if (!rep_) return str();
    index = NormalizeIndex(index);
    int length = Length();
    // A count of -1 means through the end; any other negative count, or a start at or past the
    // end, gives the empty text.
    if (index >= length || count == 0 || count < -1) return str();
    if (count == -1 || static_cast<int64_t>(index) + count > length) count = length - index;
    int offset = ByteOffset(index);
    int end = WalkForward(rep_->text, offset, count, nullptr);
    int bytes = end - offset;
    StrRep* rep = AllocRep(std::max<int64_t>(kMinCapacity, static_cast<int64_t>(bytes) + 1));
    std::memcpy(rep->text, rep_->text + offset, static_cast<size_t>(bytes));
    rep->text[bytes] = 0;
    rep->charCount.store(count, kRelaxed);
    rep->byteLength.store(bytes, kRelaxed);
    // A slice of clean text cut at character boundaries is clean too; otherwise walkability is
    // left unknown.
    if (rep_->walkable.load(kRelaxed) == 1) rep->walkable.store(1, kRelaxed);
    return Adopt(rep);
}

void str::ToLower()
{
    if (!rep_) return;
    const char* first = rep_->text;
    // Looks for an ASCII capital first, so a text without one is never copied. Only A–Z change and
    // bytes of 0x80 or more stay as they are, so byte length, character count, walkability and the
    // position cache all remain valid.
    while (*first && !(*first >= 'A' && *first <= 'Z'))
        ++first;
    if (*first == 0) return;
    size_t from = static_cast<size_t>(first - rep_->text);
    MakePrivate();
    for (char* p = rep_->text + from; *p; ++p)
    {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + ('a' - 'A'));
    }
}

// ---------------------------------------------------------------------------------------------
// Searching
// ---------------------------------------------------------------------------------------------

int str::FindChar(uint32_t codePoint, TStringFindFlags flags, int start) const
{
    if (!rep_ || ByteLength() == 0) return -1;
    const int length = Length();
    const bool backward = flags.Has(kFindBackward);
    const bool noCase = flags.Has(kFindNoCase);
    const int after = flags.Has(kFindAfterMatch) ? 1 : 0;
    const bool anchored = flags.Has(kFindAnchored);
    int index = ResolveStart(start, flags);
    // A start at or past the end finds nothing forward; backward it starts from the last
    // character.
    if (index >= length)
    {
        if (!backward) return -1;
        index = length - 1;
    }
    // Case folding covers ASCII only; other code points must match exactly.
    if (noCase && codePoint < 128) codePoint = LowerAscii(codePoint);
    auto matches = [&](uint32_t c) { return (noCase && c < 128 ? LowerAscii(c) : c) == codePoint; };
    const char* text = rep_->text;
    TWalk walk(rep_);
    char encoded[4];
    const int encodedBytes = codePoint == 0 ? 0 : Utf8Encode(codePoint, encoded);
    // The byte search is skipped when folding ASCII case, because the folded byte form of the text
    // is not what is stored.
    if (!backward && !anchored && !(noCase && codePoint < 128) && encodedBytes > 0 && IsWalkable())
    {
        // Clean text: the encoding can only match at a character start.
        int offset = walk.Offset(index);
        const char* hit = FindBytes(text + offset, static_cast<size_t>(ByteLength() - offset), encoded,
                                    static_cast<size_t>(encodedBytes));
        if (!hit) return -1;
        int hitOffset = static_cast<int>(hit - text);
        // Counting non-continuation bytes between the start and the hit turns the hit offset into
        // a character index without a second walk.
        int hitIndex = index + CountCharsBetween(text, offset, hitOffset);
        walk.Keep(hitIndex, hitOffset);
        return hitIndex + after;
    }
    if (!backward)
    {
        int offset = walk.Offset(index);
        for (; index < length; ++index)
        {
            uint32_t c = Utf8DecodeChar(text + offset);
            if (c == 0) break;
            if (matches(c))
            {
                walk.Keep(index, offset);
                return index + after;
            }
            if (anchored) break;
            offset += StepBytes(text + offset);
        }
        return -1;
    }
    for (; index >= 0; --index)
    {
        // Each backward step asks the walker again; in clean text this steps back from the last
        // pair rather than from the start.
        uint32_t c = Utf8DecodeChar(text + walk.Offset(index));
        if (c == 0) break;
        if (matches(c)) return index + after;
        if (anchored) break;
    }
    return -1;
}

int str::Find(const str& text, TStringFindFlags flags, int start) const
{
    if (!rep_ || ByteLength() == 0) return -1;
    str sought(text); // text may be this very string
    const int length = Length();
    const bool backward = flags.Has(kFindBackward);
    const bool noCase = flags.Has(kFindNoCase);
    const bool anchored = flags.Has(kFindAnchored);
    int index = ResolveStart(start, flags);
    if (index >= length)
    {
        if (!backward) return -1;
        index = length - 1;
    }
    // sought shares the caller's representation, so ToLower's MakePrivate copies it and leaves the
    // caller's text unchanged. The pattern is lowered once; the haystack is folded per character
    // in matchAt.
    if (noCase) sought.ToLower();
    const int soughtChars = sought.Length();
    const int soughtBytes = sought.ByteLength();
    const char* pattern = sought.CStr();
    const char* haystack = rep_->text;
    const int bytes = ByteLength();
    const int after = flags.Has(kFindAfterMatch) ? soughtChars : 0;
    TWalk walk(rep_);

    auto matchAt = [&](int offset)
    {
        // The bounds check keeps memcmp inside the haystack's bytes.
        if (!noCase)
            return offset + soughtBytes <= bytes &&
                   std::memcmp(haystack + offset, pattern, static_cast<size_t>(soughtBytes)) == 0;
        const char* p = pattern;
        const char* h = haystack + offset;
        while (*p)
        {
            if (*h == 0) return false;
            uint32_t c = Utf8DecodeChar(h);
            if ((c < 128 ? LowerAscii(c) : c) != Utf8DecodeChar(p)) return false;
            p += StepBytes(p);
            h += StepBytes(h);
        }
        return true;
    };

    if (!backward && !noCase && !anchored && soughtBytes > 0 && IsWalkable() && sought.IsWalkable())
    {
        // Clean texts on both sides: a byte match is a character match.
        int offset = walk.Offset(index);
        const char* hit = FindBytes(haystack + offset, static_cast<size_t>(bytes - offset), pattern,
                                    static_cast<size_t>(soughtBytes));
        if (!hit) return -1;
        int hitOffset = static_cast<int>(hit - haystack);
        int hitIndex = index + CountCharsBetween(haystack, offset, hitOffset);
        walk.Keep(hitIndex, hitOffset);
        return hitIndex + after;
    }
    if (!backward)
    {
        int offset = walk.Offset(index);
        // The loop stops once fewer characters remain than the pattern holds.
        for (; index < length - soughtChars + 1; ++index)
        {
            if (Utf8DecodeChar(haystack + offset) == 0) break;
            if (matchAt(offset))
            {
                walk.Keep(index, offset);
                return index + after;
            }
            if (anchored) break;
            offset += StepBytes(haystack + offset);
        }
        return -1;
    }
    for (; index >= 0; --index)
    {
        int offset = walk.Offset(index);
        if (Utf8DecodeChar(haystack + offset) == 0) break;
        if (matchAt(offset)) return index + after;
        if (anchored) break;
    }
    return -1;
}

int str::FindOneOf(const str& set, int start) const
{
    if (!rep_ || ByteLength() == 0 || set.ByteLength() == 0) return -1;
    // The set's code points are sorted once so that each character of the text is tested by binary
    // search. The set "ba" becomes {'a', 'b'}.
    std::vector<uint32_t> members;
    for (const char* p = set.CStr(); *p; p += StepBytes(p))
        members.push_back(Utf8DecodeChar(p));
    std::sort(members.begin(), members.end());
    const int length = Length();
    // Always searches forward, whatever start means elsewhere.
    int index = ResolveStart(start, kFindDefault);
    if (index >= length) return -1;
    const char* text = rep_->text;
    int offset = ByteOffset(index);
    for (; index < length; ++index)
    {
        uint32_t c = Utf8DecodeChar(text + offset);
        if (c == 0) break;
        if (std::binary_search(members.begin(), members.end(), c)) return index;
        offset += StepBytes(text + offset);
    }
    return -1;
}

void str::Replace(const str& from, const str& to, TStringFindFlags flags, int start)
{
    str keepFrom(from);
    str keepTo(to);
    const int fromBytes = keepFrom.ByteLength();
    const int toBytes = keepTo.ByteLength();
    if (ByteLength() == 0)
    {
        // Nothing can be found in an empty text. An empty pattern only makes room for the
        // replacement and writes nothing.
        if (fromBytes == 0) Reserve(toBytes + 1);
        return;
    }
    MakePrivate();
    const int byteDiff = toBytes - fromBytes;
    const int toChars = keepTo.Length();
    const int charDiff = toChars - keepFrom.Length();
    const bool backward = flags.Has(kFindBackward);
    // The match index is where the bytes are replaced, so "answer the index after" cannot apply.
    const TStringFindFlags findFlags = flags & ~kFindAfterMatch;
    // Counts stay exact only when every piece is made of whole characters.
    const bool exact = IsWalkable() && keepFrom.IsWalkable() && keepTo.IsWalkable();
    int position = start;
    for (;;)
    {
        // Each pass searches the text as edited so far, starting from position.
        int index = Find(keepFrom, findFlags, position);
        if (index < 0) break;
        int offset = ByteOffset(index);
        int32_t bytes = ByteLength();
        int64_t needed = static_cast<int64_t>(bytes) + byteDiff + 1;
        // MakePrivate gave exactly the current size, so only a growing replacement reserves; a
        // shrinking one moves the tail left in place.
        if (byteDiff > 0 && rep_->capacity < needed)
            Reserve(static_cast<int>(std::min<int64_t>(needed, kMaxCapacity + 1)));
        char* text = rep_->text;
        if (byteDiff != 0)
            std::memmove(text + offset + toBytes, text + offset + fromBytes,
                         static_cast<size_t>(bytes - offset - fromBytes) + 1);
        std::memcpy(text + offset, keepTo.CStr(), static_cast<size_t>(toBytes));
        // Even bytes of equal number may split into other characters in malformed text.
        ForgetCacheAfter(rep_, offset);
        rep_->byteLength.store(bytes + byteDiff, kRelaxed);
        int32_t count = rep_->charCount.load(kRelaxed);
        // A count still unknown stays unknown rather than being adjusted.
        rep_->charCount.store(exact && count >= 0 ? count + charDiff : -1, kRelaxed);
        rep_->walkable.store(exact ? 1 : -1, kRelaxed);
        // An empty pattern matches everywhere; replacing it more than once would never end.
        if (!flags.Has(kFindReplaceAll) || fromBytes == 0) break;
        if (backward)
        {
            if (index == 0) break;
            // Backward passes resume one character before the hit and end once the hit was at
            // index 0.
            position = index - 1;
        }
        else
        {
            // Forward passes resume after the inserted text, so it is never searched again.
            // Replacing "a" with "aa" in "aa" hits 0, then 2, and gives "aaaa".
            position = index + toChars;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------------------------

int8_t CompareText(const char* a, const char* b, bool caseInsensitive)
{
    int result;
    // When CollateTexts returns true its result decides; otherwise the comparison falls back to
    // bytes, with or without ASCII case folding.
    if (CollateTexts(a, b, &result)) return Sign(result);
    if (caseInsensitive) return Sign(strcasecmp(a, b));
    return Sign(std::strcmp(a, b));
}

int8_t str::Compare(const str& other, bool caseInsensitive) const
{
    // The same representation is equal without looking at the bytes. A null representation equals
    // an empty text.
    if (rep_ == other.rep_) return 0;
    if (!rep_) return other.rep_->text[0] != 0 ? -1 : 0;
    if (!other.rep_) return rep_->text[0] != 0 ? 1 : 0;
    int result;
    if (CollateTexts(rep_->text, other.rep_->text, &result)) return Sign(result);
    if (caseInsensitive) return Sign(strcasecmp(rep_->text, other.rep_->text));
    // With both lengths known the terminator ends the shorter text, as in strcmp.
    int common = std::min(ByteLength(), other.ByteLength());
    // Including one byte past the common length compares the shorter text's terminator: "ab"
    // against "abc" compares 0 with 'c' and gives -1.
    return Sign(std::memcmp(rep_->text, other.rep_->text, static_cast<size_t>(common) + 1));
}

int8_t str::Compare(const str& other, TStringFindFlags flags) const
{
    return Compare(other, flags.Has(kFindNoCase));
}

bool operator==(const str& a, const str& b)
{
    // Differing byte lengths answer unequal without calling Compare, so collation is consulted
    // only for texts of equal byte length.
    return a.ByteLength() == b.ByteLength() && a.Compare(b) == 0;
}

// ---------------------------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------------------------

int str::ToInt(int index) const
{
    if (!rep_ || ByteLength() == 0) return 0;
    index = NormalizeIndex(index);
    // Index 0 is always accepted; any other index must name a character.
    if (index != 0 && index >= Length()) return 0;
    errno = 0;
    // strtol skips leading white space and reads an optional sign. A text with no digits gives 0.
    long value = std::strtol(rep_->text + ByteOffset(index), nullptr, 10);
    // Out-of-range numbers saturate instead of wrapping.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

uint32_t str::ToUInt(int index, int base) const
{
    if (!rep_ || ByteLength() == 0) return 0;
    index = NormalizeIndex(index);
    if (index != 0 && index >= Length()) return 0;
    // Base 0 lets strtoull choose the base from a prefix; any other base outside 2..36 gives 0.
    if (base != 0 && (base < 2 || base > 36)) return 0;
    // Read as a 32-bit strtoul would: saturate on overflow, negate a leading minus modulo 2^32.
    const char* p = rep_->text + ByteOffset(index);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
        // Only one sign is allowed: strtoull would accept a second, so "--5" is refused here with
        // 0.
        if (*p == '+' || *p == '-') return 0;
    }
    errno = 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, base);
    // Too large for 32 bits saturates: "5000000000" gives UINT32_MAX.
    if (errno == ERANGE || magnitude > UINT32_MAX) return UINT32_MAX;
    uint32_t value = static_cast<uint32_t>(magnitude);
    // "-1" reads as 0 - 1, that is UINT32_MAX, as strtoul would give on a 32-bit long.
    return negative ? 0u - value : value;
}

float str::ToFloat(int index) const
{
    if (!rep_ || ByteLength() == 0) return 0.0f;
    index = NormalizeIndex(index);
    if (index != 0 && index >= Length()) return 0.0f;
    // atof reports no errors: a text that does not start with a number gives 0.
    return static_cast<float>(std::atof(rep_->text + ByteOffset(index)));
}

} // namespace KV50
