/*
 * Resolves, reads and lists files in the test data folder that KV_TEST_DATA_DIR names at build
 * time. Each function reports trouble with ADD_FAILURE, which fails the running test but lets it
 * go on, so it still returns a usable value: the path, an empty string or a partial list.
 */
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace KV50::Test
{

namespace fs = std::filesystem;

std::string TestDataPath(const std::string& relative)
{
    const std::string path = std::string(KV_TEST_DATA_DIR) + "/" + relative;
    std::error_code error;
    // The error_code overload keeps a file system error from throwing; such an error makes exists
    // false, so it is reported as missing.
    if (!fs::exists(path, error)) ADD_FAILURE() << "test data missing: " << path;
    return path;
}

std::string ReadTestData(const std::string& relative)
{
    const std::string path = TestDataPath(relative);
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        ADD_FAILURE() << "test data cannot be read: " << path;
        return std::string();
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListTestData(const std::string& relative, bool recursive)
{
    const std::string folder = TestDataPath(relative);
    std::vector<std::string> files;
    std::error_code error;
    // A missing path was already reported above, and a path that is a file gives an empty list
    // with no further failure.
    if (!fs::is_directory(folder, error)) return files;
    auto add = [&](const fs::directory_entry& entry)
    {
        if (entry.is_regular_file(error)) files.push_back(entry.path().string());
    };
    if (recursive)
    {
        // The loop stops at the first error and keeps the files listed so far; the error is
        // reported after the loop.
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            add(*it);
    }
    else
    {
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            add(*it);
    }
    if (error) ADD_FAILURE() << "test data folder cannot be listed: " << folder << ": " << error.message();
    // Sorting gives tests the same order whatever order the directory returns.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace KV50::Test
