#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace KV50
{

// Reads the rows of a damaged preferences file straight from its pages. SQLite's own reading walks a
// damaged tree as it finds it: a page that many parents point to is read again for each path to it,
// which on a small file can mean more reads than could ever end.
//
// Each page is taken for at most one use and read at most twice (a page found to be of no use to
// the tree that points to it, or to the search for lost pages, is read again only as part of a long
// row): the trees of the schema's tables first, in the file's order, then the free pages set apart,
// then every page no tree reached that holds table rows (those of a tree whose inner pages were
// lost). The header's page size and reserved bytes are trusted only as far as the first pages fit
// them: a page size or usable size that more of those pages fit is read with instead, so a forged or
// lost header loses nothing. The work is bounded by the file's first GiB and each row by its ceiling.
// A row belongs to the table its shape names (the five tables' columns differ in count and kind),
// whatever page held it; a row of no such shape, one cut by damage and one past a ceiling are counted
// as lost.
class TPrefsSalvage
{
public:
    enum class TTable
    {
        kMeta,
        kInstall,
        kGlobals,
        kUsers,
        kUserValues,
    };

    struct TValue
    {
        enum class TKind
        {
            kNull,
            kInteger,
            kReal,
            kText,
            kBlob,
        };
        TKind kind = TKind::kNull;
        int64_t integer = 0;
        double real = 0;
        // Text or blob.
        std::string bytes;
    };

    struct TRow
    {
        TTable table;
        // The table's columns in order; an install row's id is its row number.
        std::vector<TValue> values;
    };

    // False stops the reading.
    using TTake = std::function<bool(const TRow&)>;

    // Rows whose value column holds more than maxValueBytes are lost, with a log line naming the key.
    explicit TPrefsSalvage(int64_t maxValueBytes);

    // Hands every row that can be read to `take`, the counts below starting afresh. False when the
    // file does not open or take stopped.
    bool Read(const std::string& path, const TTake& take);

    int GetRowsRead() const { return mRowsRead; }
    // Rows found that could not be read whole or belong to no table.
    int GetRowsLost() const { return mRowsLost; }
    // Pages a tree leads to that hold nothing readable.
    int GetPagesLost() const { return mPagesLost; }
    // Pages read from the file, each read counted.
    int64_t GetPageReads() const { return mPageReads; }

private:
    enum class TPage : uint8_t
    {
        kUnknown,
        kTaken,
        kOfNoUse,
    };
    struct TCell;

    bool ReadPage(uint32_t page, std::vector<uint8_t>& into);
    void WalkTree(uint32_t root, bool schema);
    void TakeLeaf(const std::vector<uint8_t>& bytes, size_t header, bool schema);
    bool ReadPayload(const std::vector<uint8_t>& bytes, size_t at, TCell& cell);
    void TakeRecord(const TCell& cell, bool schema);
    void SetFreePagesApart(const uint8_t* header);
    void SearchLostPages();

    int64_t mMaxValueBytes;
    int64_t mMaxPayloadBytes;
    int mFile = -1;
    uint32_t mPageSize = 0;
    uint32_t mUsable = 0;
    uint32_t mPageCount = 0;
    std::vector<TPage> mPages;
    std::vector<uint32_t> mRoots[5];
    std::vector<uint8_t> mOverflow;
    const TTake* mTake = nullptr;
    bool mStopped = false;
    int mRowsRead = 0;
    int mRowsLost = 0;
    int mPagesLost = 0;
    int64_t mPageReads = 0;
};

} // namespace KV50
