#pragma once

// Tells its holder that some of the objects it keeps figures of have changed: a watched object
// touches its watch whenever its world record is recomputed or its hit tester is replaced, and
// forgets it when destroyed. An object has one watch at most. The holder reads and resets the mark
// when it next needs its figures. Main thread only, like the objects.

#include <vector>

class GVObject;

class GVWorldWatch
{
public:
    GVWorldWatch() = default;
    // Lets go of every object still watched.
    ~GVWorldWatch();
    GVWorldWatch(const GVWorldWatch&) = delete;
    GVWorldWatch& operator=(const GVWorldWatch&) = delete;

    // Watches the object (null does nothing); another watch that had it lets it go.
    void Watch(GVObject* object);
    // Lets go of every watched object.
    void Clear();
    // Called by a watched object (and by the holder for changes of its own).
    void Touch() { mChanged = true; }
    // Called by a watched object that is being destroyed.
    void Forget(GVObject* object);

    bool IsChanged() const { return mChanged; }
    void ResetChanged() { mChanged = false; }

private:
    std::vector<GVObject*> mObjects;
    // Changed until the holder first builds its figures.
    bool mChanged = true;
};
