#pragma once

#include <string>
#include <vector>

namespace KV50::Test
{

// Files of the repository's tests/data/ folder. A missing one fails the calling test with its path,
// so a checkout without it says what is missing instead of throwing from the file system or
// reading as empty.

// Absolute path of tests/data/<relative> (a file or a folder).
std::string TestDataPath(const std::string& relative);
// Whole contents of the file tests/data/<relative>.
std::string ReadTestData(const std::string& relative);
// Regular files below the folder tests/data/<relative> as absolute paths, sorted; with `recursive`
// those of its subfolders too.
std::vector<std::string> ListTestData(const std::string& relative, bool recursive);

} // namespace KV50::Test
