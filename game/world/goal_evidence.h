#pragma once

// What a restored level shows of its goals' progress, read when its save holds no goal path the level
// can follow (the goals lost, forged or out of range): the goals then go on past every goal whose
// targets this shows done, so that the level can still be finished. A target counts as done when
// - it runs as its goal begins (type 200): every goal the chain reaches has begun;
// - its find-items set has all its items taken (201);
// - its object or screen counts a target of the goals done through it that no earlier target took
//   (each counts once, in the goals' order);
// - or what it waits for is not in the level any more (an object deleted, a set or screen the level
//   lacks): nothing could do it now, and waiting for it would stop the goals for good.
// Main thread only.

#include "game/flow/name_registry.h"

#include <cstdint>
#include <map>

class GIWorldLevel;

class GGoalEvidence
{
public:
    explicit GGoalEvidence(GIWorldLevel& level) : mLevel(level) {}

    // Whether the target of that name and action type counts as done; a count it takes is not counted
    // again for a later target.
    bool TakeDone(GNameId name, int32_t actionType);

private:
    GIWorldLevel& mLevel;
    // The counts the targets took so far, by the object's or screen's name.
    std::map<GNameId, int32_t> mObjectsTaken;
    std::map<GNameId, int32_t> mScreensTaken;
};
