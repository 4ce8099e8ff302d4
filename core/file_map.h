#pragma once

#include "core/str.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace KV50
{

// A whole file mapped read-only. Destroying it unmaps the view.
class TFileMapData
{
public:
    TFileMapData() = default;
    ~TFileMapData();
    TFileMapData(const TFileMapData&) = delete;
    TFileMapData& operator=(const TFileMapData&) = delete;

    // Unmaps what it held, then maps the file (a leading "::" is dropped; relative paths are
    // taken from the current folder). An empty or missing file fails.
    bool Open(const str& path);
    void Close();
    const uint8_t* GetView() const { return mView; }
    size_t GetSize() const { return mSize; }

private:
    const uint8_t* mView = nullptr;
    size_t mSize = 0;
};

// A package's mapping: a shared TFileMapData and the path it was opened with. Whoever reads
// from the view holds the data too, so the view lives until the last reader lets go.
class TFileMapHandler
{
public:
    TFileMapHandler();
    virtual ~TFileMapHandler();
    TFileMapHandler(const TFileMapHandler&) = default;
    TFileMapHandler& operator=(const TFileMapHandler&) = default;

    // Stores the path and maps the file into new data of its own.
    bool Open(const str& path);
    // Lets go of the handler's mapping (readers keep theirs); the path stays.
    void Close();
    const uint8_t* GetView() const;
    size_t GetSize() const;
    const str& GetPath() const { return mPath; }
    std::shared_ptr<TFileMapData> GetData() const { return mData; }

private:
    std::shared_ptr<TFileMapData> mData;
    str mPath;
};

} // namespace KV50
