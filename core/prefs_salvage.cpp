#include "core/prefs_salvage.h"

#include "core/log.h"
#include "core/str.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV50
{

namespace
{

// No preferences file comes near a GiB; SQLite's lock page lies just past it.
constexpr int64_t kMaxSalvagedBytes = int64_t(1) << 30;
// A row's key and the record's header beside its value.
constexpr int64_t kRoomBesideValue = 64 << 10;
constexpr size_t kFileHeaderBytes = 100;

// Page kinds of the file format.
constexpr uint8_t kInteriorTablePage = 5;
constexpr uint8_t kLeafTablePage = 13;

// The header's page size and reserved bytes are checked against the file's first pages.
constexpr int64_t kPagesToCheckLayoutOn = 64;
// SQLite refuses a page whose usable part is smaller.
constexpr uint32_t kLeastUsableBytes = 480;

const char* const kSalvagedTableNames[] = {"meta", "install", "globals", "users", "uvalues"};
constexpr size_t kSchemaColumns = 5;

uint16_t Get16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t Get32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The variable-length integer at `at`, none of whose (at most nine) bytes lies at or past `end`: its
// length, 0 when it is cut.
size_t GetVarint(const uint8_t* bytes, size_t at, size_t end, uint64_t& value)
{
    value = 0;
    for (size_t i = 0; i < 9; ++i)
    {
        if (at + i >= end) return 0;
        const uint8_t byte = bytes[at + i];
        if (i == 8)
        {
            value = value << 8 | byte;
            return 9;
        }
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return i + 1;
    }
    return 0;
}

// How much of a payload of that size a page of the usable size holds itself, as the file format has
// it: table rows may fill more of a page than index entries.
uint64_t LocalPayloadBytes(uint64_t size, uint64_t usable, bool tableLeaf)
{
    const uint64_t most = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    if (size <= most) return size;
    const uint64_t least = (usable - 12) * 32 / 255 - 23;
    const uint64_t spread = least + (size - least) % (usable - 4);
    return spread <= most ? spread : least;
}

// The bytes of the cell at `at` on a tree page of that kind, SIZE_MAX when they cannot be told.
size_t CellBytes(const uint8_t* page, uint8_t kind, size_t at, size_t usable)
{
    const bool interior = kind == 2 || kind == kInteriorTablePage;
    size_t next = at + (interior ? 4 : 0);
    uint64_t value = 0;
    size_t length = GetVarint(page, next, usable, value);
    if (!length) return SIZE_MAX;
    next += length;
    if (kind != kInteriorTablePage)
    {
        const uint64_t size = value;
        if (kind == kLeafTablePage)
        {
            length = GetVarint(page, next, usable, value);
            if (!length) return SIZE_MAX;
            next += length;
        }
        const uint64_t local = LocalPayloadBytes(size, usable, kind == kLeafTablePage);
        next += static_cast<size_t>(std::min<uint64_t>(local + (local < size ? 4 : 0), usable));
    }
    // SQLite gives no cell fewer than four bytes.
    return std::max<size_t>(next - at, 4);
}

// Whether the bytes read as a tree page of that layout as SQLite writes them: every cell within the
// usable part, and the highest cell or free block ending where the usable part ends (SQLite places
// cells from there down, and a cell freed at the top becomes a free block). A page size or a number of
// reserved bytes other than the file's leaves its pages' cells short of that end or past it.
bool FitsLayout(const uint8_t* page, size_t header, uint32_t usable)
{
    const uint8_t* bytes = page + header;
    const uint8_t kind = bytes[0];
    const bool interior = kind == 2 || kind == kInteriorTablePage;
    if (!interior && kind != 10 && kind != kLeafTablePage) return false;
    const size_t array = header + (interior ? 12 : 8);
    const size_t cells = Get16(bytes + 3);
    const size_t content = Get16(bytes + 5) == 0 ? 65536 : Get16(bytes + 5);
    if (cells == 0 || array + 2 * cells > content || content > usable) return false;
    size_t top = 0;
    for (size_t cell = 0; cell < cells; ++cell)
    {
        const size_t at = Get16(page + array + 2 * cell);
        const size_t length = at >= content && at < usable ? CellBytes(page, kind, at, usable) : SIZE_MAX;
        if (length > usable - at) return false;
        top = std::max(top, at + length);
    }
    // Free blocks lie in ascending order, each a next offset and a size.
    for (size_t block = Get16(bytes + 1), last = 0; block != 0; block = Get16(page + block))
    {
        if (block <= last || block < content || block + 4 > usable) return false;
        const size_t size = Get16(page + block + 2);
        if (size < 4 || size > usable - block) return false;
        top = std::max(top, block + size);
        last = block;
    }
    // Bytes too few for a free block are counted beside the page's header.
    return top <= usable && top + bytes[7] >= usable;
}

struct TLayout
{
    uint32_t pageSize = 0;
    uint32_t usable = 0;
};

// The page size and usable size under which most of the file's first pages fit (see FitsLayout): the
// header's where no other fits more of them, so that a forged or lost one is not trusted.
TLayout FindLayout(int file, int64_t fileBytes, const uint8_t* header)
{
    const uint32_t stated = Get16(header + 16) == 1 ? 65536u : Get16(header + 16);
    const uint32_t reserved = header[20];
    TLayout statedLayout;
    if (stated >= 512 && stated <= 65536 && (stated & (stated - 1)) == 0 &&
        stated - reserved >= kLeastUsableBytes)
        statedLayout = {stated, stated - reserved};
    TLayout best = statedLayout;
    int bestCount = 0;
    std::vector<uint8_t> page;
    for (uint32_t size = 512; size <= 65536; size *= 2)
    {
        page.resize(size);
        int counts[2] = {};
        const uint32_t usables[2] = {size - std::min(reserved, size - kLeastUsableBytes), size};
        for (int64_t index = 0; index < std::min(fileBytes / size, kPagesToCheckLayoutOn); ++index)
        {
            if (pread(file, page.data(), size, static_cast<off_t>(index * size)) !=
                static_cast<ssize_t>(size))
                break;
            for (int which = 0; which < 2; ++which)
                counts[which] += FitsLayout(page.data(), index == 0 ? kFileHeaderBytes : 0, usables[which]);
        }
        for (int which = 0; which < 2; ++which)
        {
            const bool isStated = statedLayout.pageSize == size && statedLayout.usable == usables[which];
            if (counts[which] > bestCount || (counts[which] == bestCount && isStated))
            {
                best = {size, usables[which]};
                bestCount = counts[which];
            }
        }
    }
    if (best.pageSize == 0) best = {4096, 4096};
    return best;
}

using TKind = TPrefsSalvage::TValue::TKind;

// The bytes a column of the record's serial type takes, -1 for the types no record holds.
int64_t SerialTypeBytes(uint64_t type)
{
    static const int8_t kFixed[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    return type < 12 ? kFixed[type] : static_cast<int64_t>((type - 12) / 2);
}

TPrefsSalvage::TValue DecodeColumn(uint64_t type, const uint8_t* bytes, size_t size)
{
    TPrefsSalvage::TValue value;
    if (type == 0) return value;
    if (type == 8 || type == 9)
    {
        value.kind = TKind::kInteger;
        value.integer = static_cast<int64_t>(type - 8);
    }
    else if (type <= 7)
    {
        uint64_t bits = (bytes[0] & 0x80) && type != 7 ? ~uint64_t(0) : 0;
        for (size_t i = 0; i < size; ++i)
            bits = bits << 8 | bytes[i];
        if (type == 7)
        {
            value.kind = TKind::kReal;
            std::memcpy(&value.real, &bits, sizeof(value.real));
        }
        else
        {
            value.kind = TKind::kInteger;
            value.integer = static_cast<int64_t>(bits);
        }
    }
    else
    {
        value.kind = type % 2 ? TKind::kText : TKind::kBlob;
        value.bytes.assign(reinterpret_cast<const char*>(bytes), size);
    }
    return value;
}

bool IsText(const TPrefsSalvage::TValue& value)
{
    return value.kind == TKind::kText;
}

bool IsInteger(const TPrefsSalvage::TValue& value)
{
    return value.kind == TKind::kInteger;
}

// A stored value: bound as bytes, but text when a file was edited by hand.
bool IsValue(const TPrefsSalvage::TValue& value)
{
    return value.kind == TKind::kBlob || value.kind == TKind::kText;
}

// The table whose rows have these columns, and where its value column is (-1: none); false for none.
bool TableOfShape(const std::vector<TPrefsSalvage::TValue>& values, TPrefsSalvage::TTable& table,
                  int& valueColumn)
{
    using TTable = TPrefsSalvage::TTable;
    const auto& v = values;
    valueColumn = -1;
    if (v.size() == 2 && IsText(v[0]) && IsValue(v[1]))
        table = TTable::kMeta, valueColumn = 1;
    else if (v.size() == 2 && v[0].kind == TKind::kNull && IsText(v[1]))
        table = TTable::kInstall;
    else if (v.size() == 2 && IsInteger(v[0]) && IsInteger(v[1]))
        table = TTable::kUsers;
    else if (v.size() == 3 && IsInteger(v[0]) && IsText(v[1]) && IsValue(v[2]))
        table = TTable::kGlobals, valueColumn = 2;
    else if (v.size() == 4 && IsInteger(v[0]) && IsInteger(v[1]) && IsText(v[2]) && IsValue(v[3]))
        table = TTable::kUserValues, valueColumn = 3;
    else
        return false;
    return true;
}

} // namespace

struct TPrefsSalvage::TCell
{
    int64_t rowid = 0;
    std::vector<uint8_t> payload;
};

TPrefsSalvage::TPrefsSalvage(int64_t maxValueBytes)
    : mMaxValueBytes(maxValueBytes), mMaxPayloadBytes(maxValueBytes + kRoomBesideValue)
{
}

bool TPrefsSalvage::ReadPage(uint32_t page, std::vector<uint8_t>& into)
{
    into.resize(mPageSize);
    ++mPageReads;
    size_t done = 0;
    const off_t start = static_cast<off_t>(page - 1) * mPageSize;
    while (done < mPageSize)
    {
        const ssize_t got =
            pread(mFile, into.data() + done, mPageSize - done, start + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool TPrefsSalvage::Read(const std::string& path, const TTake& take)
{
    for (std::vector<uint32_t>& roots : mRoots)
        roots.clear();
    mStopped = false;
    mRowsRead = mRowsLost = mPagesLost = 0;
    mPageReads = 0;
    mFile = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFile < 0) return false;
    struct stat info;
    uint8_t header[kFileHeaderBytes] = {};
    const bool headerRead = fstat(mFile, &info) == 0 &&
                            pread(mFile, header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header));
    if (headerRead)
    {
        const TLayout layout = FindLayout(mFile, info.st_size, header);
        mPageSize = layout.pageSize;
        mUsable = layout.usable;
        mPageCount = static_cast<uint32_t>(std::min<int64_t>(info.st_size, kMaxSalvagedBytes) /
                                           static_cast<int64_t>(mPageSize));
        mPages.assign(size_t(mPageCount) + 1, TPage::kUnknown);
        mPages[0] = TPage::kTaken;
        mTake = &take;

        WalkTree(1, true);
        for (const std::vector<uint32_t>& roots : mRoots)
            for (uint32_t root : roots)
                WalkTree(root, false);
        SetFreePagesApart(header);
        SearchLostPages();
    }
    close(mFile);
    mFile = -1;
    mTake = nullptr;
    return !mStopped;
}

void TPrefsSalvage::WalkTree(uint32_t root, bool schema)
{
    std::vector<uint32_t> pending{root};
    std::vector<uint8_t> bytes;
    while (!pending.empty() && !mStopped)
    {
        const uint32_t page = pending.back();
        pending.pop_back();
        // Taken already: another parent's page, or a path round to itself.
        if (page == 0 || page > mPageCount || mPages[page] != TPage::kUnknown) continue;
        const size_t header = page == 1 ? kFileHeaderBytes : 0;
        const bool read = ReadPage(page, bytes);
        const uint8_t kind = read ? bytes[header] : 0;
        if (kind != kInteriorTablePage && kind != kLeafTablePage)
        {
            mPages[page] = TPage::kOfNoUse;
            ++mPagesLost;
            continue;
        }
        mPages[page] = TPage::kTaken;
        if (kind == kLeafTablePage)
        {
            TakeLeaf(bytes, header, schema);
            continue;
        }
        // The children left to right: the right-most last.
        const size_t array = header + 12;
        const size_t cells =
            std::min<size_t>(Get16(&bytes[header + 3]), (mUsable - std::min<size_t>(array, mUsable)) / 2);
        pending.push_back(Get32(&bytes[header + 8]));
        for (size_t cell = cells; cell-- > 0;)
        {
            const size_t at = Get16(&bytes[array + 2 * cell]);
            if (at >= array + 2 * cells && at + 4 <= mUsable) pending.push_back(Get32(&bytes[at]));
        }
    }
}

void TPrefsSalvage::TakeLeaf(const std::vector<uint8_t>& bytes, size_t header, bool schema)
{
    const size_t array = header + 8;
    const size_t stated = Get16(&bytes[header + 3]);
    const size_t cells = std::min<size_t>(stated, (mUsable - std::min<size_t>(array, mUsable)) / 2);
    // Cells the array cannot hold are lost with the rest of the page's damage.
    mRowsLost += static_cast<int>(stated - cells);
    for (size_t cell = 0; cell < cells && !mStopped; ++cell)
    {
        const size_t at = Get16(&bytes[array + 2 * cell]);
        TCell read;
        if (at >= array + 2 * cells && at < mUsable && ReadPayload(bytes, at, read))
            TakeRecord(read, schema);
        else
            ++mRowsLost;
    }
}

bool TPrefsSalvage::ReadPayload(const std::vector<uint8_t>& bytes, size_t at, TCell& cell)
{
    uint64_t size = 0;
    uint64_t rowid = 0;
    const size_t sizeBytes = GetVarint(bytes.data(), at, mUsable, size);
    const size_t rowidBytes = sizeBytes ? GetVarint(bytes.data(), at + sizeBytes, mUsable, rowid) : 0;
    if (!rowidBytes || size > static_cast<uint64_t>(mMaxPayloadBytes)) return false;
    cell.rowid = static_cast<int64_t>(rowid);

    // How much of the payload the page holds, as the file format has it.
    const uint64_t usable = mUsable;
    const uint64_t most = usable - 35;
    uint64_t local = size;
    if (size > most)
    {
        const uint64_t least = (usable - 12) * 32 / 255 - 23;
        const uint64_t spread = least + (size - least) % (usable - 4);
        local = spread <= most ? spread : least;
    }
    const size_t start = at + sizeBytes + rowidBytes;
    if (start + local + (local < size ? 4 : 0) > mUsable) return false;
    cell.payload.assign(bytes.begin() + static_cast<ptrdiff_t>(start),
                        bytes.begin() + static_cast<ptrdiff_t>(start + local));
    if (local == size) return true;

    uint32_t next = Get32(&bytes[start + local]);
    while (cell.payload.size() < size)
    {
        // A chain that leads out of the file or into a page taken already is cut.
        if (next == 0 || next > mPageCount || mPages[next] == TPage::kTaken) return false;
        mPages[next] = TPage::kTaken;
        if (!ReadPage(next, mOverflow)) return false;
        const size_t part = static_cast<size_t>(std::min<uint64_t>(usable - 4, size - cell.payload.size()));
        cell.payload.insert(cell.payload.end(), mOverflow.begin() + 4,
                            mOverflow.begin() + 4 + static_cast<ptrdiff_t>(part));
        next = Get32(mOverflow.data());
    }
    return true;
}

void TPrefsSalvage::TakeRecord(const TCell& cell, bool schema)
{
    const uint8_t* bytes = cell.payload.data();
    const size_t size = cell.payload.size();
    uint64_t headerSize = 0;
    size_t at = GetVarint(bytes, 0, size, headerSize);
    bool whole = at > 0 && headerSize >= at && headerSize <= size;
    std::vector<uint64_t> types;
    while (whole && at < headerSize)
    {
        uint64_t type = 0;
        const size_t length = GetVarint(bytes, at, static_cast<size_t>(headerSize), type);
        // No row of these tables has more columns than the schema's.
        whole = length > 0 && types.size() < kSchemaColumns && SerialTypeBytes(type) >= 0;
        types.push_back(type);
        at += length;
    }
    std::vector<TValue> values;
    size_t body = static_cast<size_t>(headerSize);
    for (size_t column = 0; whole && column < types.size(); ++column)
    {
        const size_t length = static_cast<size_t>(SerialTypeBytes(types[column]));
        whole = length <= size - body;
        if (whole) values.push_back(DecodeColumn(types[column], bytes + body, length));
        body += length;
    }
    if (!whole)
    {
        ++mRowsLost;
        return;
    }

    if (schema)
    {
        // type, name, tbl_name, rootpage, sql: the root pages of the tables salvaged.
        if (values.size() != kSchemaColumns || values[0].bytes != "table" || !IsInteger(values[3]) ||
            values[3].integer < 2 || values[3].integer > mPageCount)
            return;
        for (size_t table = 0; table < std::size(kSalvagedTableNames); ++table)
            if (IsText(values[1]) && values[1].bytes == kSalvagedTableNames[table])
                mRoots[table].push_back(static_cast<uint32_t>(values[3].integer));
        return;
    }

    TRow row;
    int valueColumn = -1;
    if (!TableOfShape(values, row.table, valueColumn))
    {
        ++mRowsLost;
        return;
    }
    if (valueColumn >= 0 && static_cast<int64_t>(values[size_t(valueColumn)].bytes.size()) > mMaxValueBytes)
    {
        LogLine(
            str::Format("Preferences: the value \"%s\" holds %lld bytes, more than %lld; it is not salvaged",
                        values[size_t(valueColumn) - 1].bytes.c_str(),
                        static_cast<long long>(values[size_t(valueColumn)].bytes.size()),
                        static_cast<long long>(mMaxValueBytes)));
        ++mRowsLost;
        return;
    }
    if (row.table == TTable::kInstall)
    {
        values[0].kind = TKind::kInteger;
        values[0].integer = cell.rowid;
    }
    row.values = std::move(values);
    ++mRowsRead;
    if (!(*mTake)(row)) mStopped = true;
}

void TPrefsSalvage::SetFreePagesApart(const uint8_t* header)
{
    // The free list's rows were deleted: none of them may come back. A trunk page lists more leaves
    // than it can hold only when it is none.
    uint32_t left = Get32(header + 36);
    std::vector<uint8_t> bytes;
    for (uint32_t trunk = Get32(header + 32); left > 0 && trunk > 0 && trunk <= mPageCount;)
    {
        if (mPages[trunk] == TPage::kTaken || !ReadPage(trunk, bytes)) return;
        mPages[trunk] = TPage::kTaken;
        --left;
        const uint32_t leaves = Get32(&bytes[4]);
        if (leaves > (mUsable - 8) / 4) return;
        for (uint32_t leaf = 0; leaf < leaves && left > 0; ++leaf, --left)
            if (const uint32_t page = Get32(&bytes[8 + 4 * leaf]); page > 0 && page <= mPageCount)
                mPages[page] = TPage::kTaken;
        trunk = Get32(bytes.data());
    }
}

void TPrefsSalvage::SearchLostPages()
{
    std::vector<uint8_t> bytes;
    for (uint32_t page = 2; page <= mPageCount && !mStopped; ++page)
    {
        if (mPages[page] != TPage::kUnknown) continue;
        if (!ReadPage(page, bytes) || bytes[0] != kLeafTablePage)
        {
            mPages[page] = TPage::kOfNoUse;
            continue;
        }
        mPages[page] = TPage::kTaken;
        TakeLeaf(bytes, 0, false);
    }
}

} // namespace KV50
