#pragma once

// A hidden-object location checked for content makers without playing it: its script runs in a Lua
// state of its own as the search window runs it, and what it names is compared with the scene and
// sub-location descriptions. Problems: a script that does not run, a call-out the window needs that
// the script does not define (the window would end the program at its first use), no "ho_list1", a
// list name that no description holds, a group that names nothing, hidden objects without the states
// of a find (or whose "fly_inv" does not start with a found-item flight), descriptions that do not
// load, and a panel without the objects the find list, the hints and the end need. Each problem is a
// line "file:line: message"; the line is where the name first appears in the file (1 when it does
// not).

#include "core/str.h"

#include <vector>

struct GHOLocationFiles
{
    KV50::str script;
    // Description paths as the window's style gives them (below the visual factory's folder).
    KV50::str scene;
    KV50::str panel;
    std::vector<KV50::str> subLocations;
};

std::vector<KV50::str> CheckLocationContent(const GHOLocationFiles& files);
