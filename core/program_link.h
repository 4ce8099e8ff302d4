#pragma once

// What the layers below the program shell ask of the running program: its main task list and
// whether the device can be drawn to. The shell registers its platform object while it exists;
// with nothing registered there is no program.

namespace KV50
{

class TTaskList;

class TProgramLink
{
public:
    virtual ~TProgramLink() = default;

    // The main task list, run every frame by the window manager.
    virtual TTaskList& GetTaskList() = 0;
    // True while the device exists and is not lost.
    virtual bool IsDeviceUsable() const = 0;
};

// Registers the running program (null: none). The link must outlive its registration.
void SetProgramLink(TProgramLink* link);
// The running program, or null before the platform exists and after its teardown.
TProgramLink* GetProgramLink();

} // namespace KV50
