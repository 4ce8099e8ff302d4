#pragma once

// A fixture for tests of scripts: a temporary file tree as the file layer, the log captured, virtual time,
// and "nojit" on (as the game runs, so that the instruction budget applies).

#include "core/time_source.h"
#include "support/log_capture.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV50
{
class TScript;
}

namespace KV50::Test
{

class TScriptFixture : public testing::Test
{
protected:
    TScriptFixture();
    ~TScriptFixture() override;

    // Writes a file below the assets folder and scans the folder again.
    void WriteAsset(const std::string& name, const std::string& bytes);
    // Runs frames of 16 ms of virtual time; the script runs whenever it is due, as in a task list.
    void RunFrames(TScript& script, int frames);
    // A Lua expression evaluated in the script and converted with tostring.
    std::string Eval(TScript& script, const std::string& expression);
    std::vector<std::string> Log() const { return log.Messages(); }

    TVirtualTimeSource clock{1000};
    TScopedTimeSource useClock{clock};
    TTempTree tree;
    TLogCapture log{tree};
};

} // namespace KV50::Test
