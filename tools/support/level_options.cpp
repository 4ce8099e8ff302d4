/*
 * Each option is a function-local static, built on the first call and returned by reference, so
 * every tool that lists it shares one object with its value check and its failure message.
 */
#include "tools/support/level_options.h"

#include <string>

namespace KV50
{

namespace
{

// Accepts exactly these two names; any difference in case or spacing fails.
bool IsLevelSet(const std::string& value)
{
    return value == "levels" || value == "endless_levels";
}

} // namespace

const TCommandOption& LevelSetOption()
{
    static const TCommandOption option = {"--set",
                                          TOptionValue::kSeparate,
                                          "levels|endless_levels",
                                          "the level set (levels unless given)",
                                          &IsLevelSet,
                                          "levels or endless_levels"};
    return option;
}

const TCommandOption& LevelNumberOption()
{
    // Paired with IsPositiveCount, whose failure shows "a whole number from 1 up".
    static const TCommandOption option = {
        "--level",        TOptionValue::kSeparate,   "N", "the level whose screen it is (1 unless given)",
        &IsPositiveCount, "a whole number from 1 up"};
    return option;
}

} // namespace KV50
