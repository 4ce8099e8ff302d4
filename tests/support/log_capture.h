#pragma once

#include "support/temp_tree.h"

#include <string>
#include <vector>

namespace KV50::Test
{

// Points the engine log at a folder of a temporary tree while it lives and reads back what was logged.
class TLogCapture
{
public:
    explicit TLogCapture(TTempTree& tree, const std::string& folder = "log");
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // Every message logged since the start or the last Clear, without its time stamp; a message
    // holding line breaks stays one entry.
    std::vector<std::string> Messages() const;
    // The messages about saved values that were refused, each as '"<element's path>" "<key>" <why>':
    // without the saved game named before it and "; its start is kept" after it.
    std::vector<std::string> RefusedSavedValues() const;
    // Starts a fresh log.
    void Clear();

private:
    TTempTree& mTree;
    std::string mFolder;
};

} // namespace KV50::Test
