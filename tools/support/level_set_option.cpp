/*
 * Defines the level-set option as a function-local static, made on the first call, whose check
 * accepts only "levels" or "endless_levels" and whose last field is the message shown for any
 * other value.
 */
#include "tools/support/level_set_option.h"

#include <string>

namespace KV50
{

namespace
{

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

} // namespace KV50
