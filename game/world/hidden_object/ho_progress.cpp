/*
 * Turns a GHOProgress into a byte stream and back. Every number is four bytes with the low byte
 * first, each string is its length and then its bytes, and the sections come in the order groups,
 * fireflies, hidden names, columns, elapsed time. Read walks the same order through TReader, which
 * checks each length against the bytes left before reading and records why it stopped; on failure
 * that reason goes into why.
 */
#include "game/world/hidden_object/ho_progress.h"

#include "core/str_format.h"

#include <cstring>

using namespace KV50;

namespace
{

void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    // Written byte by byte from the low end, so the layout does not depend on the machine: 258
    // gives 02 01 00 00.
    const auto bits = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(bits >> shift));
}

void PutString(std::vector<uint8_t>& out, const str& text)
{
    // The length runs up to the first zero byte, which is why Read rejects names that contain one.
    const size_t length = std::strlen(text.CStr());
    PutInt(out, int32_t(length));
    out.insert(out.end(), text.CStr(), text.CStr() + length);
}

class TReader
{
public:
    TReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool Int(int32_t& value)
    {
        // mAt never passes mSize, so this subtraction cannot wrap.
        if (mSize - mAt < 4) return Fail("the stream ends inside a number");
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(mData[mAt + size_t(i)]) << (8 * i);
        mAt += 4;
        value = int32_t(bits);
        return true;
    }
    // A count of items each at least `itemSize` bytes long.
    bool Count(int32_t& count, size_t itemSize)
    {
        if (!Int(count)) return false;
        if (count < 0) return Fail(FormatPattern("a count of %d", count));
        // Dividing the bytes left avoids overflowing count times itemSize: with 10 bytes left and
        // items of at least 4 bytes, at most 2 items fit.
        if (size_t(count) > (mSize - mAt) / itemSize)
            return Fail(FormatPattern("a count of %d beyond the stream", count));
        return true;
    }
    bool String(str& text)
    {
        int32_t length = 0;
        if (!Count(length, 1)) return false;
        // A name ends at a zero byte: one inside would be lost, and the stream read differently again.
        if (std::memchr(mData + mAt, 0, size_t(length))) return Fail("a name with a zero byte in it");
        text = str(std::string(reinterpret_cast<const char*>(mData + mAt), size_t(length)).c_str());
        mAt += size_t(length);
        return true;
    }
    bool Byte(uint8_t& value)
    {
        if (mAt >= mSize) return Fail("the stream ends inside the fireflies");
        value = mData[mAt++];
        return true;
    }
    // Succeeds only when every byte was used; trailing bytes fail, reported with their count.
    bool AtEnd() { return mAt == mSize || Fail(FormatPattern("%d bytes after the end", int(mSize - mAt))); }
    bool Fail(const str& why)
    {
        mWhy = why;
        return false;
    }
    const str& Why() const { return mWhy; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
    str mWhy;
};

} // namespace

std::vector<uint8_t> GHOProgress::Write() const
{
    std::vector<uint8_t> out;
    PutInt(out, int32_t(groups.size()));
    for (const auto& group : groups)
    {
        PutInt(out, int32_t(group.size()));
        for (const TObjectState& object : group)
        {
            PutString(out, object.name);
            PutString(out, object.state);
        }
    }
    out.insert(out.end(), fireflies.begin(), fireflies.end());
    PutInt(out, int32_t(hidden.size()));
    for (const str& name : hidden)
        PutString(out, name);
    for (const auto& column : columns)
    {
        PutInt(out, int32_t(column.size()));
        for (const TEntry& entry : column)
        {
            PutInt(out, int32_t(entry.size()));
            for (const str& name : entry)
                PutString(out, name);
        }
    }
    PutInt(out, elapsed);
    return out;
}

bool GHOProgress::Read(const uint8_t* data, size_t size, GHOProgress& out, str& why)
{
    // Starts from an empty progress; on failure out keeps whatever was read up to that point.
    out = GHOProgress();
    // A null pointer is read as an empty stream, which fails at the first count.
    TReader in(data ? data : reinterpret_cast<const uint8_t*>(""), data ? size : 0);
    const auto fail = [&]
    {
        why = in.Why();
        return false;
    };
    int32_t groupCount = 0;
    // Each group needs at least its own four-byte count, and each object in it at least two string
    // lengths, hence 4 and 8.
    if (!in.Count(groupCount, 4)) return fail();
    for (int32_t g = 0; g < groupCount; ++g)
    {
        int32_t objectCount = 0;
        if (!in.Count(objectCount, 8)) return fail();
        auto& group = out.groups.emplace_back();
        for (int32_t o = 0; o < objectCount; ++o)
        {
            TObjectState& object = group.emplace_back();
            if (!in.String(object.name) || !in.String(object.state)) return fail();
        }
    }
    // The fireflies are a fixed number of raw bytes with no count, as Write inserts them.
    for (uint8_t& firefly : out.fireflies)
        if (!in.Byte(firefly)) return fail();
    int32_t hiddenCount = 0;
    if (!in.Count(hiddenCount, 4)) return fail();
    for (int32_t h = 0; h < hiddenCount; ++h)
        if (!in.String(out.hidden.emplace_back())) return fail();
    // The number of columns is fixed too; only their entries and names carry counts.
    for (auto& column : out.columns)
    {
        int32_t entryCount = 0;
        if (!in.Count(entryCount, 4)) return fail();
        for (int32_t e = 0; e < entryCount; ++e)
        {
            int32_t nameCount = 0;
            if (!in.Count(nameCount, 4)) return fail();
            TEntry& entry = column.emplace_back();
            for (int32_t n = 0; n < nameCount; ++n)
                if (!in.String(entry.emplace_back())) return fail();
        }
    }
    // The elapsed time must end the stream exactly.
    if (!in.Int(out.elapsed) || !in.AtEnd()) return fail();
    return true;
}
